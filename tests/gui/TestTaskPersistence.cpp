// Number tasks outlive the program: rented numbers come back with their SMS after a restart, only to their own user,
// and a release or blacklisting that fails brings its tasks back.
#include "ClientFixture.h"
#include "CodeTabSteps.h"

#include "account/UserInfo.h"
#include "core/AppPaths.h"
#include "extract/structutil.h"
#include "gui/LinkLabel.h"
#include "numbers/CodeNotifier.h"
#include "numbers/TaskStore.h"
#include "numbers/ProjectPicker.h"
#include "numbers/RentPanel.h"
#include "numbers/TaskList.h"
#include "numbers/framecode.h"
#include "numbers/frmmobtask.h"
#include "platform/Clock.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace {

// Every number of the service receives these SMS, with codes the extraction finds.
void ScriptAllSms(TClientFixture& f) {
    f.server.Model().WithData([](TDemoData& d) {
        for (const TDemoNumber& n : d.numbers)
            d.scriptedSms[n.mobile] = {"【喵喵约车】验证码 8866 10分钟内有效", "【喵喵约车】验证码 4521 10分钟内有效"};
    });
}

// Moves every task of the file this many milliseconds into the past, as a later start would find them.
void AgeStoredTasks(const QString& path, qint64 ms) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonArray tasks = root.value(QStringLiteral("tasks")).toArray();
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        QJsonObject t = tasks[i].toObject();
        t[QStringLiteral("rentedAt")] = t.value(QStringLiteral("rentedAt")).toDouble() - static_cast<double>(ms);
        tasks[i] = t;
    }
    root[QStringLiteral("tasks")] = tasks;
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(root).toJson());
}

} // namespace

class TestTaskPersistence final : public QObject {
    Q_OBJECT
private slots:
    void init() { ClientSettings = TClientSettings(); }
    void restartBringsTasksBack();
    void olderTaskPollsOnceAndEnds();
    void autoReleaseAtTheEnd_data();
    void autoReleaseAtTheEnd();
    void releaseAfterRestart();
    void restoredTaskTellsItsCode();
    void anotherUsersLogin();
    void failedRemovalBringsTasksBack_data();
    void failedRemovalBringsTasksBack();
    void badFileSetAside_data();
    void badFileSetAside();
    void unwritableFolderToldOnce();
    void exitQuestionCountsWaitingTasks();
};

void TestTaskPersistence::restartBringsTasksBack() {
    TClientFixture f;
    f.server.Model().SetSmsDelay(0);
    ScriptAllSms(f);
    QVERIFY(Start(f));
    QVERIFY(Rent(f, 1));
    Tframemob* first = Code(f)->Tasks()[0];
    QTRY_COMPARE_WITH_TIMEOUT(first->lblget->text(), QStringLiteral("已获取"), 5000);
    const QString sms = first->Memo1->toPlainText();
    const QStringList codes = Codes(first);
    const QString project = first->gb->title();
    QVERIFY(!codes.isEmpty());
    // The second number's SMS comes while the program is closed.
    f.server.Model().SetSmsDelay(3600000);
    QVERIFY(Rent(f, 1));
    const QStringList mobiles = Mobiles(Code(f)->Tasks());
    QTRY_COMPARE(Mobiles(Stored(f)), mobiles);

    f.Destroy();
    DeliverNow(f, mobiles[1]);
    f.server.ClearRequests();
    QVERIFY(Start(f));
    QList<Tframemob*> tasks = Code(f)->Tasks();
    QCOMPARE(Mobiles(tasks), mobiles);
    QCOMPARE(tasks[0]->Memo1->toPlainText(), sms);
    QCOMPARE(Codes(tasks[0]), codes);
    QCOMPARE(tasks[0]->lblget->text(), QStringLiteral("已获取"));
    QVERIFY(!tasks[0]->trmget.isActive());
    QCOMPARE(tasks[0]->gb->title(), project);
    // The waiting one polls on its old schedule and shows what arrived meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(tasks[1]->lblget->text(), QStringLiteral("已获取"), 5000);
    QVERIFY(!tasks[1]->Memo1->toPlainText().isEmpty());
    QCOMPARE(Codes(tasks[1]).size(), 1);
    QCOMPARE(PollTargets(f, mobiles[0]), QStringList());
    QCOMPARE(PollTargets(f, mobiles[1]).size(), 1);
    // What the file holds now is the SMS of both.
    QTRY_COMPARE(Stored(f).value(1).Sms, QStringList{tasks[1]->Memo1->toPlainText()});
}

