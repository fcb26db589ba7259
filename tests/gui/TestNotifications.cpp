#include "ClientFixture.h"

#include "account/UserInfo.h"
#include "core/Settings.h"
#include "extract/structutil.h"
#include "gui/LinkLabel.h"
#include "numbers/CodeNotifier.h"
#include "numbers/ProjectPicker.h"
#include "numbers/RentPanel.h"
#include "numbers/TaskList.h"
#include "numbers/framecode.h"
#include "numbers/frmmobtask.h"
#include "platform/Clock.h"
#include "platform/ProfileFile.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

// A notifier whose desktop is a record: a fake clock, a window state the test sets, and the notices each channel
// took.
struct TNotifierBench {
    qint64 now = 0;
    bool hidden = true;
    bool busThere = false;
    bool trayThere = true;
    QList<TCodeNoticeText> bus;
    QList<quint32> busNumbers;
    QList<TCodeNoticeText> tray;
    bool autocopy = false;
    bool clipboardFree = true;
    QStringList copied;
    QStringList tips;
    TCodeNotifier notifier{Seams()};

    TCodeNotifier::TSeams Seams() {
        TCodeNotifier::TSeams seams;
        seams.Now = [this] { return now; };
        seams.WindowHidden = [this] { return hidden; };
        seams.BusNotify = [this](const TCodeNoticeText& text, quint32 notice) {
            if (!busThere)
                return false;
            bus << text;
            busNumbers << notice;
            return true;
        };
        seams.TrayShow = [this](const TCodeNoticeText& text) {
            if (!trayThere)
                return false;
            tray << text;
            return true;
        };
        seams.AutoCopy = [this] { return autocopy; };
        seams.Copy = [this](const TCodeArrival& arrival) {
            if (clipboardFree)
                copied << arrival.code;
            return clipboardFree;
        };
        seams.Tip = [this](const QString& text, int) { tips << text; };
        return seams;
    }
    void Arrive(const QString& code, QWidget* task = nullptr) {
        notifier.CodeArrived(
            TCodeArrival{QStringLiteral("1380000%1").arg(code.right(4)), QStringLiteral("项目甲"), code, task, {}});
    }
    void ArriveWithoutCode(const QString& mobileEnd) {
        notifier.CodeArrived(TCodeArrival{QStringLiteral("1380000%1").arg(mobileEnd), QStringLiteral("项目甲"), QString(),
                                          nullptr, nullptr, QStringLiteral("欢迎注册")});
    }
    QStringList TrayTitles() const {
        QStringList titles;
        for (const TCodeNoticeText& t : tray)
            titles << t.title;
        return titles;
    }
};

// Moves the program's clock ahead of the real one for the life of the object, so the guard's two seconds pass
// without waiting for them.
struct TestClockAdvance {
    explicit TestClockAdvance(qint64 ms) {
        SetTickSource([ms] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + ms;
        });
    }
    ~TestClockAdvance() { SetTickSource({}); }
    TestClockAdvance(const TestClockAdvance&) = delete;
    TestClockAdvance& operator=(const TestClockAdvance&) = delete;
};

// The demo account's favourites: entry 1 of the combo is a receive-only project.
void ChooseFirstProject(Tfrmcode* code) {
    Named<QComboBox>(code, "cbopro")->setCurrentIndex(1);
    emit Named<QComboBox>(code, "cbopro")->activated(1);
}

// A number of the pool that nobody holds.
QString FreeMobile(TClientFixture& f) {
    return QString::fromStdString(f.server.Model().WithData([](const TDemoData& d) {
        for (const TDemoNumber& n : d.numbers) {
            const bool held = std::any_of(d.rentals.begin(), d.rentals.end(),
                                          [&n](const TDemoRental& r) { return r.mobile == n.mobile; });
            if (!n.busy && !held)
                return n.mobile;
        }
        return std::string();
    }));
}