// Tasks that ended or got their SMS still stand for numbers the service holds: they stay in the file and come back,
// ended ones as ended, so that the user can release them after a restart.
void TestTaskPersistence::olderTaskPollsOnceAndEnds() {
    TClientFixture f;
    f.server.Model().SetSmsDelay(3600000);
    ScriptAllSms(f);
    QVERIFY(Start(f));
    QVERIFY(Rent(f, 2));
    const QStringList mobiles = Mobiles(Code(f)->Tasks());
    QTRY_COMPARE(Mobiles(Stored(f)), mobiles);
    const QString path = TaskPath(f);
    f.Destroy();
    AgeStoredTasks(path, 6 * 60 * 1000);
    DeliverNow(f, mobiles[0]);
    f.server.ClearRequests();
    QVERIFY(Start(f));
    const QList<Tframemob*> tasks = Code(f)->Tasks();
    QCOMPARE(Mobiles(tasks), mobiles);
    // The code that came while the program was closed is shown; the other task ends after its one poll.
    QTRY_COMPARE_WITH_TIMEOUT(tasks[0]->lblget->text(), QStringLiteral("已获取"), 5000);
    QCOMPARE(Codes(tasks[0]).size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(tasks[1]->lblget->text(), QStringLiteral("任务已结束"), 5000);
    QVERIFY(tasks[1]->Memo1->toPlainText().contains(QStringLiteral("任务已结束")));
    QCOMPARE(tasks[1]->lbltip->text(), QStringLiteral("任务已结束，未收到短信"));
    QCOMPARE(PollTargets(f, mobiles[0]).size(), 1);
    QCOMPARE(PollTargets(f, mobiles[1]).size(), 1);
    // Both stay on the tab and in the file, the second marked as ended.
    QTRY_COMPARE(Mobiles(Stored(f)), mobiles);
    QTRY_VERIFY(Stored(f).value(1).Ended);
    QVERIFY(!Stored(f).value(0).Ended);

    // The next start brings both back as they were, and neither polls.
    const QString sms = tasks[0]->Memo1->toPlainText();
    const QString endedMemo = tasks[1]->Memo1->toPlainText();
    QVERIFY(Restart(f));
    f.server.ClearRequests();
    const QList<Tframemob*> again = Code(f)->Tasks();
    QCOMPARE(Mobiles(again), mobiles);
    QCOMPARE(again[0]->lblget->text(), QStringLiteral("已获取"));
    QCOMPARE(again[0]->Memo1->toPlainText(), sms);
    QCOMPARE(again[1]->lblget->text(), QStringLiteral("任务已结束"));
    QVERIFY(!again[1]->lblget->isEnabled());
    QCOMPARE(again[1]->Memo1->toPlainText(), endedMemo);
    QCOMPARE(again[1]->lbltip->text(), QStringLiteral("任务已结束，未收到短信"));
    QVERIFY(!again[0]->trmget.isActive() && !again[1]->trmget.isActive());
    QTest::qWait(1200);
    QCOMPARE(PollTargets(f, mobiles[0]) + PollTargets(f, mobiles[1]), QStringList());
    // The service still holds both numbers, and the ended task gives its back.
    QCOMPARE(f.server.Model().Rentals(TDemoModel::DemoUser).size(), size_t(2));
    QTest::mouseClick(again[1]->Label3, Qt::LeftButton);
    QTRY_COMPARE(f.presenter.TipTexts().value(f.presenter.TipTexts().size() - 1), QStringLiteral("号码释放成功！"));
    QCOMPARE(f.server.Model().Rentals(TDemoModel::DemoUser).size(), size_t(1));
    QTRY_COMPARE(Mobiles(Stored(f)), QStringList{mobiles[0]});
    QCOMPARE(Mobiles(Code(f)->Tasks()), QStringList{mobiles[0]});
}

// "任务结束时自动释放号码": a task that ends without an SMS gives its number back by itself, without a word; one that
// got its SMS keeps it. Off, as it starts, both wait for the user.
void TestTaskPersistence::autoReleaseAtTheEnd_data() {
    QTest::addColumn<bool>("autoRelease");
    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
}

void TestTaskPersistence::autoReleaseAtTheEnd() {
    QFETCH(bool, autoRelease);
    qint64 shift = 0;
    SetTickSource([&shift] { return QDateTime::currentMSecsSinceEpoch() + shift; });
    const auto restore = qScopeGuard([] { SetTickSource({}); });
    TClientFixture f;
    f.server.Model().SetSmsDelay(3600000);
    ScriptAllSms(f);
    QVERIFY(Start(f));
    QCOMPARE(f.Context().SysInfo.AutoRelease, false);
    f.Context().SysInfo.AutoRelease = autoRelease;
    // Lock mode keeps the task with an SMS polling, so its end comes as the other's does.
    QVERIFY(Rent(f, 1, true));
    QVERIFY(Rent(f, 1));
    const QStringList mobiles = Mobiles(Code(f)->Tasks());
    DeliverNow(f, mobiles[0]);
    QTRY_COMPARE_WITH_TIMEOUT(Codes(Code(f)->Tasks()[0]).size(), 1, 5000);
    QTRY_VERIFY(!f.InputBlocked());
    f.presenter.Clear();
    shift = 300000;
    QTRY_COMPARE_WITH_TIMEOUT(Code(f)->Tasks()[0]->lblget->text(), QStringLiteral("任务已结束"), 5000);
    QStringList held;
    const auto heldNow = [&] {
        held.clear();
        for (const TDemoRental& r : f.server.Model().Rentals(TDemoModel::DemoUser))
            held << QString::fromStdString(r.mobile);
        held.sort();
        return held;
    };
    if (autoRelease) {
        QTRY_COMPARE_WITH_TIMEOUT(heldNow(), QStringList{mobiles[0]}, 5000);
        QTRY_COMPARE(Mobiles(Code(f)->Tasks()), QStringList{mobiles[0]});
        QTRY_COMPARE(Mobiles(Stored(f)), QStringList{mobiles[0]});
        QTRY_VERIFY(f.Context().ReplyHandled);
        QCOMPARE(f.presenter.TipTexts(), QStringList());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(Code(f)->Tasks()[1]->lblget->text(), QStringLiteral("任务已结束"), 5000);
    QTest::qWait(300);
    QStringList both = mobiles;
    both.sort();
    QCOMPARE(heldNow(), both);
    QCOMPARE(Mobiles(Code(f)->Tasks()), mobiles);
    QTRY_COMPARE(Mobiles(Stored(f)), mobiles);
}

void TestTaskPersistence::restoredTaskTellsItsCode() {
    TClientFixture f;
    f.server.Model().SetSmsDelay(3600000);
    ScriptAllSms(f);
    QVERIFY(Start(f));
    QVERIFY(Rent(f, 1));
    const QStringList mobiles = Mobiles(Code(f)->Tasks());
    QTRY_COMPARE(Mobiles(Stored(f)), mobiles);
    QVERIFY(Restart(f));
    QCOMPARE(Mobiles(Code(f)->Tasks()), mobiles);
    TCodeNotifier* notifier = f.Notifier();
    QVERIFY(notifier);
    QStringList titles;
    notifier->Seams().BusNotify = [&titles](const TCodeNoticeText& text, quint32) {
        titles << text.title;
        return true;
    };
    // A task brought back from the file tells of its code as a rented one does.
    f.Main()->hide();
    DeliverNow(f, mobiles[0]);
    QTRY_COMPARE_WITH_TIMEOUT(Codes(Code(f)->Tasks()[0]).size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(titles, QStringList{QStringLiteral("验证码 8866")}, 5000);
}

void TestTaskPersistence::releaseAfterRestart() {
    TClientFixture f;
    f.server.Model().SetSmsDelay(3600000);
    QVERIFY(Start(f));
    QVERIFY(Rent(f, 2));
    const QStringList mobiles = Mobiles(Code(f)->Tasks());
    QTRY_COMPARE(Mobiles(Stored(f)), mobiles);
    QVERIFY(Restart(f));
    f.server.ClearRequests();
    f.presenter.Clear();
    Tframemob* task = Code(f)->Tasks()[0];
    QTest::mouseClick(task->Label3, Qt::LeftButton);
    QTRY_COMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("号码释放成功！")});
    QCOMPARE(f.server.Requests()[0].Param("mobile"), mobiles[0].toStdString());
    QTRY_COMPARE(Mobiles(Stored(f)), QStringList{mobiles[1]});
    QCOMPARE(f.server.Model().Rentals(TDemoModel::DemoUser).size(), size_t(1));
    QCOMPARE(Mobiles(Code(f)->Tasks()), QStringList{mobiles[1]});
}

void TestTaskPersistence::anotherUsersLogin() {
    TClientFixture f;
    AddOther(f);
    f.server.Model().SetSmsDelay(3600000);
    QVERIFY(Start(f));
    QVERIFY(Rent(f, 2));
    const QList<Tframemob*> demoTasks = Code(f)->Tasks();
    const QStringList mobiles = Mobiles(demoTasks);
    QTRY_COMPARE(Mobiles(Stored(f)), mobiles);

    // Logout leaves the tasks as they are; the same user's next login keeps the very same tasks.
    f.Logout();
    QCOMPARE(Code(f)->Tasks(), demoTasks);
    QVERIFY(LogInAs(f, TDemoModel::DemoUser, TDemoModel::DemoPassword));
    QCOMPARE(Code(f)->Tasks(), demoTasks);

    f.Logout();
    QVERIFY(LogInAs(f, OtherUser, OtherPassword));
    QVERIFY(Code(f)->Tasks().isEmpty());
    f.server.ClearRequests();
    // Two poll intervals: nothing of demo's is polled, under any token.
    QTest::qWait(2200);
    QCOMPARE(PollTargets(f, mobiles[0]) + PollTargets(f, mobiles[1]), QStringList());
    QCOMPARE(Mobiles(Stored(f)), mobiles);
    QCOMPARE(Stored(f, QString::fromLatin1(OtherUser)), QList<TStoredTask>());
    Named<QPushButton>(Code(f), "Button1")->click();
    QCOMPARE(f.presenter.TipTexts().value(f.presenter.TipTexts().size() - 1), QStringLiteral("还没有获取号码！"));

    f.Logout();
    QVERIFY(LogInAs(f, TDemoModel::DemoUser, TDemoModel::DemoPassword));
    QCOMPARE(Mobiles(Code(f)->Tasks()), mobiles);
    QTRY_COMPARE_WITH_TIMEOUT(PollTargets(f, mobiles[0]).size(), 1, 3000);
}

void TestTaskPersistence::failedRemovalBringsTasksBack_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<std::string>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<bool>("back");
    QTest::newRow("release refused") << "release" << std::string("ReleaseMobile") << 200 << std::string("FAIL") << true;
    QTest::newRow("release failed request")
        << "release" << std::string("ReleaseMobile") << 500 << std::string() << true;
    QTest::newRow("release, error token")
        << "release" << std::string("ReleaseMobile") << 200 << std::string("parameter_error") << true;
    QTest::newRow("released") << "release" << std::string("ReleaseMobile") << 200 << std::string("OK") << false;
    QTest::newRow("blacklist refused") << "blacklist" << std::string("addIgnoreList") << 200 << std::string("ERR")
                                       << true;
    QTest::newRow("blacklist failed request")
        << "blacklist" << std::string("addIgnoreList") << 500 << std::string() << true;
    QTest::newRow("blacklisted") << "blacklist" << std::string("addIgnoreList") << 200 << std::string("1") << false;
    QTest::newRow("release all refused") << "all" << std::string("ReleaseMobile") << 200 << std::string("FAIL") << true;
    QTest::newRow("release all failed request")
        << "all" << std::string("ReleaseMobile") << 500 << std::string() << true;
    QTest::newRow("all released") << "all" << std::string("ReleaseMobile") << 200 << std::string("OK") << false;
}