// Rents count numbers of the chosen project, or the one number given, and waits for their tasks.
bool Rent(TClientFixture& f, int count, const QString& mobile = QString()) {
    Tfrmcode* code = f.Code();
    const qsizetype before = code->Tasks().size();
    Named<QLineEdit>(code, "edtnum")->setText(QString::number(count));
    if (mobile.isEmpty())
        Named<QPushButton>(code, "btnget")->click();
    else
        code->RentPanel().RequestNumbers(mobile);
    return QTest::qWaitFor([&] { return code->Tasks().size() == before + count; }, 5000) &&
           QTest::qWaitFor([&f] { return !f.InputBlocked(); }, 5000);
}

} // namespace

class TestNotifications final : public QObject {
    Q_OBJECT
private slots:
    void init() { ClientSettings = TClientSettings(); }
    void noticeText_data();
    void noticeText();
    void smsWithoutCodeNoticeText();
    void smsWithoutCodeOnHiddenWindow();
    void codesWithinASecondMakeOneNotice_data();
    void codesWithinASecondMakeOneNotice();
    void gatheringEndsByItself();
    void onlyWhileHiddenAndSwitchedOn_data();
    void onlyWhileHiddenAndSwitchedOn();
    void channelsAndClicks();
    void codeOnHiddenWindowFlow();
    void switchInTrayMenuKeptInSettings();
    void copyOnArrival_data();
    void copyOnArrival();
    void clipboardGuardLeavesTheUsersChange();
    void copyOnArrivalFlowAndShortcut();
};

void TestNotifications::noticeText_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("bodyLines");
    QTest::newRow("one code") << 1 << "验证码 100001" << QStringList{"项目：项目1", "号码：13800000001"};
    QTest::newRow("three codes") << 3 << "3 个验证码已到达"
                                 << QStringList{"项目1  13800000001：100001", "项目2  13800000002：100002",
                                                "项目3  13800000003：100003"};
    QTest::newRow("a long burst is cut short")
        << 7 << "7 个验证码已到达"
        << QStringList{"项目1  13800000001：100001", "项目2  13800000002：100002", "项目3  13800000003：100003",
                       "项目4  13800000004：100004", "项目5  13800000005：100005", "……"};
}

void TestNotifications::noticeText() {
    QFETCH(int, count);
    QFETCH(QString, title);
    QFETCH(QStringList, bodyLines);
    QList<TCodeArrival> arrivals;
    for (int i = 1; i <= count; ++i)
        arrivals << TCodeArrival{QStringLiteral("1380000000%1").arg(i),
                                 QStringLiteral("项目%1").arg(i),
                                 QStringLiteral("10000%1").arg(i),
                                 nullptr,
                                 {}};
    const TCodeNoticeText text = CodeNoticeText(arrivals);
    QCOMPARE(text.title, title);
    QCOMPARE(text.body.split(u'\n'), bodyLines);
}

// An SMS in which no code was found is told too: as such, with its text when it comes alone.
void TestNotifications::smsWithoutCodeNoticeText() {
    const TCodeArrival plain{QStringLiteral("13800000001"), QStringLiteral("项目甲"), QString(), nullptr, nullptr,
                             QStringLiteral("欢迎注册喵喵约车")};
    TCodeNoticeText text = CodeNoticeText({plain});
    QCOMPARE(text.title, QStringLiteral("短信已到达（未找到验证码）"));
    QCOMPARE(text.body, QStringLiteral("项目：项目甲\n号码：13800000001\n欢迎注册喵喵约车"));
    const TCodeArrival code{QStringLiteral("13800000002"), QStringLiteral("项目乙"), QStringLiteral("8866"), nullptr,
                            nullptr};
    text = CodeNoticeText({code, plain});
    QCOMPARE(text.title, QStringLiteral("2 条短信已到达"));
    QCOMPARE(text.body.split(u'\n'), (QStringList{"项目乙  13800000002：8866", "项目甲  13800000001：未找到验证码"}));
    // A long SMS is cut in the notice; the task shows it whole.
    const TCodeArrival longSms{QStringLiteral("13800000003"), QStringLiteral("项目丙"), QString(), nullptr, nullptr,
                               QString(200, u'字')};
    QVERIFY(CodeNoticeText({longSms}).body.endsWith(QString(70, u'字') + QStringLiteral("…")));
}

// The window is hidden and an SMS without a code comes: the task says so in its code box, and a notice tells of it.
void TestNotifications::smsWithoutCodeOnHiddenWindow() {
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    TCodeNotifier* notifier = f.Notifier();
    QVERIFY(notifier);
    QList<TCodeNoticeText> notices;
    notifier->Seams().BusNotify = [&notices](const TCodeNoticeText& text, quint32) {
        notices << text;
        return true;
    };
    f.Context().SysInfo.SetGetCodeTime(1);
    Tfrmcode* code = f.Code();
    code->TaskList().SetGuideNext(false);
    ChooseFirstProject(code);
    const QString number = FreeMobile(f);
    f.server.Model().ScriptSms(number.toStdString(), {"【喵喵约车】欢迎注册喵喵约车，祝您出行愉快！"});
    f.server.Model().SetSmsDelay(0);
    f.Main()->hide();
    QVERIFY(Rent(f, 1, number));
    Tframemob* task = code->Tasks().front();
    QTRY_COMPARE_WITH_TIMEOUT(task->lblget->text(), QStringLiteral("已获取"), 10000);
    QCOMPARE(task->lbltip->text(), QStringLiteral("短信中未找到验证码，请查看短信内容"));
    QVERIFY(!task->lbltip->isHidden());
    QVERIFY(task->CodeLabels().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 5000);
    QCOMPARE(notices.front().title, QStringLiteral("短信已到达（未找到验证码）"));
    QCOMPARE(notices.front().body, QStringLiteral("项目：%1\n号码：%2\n【喵喵约车】欢迎注册喵喵约车，祝您出行愉快！")
                                       .arg(task->gb->title(), number));
}

void TestNotifications::codesWithinASecondMakeOneNotice_data() {
    QTest::addColumn<QList<qint64>>("arrivals");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("one code") << QList<qint64>{0} << QStringList{"验证码 000000"};
    QTest::newRow("three within a second") << QList<qint64>{0, 300, 999} << QStringList{"3 个验证码已到达"};
    QTest::newRow("a second apart") << QList<qint64>{0, 1000} << QStringList{"验证码 000000", "验证码 001000"};
    QTest::newRow("two bursts") << QList<qint64>{0, 100, 1500, 1600, 2400}
                                << QStringList{"2 个验证码已到达", "3 个验证码已到达"};
}

void TestNotifications::codesWithinASecondMakeOneNotice() {
    QFETCH(QList<qint64>, arrivals);
    QFETCH(QStringList, titles);
    TNotifierBench b;
    for (qint64 at : arrivals) {
        b.now = at;
        b.Arrive(QStringLiteral("%1").arg(at, 6, 10, QChar(u'0')));
    }
    // The rest is told when the gathering's second is over.
    QVERIFY(b.notifier.Gathering());
    b.now += TCodeNotifier::GatherMs;
    b.notifier.Deliver();
    QCOMPARE(b.TrayTitles(), titles);
    QVERIFY(!b.notifier.Gathering());
    b.notifier.Deliver();
    QCOMPARE(b.tray.size(), titles.size());
}

void TestNotifications::gatheringEndsByItself() {
    TNotifierBench b;
    b.notifier.Seams().Now = {};
    b.Arrive(QStringLiteral("123456"));
    b.Arrive(QStringLiteral("654321"));
    QVERIFY(b.tray.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(b.tray.size(), 1, 3000);
    QCOMPARE(b.tray.front().title, QStringLiteral("2 个验证码已到达"));
}

void TestNotifications::onlyWhileHiddenAndSwitchedOn_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("hiddenAtArrival");
    QTest::addColumn<bool>("hiddenAtDelivery");
    QTest::addColumn<bool>("switchOffMeanwhile");
    QTest::addColumn<int>("notices");
    QTest::newRow("hidden") << true << true << true << false << 1;
    QTest::newRow("window in sight") << true << false << false << false << 0;
    QTest::newRow("window brought up while gathering") << true << true << false << false << 0;
    QTest::newRow("switched off") << false << true << true << false << 0;
    QTest::newRow("switched off while gathering") << true << true << true << true << 0;
}