void TestTaskPersistence::failedRemovalBringsTasksBack() {
    QFETCH(QString, how);
    QFETCH(std::string, action);
    QFETCH(int, status);
    QFETCH(std::string, reply);
    QFETCH(bool, back);
    TClientFixture f;
    f.server.Model().SetSmsDelay(0);
    ScriptAllSms(f);
    QVERIFY(Start(f));
    // Lock mode: a task that comes back goes on polling for further SMS.
    QVERIFY(Rent(f, 2, true));
    Tfrmcode* code = Code(f);
    for (Tframemob* t : code->Tasks())
        QTRY_VERIFY_WITH_TIMEOUT(!t->CodeLabels().isEmpty(), 5000);
    QTRY_VERIFY(!f.InputBlocked());
    const QStringList mobiles = Mobiles(code->Tasks());
    QStringList sms;
    QList<QStringList> codes;
    for (const Tframemob* t : code->Tasks()) {
        sms << t->Memo1->toPlainText();
        codes << Codes(t);
    }
    QTRY_COMPARE(Stored(f).value(1).Codes, codes[1]);
    if (status == 200)
        f.server.ScriptReplies(action, {reply});
    else
        f.server.ScriptStatus(action, status, "");
    // The answer takes a while, as the service's do.
    f.server.ScriptDelay(action, 300);
    f.presenter.Clear();
    const QStringList removed = how == QStringLiteral("all") ? mobiles : QStringList{mobiles[0]};
    if (how == QStringLiteral("all")) {
        f.presenter.answers.enqueue(MsgAnswerOk);
        Named<QPushButton>(code, "btnfree")->click();
    } else {
        Tframemob* task = code->Tasks()[0];
        QTest::mouseClick(how == QStringLiteral("release") ? static_cast<QWidget*>(task->Label3)
                                                           : static_cast<QWidget*>(task->Label5),
                          Qt::LeftButton);
    }
    // Gone at once, before the service answers.
    QCOMPARE(code->Tasks().size(), mobiles.size() - removed.size());
    // Until the service has answered, the file keeps them: a kill now loses no task the release may not have freed.
    QTest::qWait(100);
    QCOMPARE(Mobiles(Stored(f)), mobiles);
    QTRY_VERIFY(!f.presenter.TipTexts().isEmpty() || f.presenter.Texts().size() > (how == "all" ? 1 : 0));
    QTRY_VERIFY(!f.InputBlocked());
    if (!back) {
        QCOMPARE(code->Tasks().size(), mobiles.size() - removed.size());
        QTRY_COMPARE(Mobiles(Stored(f)).size(), mobiles.size() - removed.size());
        return;
    }
    QTRY_COMPARE(code->Tasks().size(), mobiles.size());
    // In their places, with their SMS and codes, polling as before; the file kept them all along.
    QCOMPARE(Mobiles(code->Tasks()), mobiles);
    for (qsizetype i = 0; i < mobiles.size(); ++i) {
        Tframemob* t = code->Tasks()[i];
        QCOMPARE(t->Memo1->toPlainText(), sms[i]);
        QCOMPARE(Codes(t), codes[i]);
        QVERIFY(t->trmget.isActive());
    }
    QCOMPARE(Mobiles(Stored(f)), mobiles);
}