void TestNotifications::onlyWhileHiddenAndSwitchedOn() {
    QFETCH(bool, enabled);
    QFETCH(bool, hiddenAtArrival);
    QFETCH(bool, hiddenAtDelivery);
    QFETCH(bool, switchOffMeanwhile);
    QFETCH(int, notices);
    TNotifierBench b;
    b.notifier.SetEnabled(enabled);
    b.hidden = hiddenAtArrival;
    b.Arrive(QStringLiteral("123456"));
    b.hidden = hiddenAtDelivery;
    if (switchOffMeanwhile)
        b.notifier.SetEnabled(false);
    b.now = TCodeNotifier::GatherMs;
    b.notifier.Deliver();
    QCOMPARE(b.tray.size(), notices);
}

void TestNotifications::channelsAndClicks() {
    TNotifierBench b;
    QSignalSpy shown(&b.notifier, &TCodeNotifier::ShowTask);
    auto first = std::make_unique<QWidget>();
    auto second = std::make_unique<QWidget>();

    // The desktop's service takes the notice when it is there; the tray then shows nothing.
    b.busThere = true;
    b.Arrive(QStringLiteral("111111"), first.get());
    b.notifier.Deliver();
    QCOMPARE(b.bus.size(), 1);
    QVERIFY(b.tray.isEmpty());

    // Without the service the tray shows it.
    b.busThere = false;
    b.now = 5000;
    b.Arrive(QStringLiteral("222222"), second.get());
    b.notifier.Deliver();
    QCOMPARE(b.tray.size(), 1);

    // Neither: nothing, and nothing breaks.
    b.trayThere = false;
    b.now = 10000;
    b.Arrive(QStringLiteral("333333"));
    b.notifier.Deliver();
    QCOMPARE(b.bus.size() + b.tray.size(), 2);

    // Each click brings up the task of its own notice; a task gone meanwhile gives none.
    b.notifier.NoticeClicked(b.busNumbers.front());
    b.notifier.TrayMessageClicked();
    second.reset();
    b.notifier.TrayMessageClicked();
    b.notifier.NoticeClicked(4711);
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown.at(0).at(0).value<QWidget*>(), first.get());
    QVERIFY(shown.at(1).at(0).value<QWidget*>() != nullptr && shown.at(1).at(0).value<QWidget*>() != first.get());
    QCOMPARE(shown.at(2).at(0).value<QWidget*>(), nullptr);
}

void TestNotifications::codeOnHiddenWindowFlow() {
    TClientFixture f;
    // The service's clock runs ahead when the test says, so one number's SMS comes exactly when wanted.
    static std::atomic<qint64> ahead{0};
    ahead = 0;
    f.server.Model().SetClock([] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count() +
               ahead.load();
    });
    f.Create();
    QVERIFY(LogIn(f));
    // Installed once by the main window's start.
    TCodeNotifier* notifier = f.Notifier();
    QVERIFY(notifier);
    QList<TCodeNoticeText> notices;
    notifier->Seams().BusNotify = [&notices](const TCodeNoticeText& text, quint32) {
        notices << text;
        return true;
    };
    notifier->Seams().TrayShow = [](const TCodeNoticeText&) { return false; };
    f.Context().SysInfo.SetGetCodeTime(1);
    Tfrmcode* code = f.Code();
    code->TaskList().SetGuideNext(false);
    ChooseFirstProject(code);

    // The oldest task, at the bottom of the list, waits a minute for its SMS; the newer ones get theirs at once,
    // while the window is in sight, and tell nobody.
    const QString number = FreeMobile(f);
    f.server.Model().ScriptSms(number.toStdString(), {"【喵喵约车】您的验证码是 246810，5分钟内有效。"});
    f.server.Model().SetSmsDelay(60000);
    QVERIFY(Rent(f, 1, number));
    Tframemob* target = code->Tasks().front();
    QCOMPARE(target->edtmob->text(), number);
    f.server.Model().SetSmsDelay(0);
    QVERIFY(Rent(f, 5));
    for (Tframemob* task : code->Tasks().mid(1))
        QTRY_COMPARE_WITH_TIMEOUT(task->lblget->text(), QStringLiteral("已获取"), 10000);
    QTest::qWait(static_cast<int>(TCodeNotifier::GatherMs) + 100);
    QVERIFY(notices.isEmpty());

    Named<QScrollArea>(code, "sbbox")->verticalScrollBar()->setValue(0);
    f.Main()->hide();
    ahead = 120000;
    QTRY_COMPARE_WITH_TIMEOUT(target->CodeLabels().size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 5000);
    QCOMPARE(notices.front().title, QStringLiteral("验证码 246810"));
    QVERIFY(!target->gb->title().isEmpty());
    QCOMPARE(notices.front().body, QStringLiteral("项目：%1\n号码：%2").arg(target->gb->title(), number));
    QTest::qWait(static_cast<int>(TCodeNotifier::GatherMs) + 200);
    QCOMPARE(notices.size(), 1);

    // Its click brings up the window on the code tab with that task scrolled into view.
    f.ShowTab("tabpro");
    notifier->NoticeClicked(1);
    QVERIFY(f.Main()->isVisible());
    QCOMPARE(f.Named<QTabWidget>("PageControl1")->currentWidget(), f.Named<QWidget>("tabcode"));
    QWidget* viewport = Named<QScrollArea>(code, "sbbox")->viewport();
    QTRY_VERIFY(viewport->rect().contains(QRect(target->mapTo(viewport, QPoint(0, 0)), target->size())));
    QVERIFY(Named<QScrollArea>(code, "sbbox")->verticalScrollBar()->value() > 0);
    ahead = 0;
}

void TestNotifications::switchInTrayMenuKeptInSettings() {
    TClientFixture f;
    f.server.Model().SetSmsDelay(0);
    f.Create();
    QVERIFY(LogIn(f));
    TCodeNotifier* notifier = f.Notifier();
    QVERIFY(notifier && notifier->Enabled());
    auto* toggle = f.Named<QMenu>("PopupMenu1")->findChild<QAction*>(QStringLiteral("actnotify"));
    QVERIFY(toggle && toggle->isChecked());
    QCOMPARE(f.Named<QMenu>("PopupMenu1")->actions().indexOf(toggle), 1);

    // Off: written to client.cfg beside the other keys, which a later save keeps.
    toggle->trigger();
    QVERIFY(!notifier->Enabled());
    QVERIFY(f.SavePara());
    TProfileFile cfg(f.CfgPath());
    QCOMPARE(cfg.ReadString(QStringLiteral("config"), QStringLiteral("notify"), QString()), QStringLiteral("0"));
    QCOMPARE(cfg.ReadString(QStringLiteral("config"), QStringLiteral("user"), QString()),
             QString::fromLatin1(TDemoModel::DemoUser));

    // A code on the hidden window now tells nobody.
    int notices = 0;
    notifier->Seams().BusNotify = [&notices](const TCodeNoticeText&, quint32) { return ++notices > 0; };
    f.Context().SysInfo.SetGetCodeTime(1);
    ChooseFirstProject(f.Code());
    f.Main()->hide();
    const QString number = FreeMobile(f);
    f.server.Model().ScriptSms(number.toStdString(), {"您的验证码是 246810"});
    QVERIFY(Rent(f, 1, number));
    QTRY_COMPARE_WITH_TIMEOUT(f.Code()->Tasks().front()->CodeLabels().size(), 1, 10000);
    QTest::qWait(static_cast<int>(TCodeNotifier::GatherMs) + 200);
    QCOMPARE(notices, 0);

    // The next start reads the switch.
    f.Destroy();
    f.Create();
    QVERIFY(LogIn(f));
    notifier = f.Notifier();
    QVERIFY(notifier && !notifier->Enabled());
    QVERIFY(!f.Named<QMenu>("PopupMenu1")->findChild<QAction*>(QStringLiteral("actnotify"))->isChecked());
}