void TestTaskPersistence::badFileSetAside_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("tip");
    QTest::newRow("damaged") << QByteArray("{\"format\":\"orvane-number-tasks\",\"version\":1,\"tasks\":[{\"mob")
                             << QStringLiteral("号码任务记录已损坏或不属于本帐号");
    QTest::newRow("foreign") << QByteArray("<html>not ours</html>")
                             << QStringLiteral("号码任务记录已损坏或不属于本帐号");
    QTest::newRow("newer") << QByteArray("{\"format\":\"orvane-number-tasks\",\"version\":2,\"tasks\":[]}")
                           << QStringLiteral("号码任务记录由更新版本的程序写入");
}

void TestTaskPersistence::badFileSetAside() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, tip);
    TClientFixture f;
    f.server.Model().SetSmsDelay(3600000);
    f.Create();
    QVERIFY(f.WaitServerChosen());
    QDir().mkpath(DataDir());
    QFile file(TaskPath(f));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QVERIFY(LogIn(f));
    QVERIFY(Code(f)->Tasks().isEmpty());
    const QStringList texts = f.presenter.Texts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts[0].startsWith(tip), qPrintable(texts[0]));
    const QStringList aside = QDir(DataDir()).entryList({TaskFileName(QStringLiteral("demo"), TaskService()) + ".*-*"});
    QCOMPARE(aside.size(), 1);
    QVERIFY(texts[0].contains(aside[0]));
    QFile kept(DataDir() + aside[0]);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), bytes);
    // The start goes on: new tasks are kept in a new file.
    QVERIFY(Rent(f, 1));
    QTRY_COMPARE(Stored(f).size(), 1);
}