void TestNotifications::copyOnArrival_data() {
    QTest::addColumn<bool>("autocopy");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("clipboardFree");
    QTest::addColumn<QList<qint64>>("arrivals");
    QTest::addColumn<QStringList>("copied");
    QTest::addColumn<QString>("title");    // the notice's; empty: none
    QTest::addColumn<QString>("lastLine"); // the notice's last line
    QTest::addColumn<QString>("tip");
    const QList<qint64> one{0};
    const QList<qint64> burst{0, 300, 999};
    QTest::newRow("off") << false << true << true << one << QStringList() << "验证码 000000"
                         << "号码：13800000000"
                         << "";
    QTest::newRow("one code, hidden") << true << true << true << one << QStringList{"000000"} << "验证码 000000 已复制"
                                      << "号码：13800000000"
                                      << "";
    QTest::newRow("a burst copies the last")
        << true << true << true << burst << QStringList{"000999"} << "3 个验证码已到达"
        << "已复制最新的验证码 000999"
        << "";
    QTest::newRow("user just changed the clipboard")
        << true << true << false << burst << QStringList() << "3 个验证码已到达"
        << "剪贴板刚被改动，未自动复制"
        << "";
    QTest::newRow("held, one code") << true << true << false << one << QStringList() << "验证码 000000"
                                    << "剪贴板刚被改动，未自动复制"
                                    << "";
    QTest::newRow("window in sight") << true << false << true << burst << QStringList{"000999"} << ""
                                     << ""
                                     << "000999 验证码已复制";
    QTest::newRow("in sight, held") << true << false << false << one << QStringList() << ""
                                    << ""
                                    << "剪贴板刚被改动，验证码 000000 未自动复制";
    QTest::newRow("in sight, off") << false << false << true << one << QStringList() << ""
                                   << ""
                                   << "";
    // A negative time: an SMS in which no code was found, which leaves nothing to copy.
    QTest::newRow("an SMS without a code after a code")
        << true << true << true << QList<qint64>{0, -300} << QStringList{"000000"} << "2 条短信已到达"
        << "已复制最新的验证码 000000"
        << "";
    QTest::newRow("an SMS without a code alone") << true << true << true << QList<qint64>{-300} << QStringList()
                                                 << "短信已到达（未找到验证码）"
                                                 << "欢迎注册"
                                                 << "";
    QTest::newRow("in sight, without a code") << true << false << true << QList<qint64>{-300} << QStringList() << ""
                                              << ""
                                              << "";
}

void TestNotifications::copyOnArrival() {
    QFETCH(bool, autocopy);
    QFETCH(bool, hidden);
    QFETCH(bool, clipboardFree);
    QFETCH(QList<qint64>, arrivals);
    QFETCH(QStringList, copied);
    QFETCH(QString, title);
    QFETCH(QString, lastLine);
    QFETCH(QString, tip);
    TNotifierBench b;
    b.autocopy = autocopy;
    b.hidden = hidden;
    b.clipboardFree = clipboardFree;
    for (qint64 at : arrivals) {
        b.now = qAbs(at);
        if (at < 0)
            b.ArriveWithoutCode(QString::number(-at));
        else
            b.Arrive(QStringLiteral("%1").arg(at, 6, 10, QChar(u'0')));
    }
    // Nothing goes to the clipboard before the gathering's second is over, so a burst writes it once.
    QVERIFY(b.copied.isEmpty());
    b.now += TCodeNotifier::GatherMs;
    b.notifier.Deliver();
    QCOMPARE(b.copied, copied);
    QCOMPARE(b.TrayTitles(), title.isEmpty() ? QStringList() : QStringList{title});
    if (!title.isEmpty()) {
        const QStringList lines = b.tray.front().body.split(u'\n');
        QCOMPARE(lines.last(), lastLine);
        // The notice still lists every code of the burst.
        if (arrivals.size() > 1)
            QCOMPARE(lines.size(), arrivals.size() + 1);
    }
    QCOMPARE(b.tips, tip.isEmpty() ? QStringList() : QStringList{tip});
}

void TestNotifications::clipboardGuardLeavesTheUsersChange() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    qint64 now = 100000;
    TClipboardGuard guard(clipboard, [&now] { return now; });
    QVERIFY(guard.Put(QStringLiteral("111111")));
    QCOMPARE(clipboard->text(), QStringLiteral("111111"));
    // Its own writes are no change of the user's: the next code goes at once.
    now += 10;
    QVERIFY(guard.Put(QStringLiteral("222222")));
    QCOMPARE(clipboard->text(), QStringLiteral("222222"));

    // The user copies something (here another program would): for 2 s no code overwrites it.
    clipboard->setText(QStringLiteral("the user's text"));
    now += TClipboardGuard::UserQuietMs - 1;
    QVERIFY(guard.UserChangedRecently());
    QVERIFY(!guard.Put(QStringLiteral("333333")));
    QCOMPARE(clipboard->text(), QStringLiteral("the user's text"));
    now += 1;
    QVERIFY(guard.Put(QStringLiteral("333333")));
    QCOMPARE(clipboard->text(), QStringLiteral("333333"));
}