void TestTaskPersistence::unwritableFolderToldOnce() {
    TClientFixture f;
    f.server.Model().SetSmsDelay(3600000);
    f.Create();
    QFile plain(f.appDir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    Code(f)->TaskList().SetTaskDir(plain.fileName() + QStringLiteral("/tasks"));
    f.Context().SysInfo.SetGetCodeTime(1);
    QVERIFY(LogIn(f));
    f.presenter.Clear();
    QVERIFY(Rent(f, 1));
    QTRY_COMPARE(f.presenter.Texts().size(), 1);
    QVERIFY(f.presenter.Texts()[0].contains(QStringLiteral("重启后这些任务将不会恢复")));
    QVERIFY(Rent(f, 1));
    // The tasks work in memory all the same; the user is not told again.
    QTRY_VERIFY_WITH_TIMEOUT(Code(f)->Tasks()[1]->iPollCount > 0, 3000);
    QCOMPARE(f.presenter.Texts().size(), 1);
    f.presenter.answers.enqueue(MsgAnswerCancel);
    f.Named<QAction>(QStringLiteral("E1"))->trigger();
    QVERIFY(f.presenter.Texts().last().endsWith(
        QStringLiteral("还有2个号码正在等待短信，这些任务无法保存，退出后将不会恢复。")));
}

void TestTaskPersistence::exitQuestionCountsWaitingTasks() {
    TClientFixture f;
    f.server.Model().SetSmsDelay(3600000);
    QVERIFY(Start(f));
    const QString question = QStringLiteral("确定要退出") + f.AppName() + QStringLiteral("吗？");
    f.presenter.answers.enqueue(MsgAnswerCancel);
    f.Named<QAction>(QStringLiteral("E1"))->trigger();
    QCOMPARE(f.presenter.Texts().last(), question);
    QVERIFY(Rent(f, 3));
    // A task that got its SMS waits no more.
    DeliverNow(f, Code(f)->Tasks()[0]->edtmob->text());
    QTRY_COMPARE_WITH_TIMEOUT(Code(f)->Tasks()[0]->lblget->text(), QStringLiteral("已获取"), 5000);
    f.presenter.answers.enqueue(MsgAnswerCancel);
    f.Named<QAction>(QStringLiteral("E1"))->trigger();
    QCOMPARE(f.presenter.Texts().last(),
             question + QStringLiteral("\n还有2个号码正在等待短信，下次登录后这些任务会自动恢复。"));
    QCOMPARE(f.programEnds, 0);
}

QTEST_MAIN(TestTaskPersistence)
#include "TestTaskPersistence.moc"