void TestNotifications::copyOnArrivalFlowAndShortcut() {
    TClientFixture f;
    f.server.Model().SetSmsDelay(0);
    f.Create();
    QVERIFY(LogIn(f));
    QMenu* menu = f.Named<QMenu>("PopupMenu1");
    auto* toggle = menu->findChild<QAction*>(QStringLiteral("actautocopy"));
    // Beside the notices' switch, off without the key in client.cfg.
    QVERIFY(toggle && !toggle->isChecked());
    QCOMPARE(menu->actions().indexOf(toggle), 2);
    QVERIFY(!f.Context().AutoCopy());
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Ctrl+Shift+C with no code yet: the panel's tip.
    f.presenter.tips.clear();
    QTest::keyClick(f.Main(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("暂无验证码可复制")});

    toggle->trigger();
    QVERIFY(f.Context().AutoCopy());
    TProfileFile cfg(f.CfgPath());
    QCOMPARE(cfg.ReadString(QStringLiteral("config"), QStringLiteral("autocopy"), QString()), QStringLiteral("1"));

    // A code arrives with the window in sight: on the clipboard, its label red, and the tip says so.
    clipboard->setText(QStringLiteral("old"));
    f.Context().SysInfo.SetGetCodeTime(1);
    ChooseFirstProject(f.Code());
    const QString number = FreeMobile(f);
    f.server.Model().ScriptSms(number.toStdString(), {"您的验证码是 246810"});
    f.presenter.tips.clear();
    // The user's own copy above is older than 2 s by the time the code is copied.
    TestClockAdvance advance(3000);
    QVERIFY(Rent(f, 1, number));
    QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), QStringLiteral("246810"), 10000);
    Tframemob* task = f.Code()->Tasks().front();
    QVERIFY(task->CodeLabels().front()->styleSheet().contains(QStringLiteral("#ff0000")));
    QVERIFY(f.presenter.TipTexts().contains(QStringLiteral("246810 验证码已复制")));

    // Ctrl+Shift+C copies the newest code again, as a click on its label does.
    clipboard->setText(QStringLiteral("something else"));
    f.presenter.tips.clear();
    QTest::keyClick(f.Main(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("246810"));
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("246810 验证码已复制")});

    // The user copies something and the next code arrives within 2 s (the clock stands still meanwhile): the
    // clipboard keeps the user's text, the label stays as it was, and the tip says why.
    {
        const qint64 frozen = TickCount();
        SetTickSource([frozen] { return frozen; });
        const auto unfreeze = qScopeGuard([] { SetTickSource({}); });
        clipboard->setText(QStringLiteral("the user's text"));
        const QString second = FreeMobile(f);
        f.server.Model().ScriptSms(second.toStdString(), {"您的验证码是 135790"});
        f.presenter.tips.clear();
        QVERIFY(Rent(f, 1, second));
        QTRY_VERIFY_WITH_TIMEOUT(
            f.presenter.TipTexts().contains(QStringLiteral("剪贴板刚被改动，验证码 135790 未自动复制")), 10000);
        QCOMPARE(clipboard->text(), QStringLiteral("the user's text"));
        Tframemob* held = f.Code()->Tasks().back();
        QCOMPARE(held->edtmob->text(), second);
        QVERIFY(!held->CodeLabels().front()->styleSheet().contains(QStringLiteral("#ff0000")));
    }

    // The switch is read at the next start, and the tray follows the settings dialog's choice when it opens.
    f.Destroy();
    f.Create();
    QVERIFY(LogIn(f));
    menu = f.Named<QMenu>("PopupMenu1");
    toggle = menu->findChild<QAction*>(QStringLiteral("actautocopy"));
    QVERIFY(toggle->isChecked());
    f.Context().SetAutoCopy(false);
    emit menu->aboutToShow();
    QVERIFY(!toggle->isChecked());
}

QTEST_MAIN(TestNotifications)
#include "TestNotifications.moc"
