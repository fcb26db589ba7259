#include "DemoServer.h"
#include "PluginRecorder.h"
#include "TestPresenter.h"
#include "Widgets.h"

#include "account/UserInfo.h"
#include "core/AppContext.h"
#include "core/AppGlobals.h"
#include "core/GetHttp.h"
#include "extract/structutil.h"
#include "gui/LinkLabel.h"
#include "numbers/TaskList.h"
#include "numbers/framecode.h"
#include "numbers/frmmobtask.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

const QString EndRule = QString(26, u'-');

// A code tab without a main window against the in-process demo service: the demo user's token is taken from the
// service directly, the main window's requests are only recorded, and the poll interval is long, so timers fire
// only when a test calls their handlers.
class TTaskFixture final {
public:
    TTaskFixture() {
        port = server.Start(0);
        TDemoTiming timing;
        timing.smsDelayMs = 0;
        timing.smsJitterMs = 0;
        timing.secondSmsDelayMs = 0;
        timing.sendDelayMs = 0;
        server.Model().SetTiming(timing);
        ctx = std::make_unique<TAppContext>();
        ctx->ApiBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        std::string token;
        server.Model().Login(TDemoModel::DemoUser, TDemoModel::DemoPassword, &token);
        ctx->UserInfo.user = QString::fromLatin1(TDemoModel::DemoUser);
        ctx->UserInfo.token = QString::fromStdString(token);
        ctx->SysInfo.SetGetCodeTime(60);
        ctx->SysInfo.AutoGetCode = true;
        ctx->SysInfo.SetGetKey(QStringLiteral("验证码,校检码,激活码"));
        ctx->SetRequestStarter([this](const QString& cmd, const QString& surl, int, const TApiCall&) {
            execs << cmd + u'?' + surl;
            return quint64(execs.size());
        });
        code = std::make_unique<Tfrmcode>(*ctx);
        code->resize(858, 475);
        code->show();
    }
    ~TTaskFixture() {
        code.reset();
        // Kept-alive connections would hold the service's stop until they time out.
        TGetHttp::WaitAll(2000);
        ctx.reset();
        SetTickSource({});
    }
    Q_DISABLE_COPY_MOVE(TTaskFixture)

    // Numbers of the pool that nobody holds.
    QStringList FreeMobiles(int count) {
        const std::vector<std::string> found = server.Model().WithData([count](const TDemoData& d) {
            std::vector<std::string> out;
            for (const TDemoNumber& n : d.numbers) {
                const bool held = std::any_of(d.rentals.begin(), d.rentals.end(),
                                              [&n](const TDemoRental& r) { return r.mobile == n.mobile; });
                if (!n.busy && !held)
                    out.push_back(n.mobile);
                if (static_cast<int>(out.size()) == count)
                    break;
            }
            return out;
        });
        QStringList list;
        for (const std::string& m : found)
            list << QString::fromStdString(m);
        return list;
    }

    // Rents a number of the project at the service (with these SMS texts, when given) and adds its task as the
    // code tab does for a reply.
    Tframemob* Rent(int pid, int type, bool lock = false, const QStringList& sms = {}, const QString& recv = {},
                    bool guide = false) {
        const QString mobile = FreeMobiles(1).value(0);
        if (!sms.isEmpty()) {
            std::vector<std::string> texts;
            for (const QString& t : sms)
                texts.push_back(t.toStdString());
            server.Model().ScriptSms(mobile.toStdString(), texts);
        }
        TDemoRentRequest request;
        request.pid = pid;
        request.lock = lock;
        request.mobile = mobile.toStdString();
        if (server.Model().Rent(TDemoModel::DemoUser, request).kind != TDemoRentResult::Rented)
            return nullptr;
        return AddTask(mobile, pid, type, lock, recv, guide);
    }

    Tframemob* AddTask(const QString& mobile, int pid, int type, bool lock = false, const QString& recv = {},
                       bool guide = false) {
        TStoredTask task;
        task.Mobile = mobile;
        task.Pid = pid;
        task.PName = QStringLiteral("项目%1").arg(pid);
        task.Protype = type;
        task.RecvMob = recv;
        task.Lock = lock;
        task.RentedAtMs = QDateTime::currentMSecsSinceEpoch();
        if (guide)
            code->TaskList().SetGuideNext(true);
        return code->TaskList().AddTask(task);
    }

    // The raw request targets of one action since the last ClearRequests().
    QStringList Targets(const QString& action) const {
        QStringList list;
        for (const auto& r : server.Requests())
            if (r.Param("action") == action.toStdString())
                list << QString::fromStdString(r.target);
        return list;
    }

    QString Token() const { return ctx->UserInfo.token; }

    TTestPresenter presenter;
    TPluginRecorder plugin;
    TDemoServer server;
    int port = 0;
    std::unique_ptr<TAppContext> ctx;
    std::unique_ptr<Tfrmcode> code;
    QStringList execs;
};

bool WaitIdle(Tframemob* task, int ms = 5000) {
    return QTest::qWaitFor([task] { return !task->Busy(); }, ms);
}

QStringList CodeTexts(const Tframemob* task) {
    QStringList list;
    for (const QLabel* l : task->CodeLabels())
        list << l->text();
    return list;
}

// The longest run of pixels in one row of the widget's picture that pass the test: an underline runs the whole
// width of the text, glyphs do not.
template <typename F> int LongestRun(QWidget* widget, F pass) {
    const QImage image = widget->grab().toImage();
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = pass(image.pixel(x, y)) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

bool Blue(QRgb c) {
    return qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100;
}

bool Grey(QRgb c) {
    return qRed(c) < 200 && std::abs(qRed(c) - qGreen(c)) < 24 && std::abs(qRed(c) - qBlue(c)) < 24;
}

// Counts the layout requests a widget receives.
class TLayoutCounter final : public QObject {
public:
    int requests = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest)
            ++requests;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestNumberTask final : public QObject {
    Q_OBJECT
private slots:
    void layoutByProjectType_data();
    void layoutByProjectType();
    void pollsUntilTheSmsArrives();
    void pollReplies_data();
    void pollReplies();
    void serviceFaultsToldOnce_data();
    void serviceFaultsToldOnce();
    void faultOfOneTaskToldOnce();
    void faultToldOnceWhileItsTipWaits();
    void manualPollWhileInFlightSendsNothing();
    void endsAfterFiveMinutes();
    void lateReplyAfterTheEnd();
    void lockModeTwoSms();
    void removalDuringRequest_data();
    void removalDuringRequest();
    void sendingThroughToSuccess();
    void sendStates();
    void sendRefusedAndEmptyText();
    void sendWhilePollInFlight();
    void taskUrlEncodesTheAccount();
    void hangingPollDoesNotHoldUpOtherTasks();
    void copyActions();
    void firstUseGuideWalk();
    void keyboardReachesEveryTaskControl();
    void releaseAndBlacklistFromTask();
    void linkLook_data();
    void linkLook();
    void pollCaptionLaysOutNothing();
    void restoredAsKept_data();
    void restoredAsKept();
    void accountFiguresFollowTheSms();
};

void TestNumberTask::layoutByProjectType_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("height");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<bool>("polls");
    QTest::addColumn<QStringList>("absent");
    const QStringList send{"Label4", "edtsms", "btnsend", "Label6", "cborecv"};
    const QStringList recv{"Label2", "pnlcode", "Memo1", "lblget"};
    // A receive-only task never gets the send row at all: most tasks are such, and the row is most of a frame's cost.
    QTest::newRow("receive") << 0 << 74 << QStringList() << true << send;
    QTest::newRow("send") << 1 << 104 << recv << false << QStringList();
    QTest::newRow("both") << 2 << 135 << QStringList() << true << QStringList();
    QTest::newRow("unknown type keeps everything") << 5 << 135 << QStringList() << true << QStringList();
}

void TestNumberTask::layoutByProjectType() {
    QFETCH(int, type);
    QFETCH(int, height);
    QFETCH(QStringList, hidden);
    QFETCH(bool, polls);
    QFETCH(QStringList, absent);
    TTaskFixture f;
    // The smallest main window leaves this much width to the task area.
    f.code->resize(876 - 16, 475);
    Tframemob* task = f.AddTask(QStringLiteral("13800000001"), 105, type, false, QStringLiteral("10690001,10690002"));
    QVERIFY(task);
    QCOMPARE(task->objectName(), QStringLiteral("task1"));
    QCOMPARE(task->gb->title(), QStringLiteral("项目105"));
    QCOMPARE(task->height(), height);
    QCOMPARE(task->trmget.isActive(), polls);
    QCOMPARE(task->trmget.interval(), 60000);
    const QStringList all{"Label1", "edtmob", "Label3",  "Label5", "lblget",  "Label6", "cborecv",
                          "Label4", "edtsms", "btnsend", "Label2", "pnlcode", "Memo1"};
    QCoreApplication::processEvents();
    for (const QString& name : all) {
        auto* w = task->findChild<QWidget*>(name);
        if (absent.contains(name)) {
            QVERIFY2(!w, qPrintable(name));
            continue;
        }
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(w->isHidden(), hidden.contains(name));
        if (w->isHidden())
            continue;
        // Nothing is squeezed below what it needs, and nothing reaches out of the frame.
        QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(name));
        const QRect inFrame(w->mapTo(task, QPoint(0, 0)), w->size());
        QVERIFY2(task->rect().contains(inFrame), qPrintable(name));
    }
    if (type > 0) {
        QCOMPARE(task->cborecv->count(), 2);
        QCOMPARE(task->cborecv->currentText(), QStringLiteral("10690001"));
        // The send row's controls stand side by side without overlapping.
        QVERIFY(task->cborecv->geometry().right() < task->Label4->geometry().left());
        QVERIFY(task->Label4->geometry().right() < task->edtsms->geometry().left());
        QVERIFY(task->edtsms->geometry().right() < task->btnsend->geometry().left());
        // The text to send has room for a short sentence, beside the SMS text or not.
        QVERIFY2(task->edtsms->width() >= 240, qPrintable(QString::number(task->edtsms->width())));
    }
}

void TestNumberTask::pollsUntilTheSmsArrives() {
    TTaskFixture f;
    f.ctx->SysInfo.SetGetCodeTime(1);
    Tframemob* task = f.Rent(101, 0, false, {QStringLiteral("您的验证码是8866，请勿泄露")});
    QVERIFY(task);
    QCOMPARE(task->lbltip->text(), QStringLiteral("正在获取验证码，请稍后..."));
    QCOMPARE(task->trmget.interval(), 1000);
    QVERIFY(task->trmget.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(task->Memo1->toPlainText(), QStringLiteral("您的验证码是8866，请勿泄露"), 5000);
    QCOMPARE(task->lblget->text(), QStringLiteral("已获取"));
    QVERIFY(!task->lblget->isEnabled());
    QVERIFY(!task->trmget.isActive());
    QCOMPARE(CodeTexts(task), QStringList{QStringLiteral("8866  ")});
    QVERIFY(task->lbltip->isHidden());
    // The task's own request, not encoded as a whole, never through the main window.
    const QStringList targets = f.Targets(QStringLiteral("getVcodeAndHoldMobilenum"));
    QCOMPARE(targets.size(), 1);
    QCOMPARE(targets[0],
             QStringLiteral("/http.aspx?action=getVcodeAndHoldMobilenum&uid=demo&token=%1&pid=101&mobile=%2")
                 .arg(f.Token(), task->edtmob->text()));
    // The main window is asked only for the account figures, which the SMS's charge changed.
    QCOMPARE(f.execs, QStringList{QStringLiteral("getUserInfos?")});
}

void TestNumberTask::pollReplies_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<bool>("pollsOn");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("box"); // what the code box says while it has no code
    const QString first = QStringLiteral("第1次获取中");
    const QString waiting = QStringLiteral("正在获取验证码，请稍后...");
    const QString noCode = QStringLiteral("短信中未找到验证码，请查看短信内容");
    QTest::newRow("no SMS yet") << "no_data" << false << "" << QStringList() << true << first << waiting;
    QTest::newRow("failed request") << "" << false << "" << QStringList() << true << first << waiting;
    QTest::newRow("error token") << "login_error" << false << "" << QStringList() << true << "登录错误！" << waiting;
    QTest::newRow("token with blank") << "Server Error" << false << "" << QStringList() << true << first << waiting;
    QTest::newRow("SMS with code") << "OK|验证码:8866" << false << "验证码:8866" << QStringList{"8866  "} << false
                                   << "已获取" << QString();
    QTest::newRow("further bars are text")
        << "OK|a|b" << false << "a|b" << QStringList() << false << "已获取" << noCode;
    QTest::newRow("blanks kept") << "OK|验证码 8866 10分钟内有效" << false << "验证码 8866 10分钟内有效"
                                 << QStringList{"8866  "} << false << "已获取" << QString();
    QTest::newRow("quoted keeps blanks") << "OK|\"您的 验证码 123456\"" << false << "您的 验证码 123456"
                                         << QStringList{"123456  "} << false << "已获取" << QString();
    QTest::newRow("line breaks removed") << "OK|验证码:\r\n4321" << false << "验证码:4321" << QStringList{"4321  "}
                                         << false << "已获取" << QString();
    QTest::newRow("no code found") << "OK|欢迎注册" << false << "欢迎注册" << QStringList() << false << "已获取"
                                   << noCode;
    QTest::newRow("lock keeps polling") << "OK|验证码:8866" << true << "验证码:8866" << QStringList{"8866  "} << true
                                        << first << QString();
}

void TestNumberTask::pollReplies() {
    QFETCH(QString, reply);
    QFETCH(bool, lock);
    QFETCH(QString, memo);
    QFETCH(QStringList, codes);
    QFETCH(bool, pollsOn);
    QFETCH(QString, caption);
    QFETCH(QString, box);
    TTaskFixture f;
    f.server.ScriptReplies("getVcodeAndHoldMobilenum", {reply.toStdString()});
    Tframemob* task = f.AddTask(QStringLiteral("13800000001"), 101, 0, lock);
    task->trmget.stop();
    task->lblgetClick();
    QVERIFY(task->Busy());
    QCOMPARE(task->lblget->text(), QStringLiteral("第1次获取中"));
    QVERIFY(WaitIdle(task));
    QCOMPARE(task->Memo1->toPlainText(), memo);
    QCOMPARE(CodeTexts(task), codes);
    QCOMPARE(task->lbltip->isHidden(), !codes.isEmpty());
    if (codes.isEmpty())
        QCOMPARE(task->lbltip->text(), box);
    QCOMPARE(task->trmget.isActive(), pollsOn);
    // After a reply the next poll waits the poll time again, not the retry time.
    QCOMPARE(task->trmget.interval(), 60000);
    QCOMPARE(task->lblget->text(), caption);
    QCOMPARE(task->lblget->isEnabled(), caption != QStringLiteral("已获取"));
}

void TestNumberTask::serviceFaultsToldOnce_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("otherLogin");
    QTest::addColumn<int>("polls");
    QTest::addColumn<QString>("text");
    // The service itself answers "login_error" once the account has logged in on another client.
    QTest::newRow("logged in elsewhere") << "" << true << 1 << "登录错误！";
    QTest::newRow("locked") << "account_is_locked" << false << 1 << "用户已被锁定！";
    QTest::newRow("parameter error") << "parameter_error" << false << 1 << "参数错误！";
    // An empty reply stands for a request that failed.
    QTest::newRow("no reply") << "" << false << 3 << "无法连接服务器！";
}

// Two tasks meet the same fault: each shows it in place of its poll count and goes on polling, the code tab tells
// it once and shows it until a reply comes again; the same fault after that is told again.
void TestNumberTask::serviceFaultsToldOnce() {
    QFETCH(QString, reply);
    QFETCH(bool, otherLogin);
    QFETCH(int, polls);
    QFETCH(QString, text);
    TTaskFixture f;
    // Lock mode keeps the first task polling after its SMS, so it can meet the fault again.
    Tframemob* first = f.Rent(101, 0, true, {QStringLiteral("验证码:8866")});
    Tframemob* second = f.Rent(101, 0, false, {QStringLiteral("验证码:1234")});
    QVERIFY(first && second);
    QLabel* told = Named<QLabel>(f.code.get(), "lblstate");
    std::string newToken;
    const auto fault = [&] {
        if (otherLogin)
            f.server.Model().Login(TDemoModel::DemoUser, TDemoModel::DemoPassword, &newToken);
        else if (reply.isEmpty())
            f.server.ScriptStatus("getVcodeAndHoldMobilenum", 503, "Service Unavailable");
        else
            f.server.ScriptReplies("getVcodeAndHoldMobilenum", {reply.toStdString()});
    };
    const auto poll = [](Tframemob* task) {
        task->lblgetClick();
        return WaitIdle(task);
    };

    fault();
    for (int i = 1; i < polls; ++i) {
        QVERIFY(poll(first));
        QCOMPARE(first->lblget->text(), QStringLiteral("第%1次获取中").arg(i));
        QVERIFY(told->isHidden());
    }
    QVERIFY(poll(first));
    QCOMPARE(first->lblget->text(), text);
    QVERIFY(first->lblget->isEnabled());
    QVERIFY(first->trmget.isActive());
    QVERIFY(!told->isHidden());
    QCOMPARE(told->text(), text);
    QCOMPARE(f.presenter.TipTexts(), QStringList{text});
    QCOMPARE(f.presenter.tips.last().ms, 2000);
    for (int i = 0; i < polls; ++i)
        QVERIFY(poll(second));
    QVERIFY(poll(first));
    QCOMPARE(second->lblget->text(), text);
    QVERIFY(second->trmget.isActive());
    QCOMPARE(f.presenter.TipTexts(), QStringList{text});

    // The user logs in again, or the service is back: the next poll works as ever.
    if (otherLogin)
        f.ctx->UserInfo.token = QString::fromStdString(newToken);
    else
        f.server.ClearScripts();
    first->lblgetClick();
    QCOMPARE(first->lblget->text(), QStringLiteral("第%1次获取中").arg(polls + 2));
    QVERIFY(WaitIdle(first));
    QCOMPARE(first->Memo1->toPlainText(), QStringLiteral("验证码:8866"));
    QCOMPARE(CodeTexts(first), QStringList{QStringLiteral("8866  ")});
    QCOMPARE(first->lblget->text(), QStringLiteral("第%1次获取中").arg(polls + 2));
    QVERIFY(told->isHidden());

    fault();
    for (int i = 0; i < polls; ++i)
        QVERIFY(poll(first));
    QCOMPARE(first->lblget->text(), text);
    QCOMPARE(f.presenter.TipTexts(), (QStringList{text, text}));
}

// One task whose own polls the service refuses while another's are answered: told once, not on every poll.
void TestNumberTask::faultOfOneTaskToldOnce() {
    TTaskFixture f;
    Tframemob* good = f.AddTask(QStringLiteral("13800000001"), 101, 0);
    Tframemob* bad = f.AddTask(QStringLiteral("13800000002"), 101, 0);
    bad->sPid = QStringLiteral("x");
    for (int i = 0; i < 3; ++i) {
        for (Tframemob* task : {bad, good}) {
            task->lblgetClick();
            QVERIFY(WaitIdle(task));
        }
    }
    QCOMPARE(bad->lblget->text(), QStringLiteral("参数错误！"));
    QCOMPARE(good->lblget->text(), QStringLiteral("第3次获取中"));
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("参数错误！")});
}

// Without the plug-in a tip is a box that waits for a click, and other tasks' replies come in meanwhile.
void TestNumberTask::faultToldOnceWhileItsTipWaits() {
    TTaskFixture f;
    f.server.ScriptReplies("getVcodeAndHoldMobilenum", {"login_error"});
    Tframemob* first = f.AddTask(QStringLiteral("13800000001"), 101, 0);
    Tframemob* second = f.AddTask(QStringLiteral("13800000002"), 101, 0);
    bool secondPolled = false;
    f.presenter.onTip = [&](const QString&) {
        if (secondPolled)
            return;
        secondPolled = true;
        second->lblgetClick();
        QVERIFY(WaitIdle(second));
    };
    first->lblgetClick();
    QVERIFY(WaitIdle(first));
    QVERIFY(secondPolled);
    QCOMPARE(second->lblget->text(), QStringLiteral("登录错误！"));
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("登录错误！")});
}

void TestNumberTask::manualPollWhileInFlightSendsNothing() {
    TTaskFixture f;
    f.server.ScriptHang("getVcodeAndHoldMobilenum");
    f.server.ScriptReplies("getVcodeAndHoldMobilenum", {"no_data"});
    Tframemob* task = f.AddTask(QStringLiteral("13800000001"), 101, 0);
    task->trmgetTimer();
    QCOMPARE(task->lblget->text(), QStringLiteral("第1次获取中"));
    // A tick while the poll is in flight waits the retry time.
    QVERIFY(task->trmget.isActive());
    QCOMPARE(task->trmget.interval(), 10000);
    QVERIFY(f.server.WaitForRequests(1, 5000));
    Click(task->lblget);
    QCOMPARE(task->lblget->text(), QStringLiteral("第2次获取中"));
    task->trmgetTimer();
    QCOMPARE(task->lblget->text(), QStringLiteral("第3次获取中"));
    QVERIFY(!f.server.WaitForRequests(2, 300));
    f.server.ReleaseHangs();
    QVERIFY(WaitIdle(task));
    QCOMPARE(f.server.RequestCount(), size_t(1));
    // The next click sends again.
    Click(task->lblget);
    QVERIFY(task->Busy());
    QVERIFY(f.server.WaitForRequests(2, 5000));
}

void TestNumberTask::endsAfterFiveMinutes() {
    qint64 now = 1000000;
    SetTickSource([&now] { return now; });
    TTaskFixture f;
    f.server.ScriptReplies("getVcodeAndHoldMobilenum", {"OK|验证码:8866", "no_data"});
    Tframemob* task = f.AddTask(QStringLiteral("13800000001"), 101, 0, true);
    task->trmgetTimer();
    QVERIFY(WaitIdle(task));
    QCOMPARE(task->Memo1->toPlainText(), QStringLiteral("验证码:8866"));
    now += 300000 - 1;
    task->trmgetTimer();
    QCOMPARE(task->lblget->text(), QStringLiteral("第2次获取中"));
    QVERIFY(WaitIdle(task));
    QVERIFY(task->trmget.isActive());
    f.server.ClearRequests();
    now += 1;
    task->trmgetTimer();
    QCOMPARE(task->lblget->text(), QStringLiteral("任务已结束"));
    QVERIFY(!task->lblget->isEnabled());
    QVERIFY(!task->trmget.isActive());
    QVERIFY(!task->Busy());
    // The SMS stays above the end lines.
    QCOMPARE(task->Memo1->toPlainText().split(u'\n'),
             (QStringList{QStringLiteral("验证码:8866"), EndRule, QStringLiteral("任务已结束"), EndRule}));
    QTest::qWait(100);
    QCOMPARE(f.server.RequestCount(), size_t(0));
}

void TestNumberTask::lateReplyAfterTheEnd() {
    qint64 now = 5000;
    SetTickSource([&now] { return now; });
    TTaskFixture f;
    f.server.ScriptHang("getVcodeAndHoldMobilenum");
    f.server.ScriptReplies("getVcodeAndHoldMobilenum", {"login_error"});
    Tframemob* task = f.AddTask(QStringLiteral("13800000001"), 101, 0);
    task->lblgetClick();
    QVERIFY(f.server.WaitForRequests(1, 5000));
    now += 300000;
    task->trmgetTimer();
    QCOMPARE(task->lblget->text(), QStringLiteral("任务已结束"));
    // The poll that went out before the end is handled like any other: it starts the timer again, and the next
    // tick ends the task once more. A fault it brings does not cover the end.
    f.server.ReleaseHangs();
    QVERIFY(WaitIdle(task));
    QVERIFY(task->trmget.isActive());
    QCOMPARE(task->lblget->text(), QStringLiteral("任务已结束"));
    QCOMPARE(task->lbltip->text(), QStringLiteral("任务已结束，未收到短信"));
    task->trmgetTimer();
    QCOMPARE(task->Memo1->toPlainText().split(u'\n'), (QStringList{EndRule, QStringLiteral("任务已结束"), EndRule,
                                                                   EndRule, QStringLiteral("任务已结束"), EndRule}));
    QVERIFY(!task->trmget.isActive());
}

void TestNumberTask::lockModeTwoSms() {
    TTaskFixture f;
    Tframemob* task = f.Rent(101, 0, true, {QStringLiteral("验证码:1111"), QStringLiteral("验证码:2222")});
    QVERIFY(task);
    task->lblgetClick();
    QVERIFY(WaitIdle(task));
    QCOMPARE(CodeTexts(task), QStringList{QStringLiteral("1111  ")});
    QVERIFY(task->trmget.isActive());
    task->trmgetTimer();
    QVERIFY(WaitIdle(task));
    QCOMPARE(task->Memo1->toPlainText(), QStringLiteral("验证码:1111\n验证码:2222"));
    QCOMPARE(CodeTexts(task), (QStringList{QStringLiteral("1111  "), QStringLiteral("2222  ")}));
    QCoreApplication::processEvents();
    const QList<QLabel*> labels = task->CodeLabels();
    QVERIFY(labels[0]->isVisible() && labels[1]->isVisible());
    QVERIFY(labels[0]->geometry().right() < labels[1]->geometry().left());
    // Lock mode goes on polling, and the poll link stays usable.
    QVERIFY(task->trmget.isActive());
    QVERIFY(task->lblget->isEnabled());
    QCOMPARE(task->lblget->text(), QStringLiteral("第2次获取中"));
    // A click in the box beside the codes copies the newest.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Click(task->pnlcode, QPoint(task->pnlcode->width() - 4, task->pnlcode->height() / 2));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2222"));
    QCOMPARE(f.presenter.TipTexts().last(), QStringLiteral("2222 验证码已复制"));
    QVERIFY(labels[1]->styleSheet().contains(QStringLiteral("#ff0000")));
    QVERIFY(!labels[0]->styleSheet().contains(QStringLiteral("#ff0000")));
}

void TestNumberTask::removalDuringRequest_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("viaBlacklist");
    QTest::newRow("poll, release") << "getVcodeAndHoldMobilenum"
                                   << "OK|验证码:8866" << false;
    QTest::newRow("send, release") << "sendSms"
                                   << "OK" << false;
    QTest::newRow("send, blacklist") << "sendSms"
                                     << "OK" << true;
}

void TestNumberTask::removalDuringRequest() {
    QFETCH(QString, action);
    QFETCH(QString, reply);
    QFETCH(bool, viaBlacklist);
    TTaskFixture f;
    f.server.ScriptHang(action.toStdString());
    f.server.ScriptReplies(action.toStdString(), {reply.toStdString()});
    Tframemob* kept = f.AddTask(QStringLiteral("13800000009"), 105, 2);
    QPointer<Tframemob> task = f.AddTask(QStringLiteral("13800000001"), 105, 2);
    task->edtsms->setText(QStringLiteral("ZC"));
    if (action == QStringLiteral("sendSms"))
        task->btnsendClick();
    else
        task->lblgetClick();
    QVERIFY(f.server.WaitForRequests(1, 5000));
    f.plugin.Clear();
    // The click handler of the task itself asks for the removal.
    Click(viaBlacklist ? static_cast<QWidget*>(task->Label5) : static_cast<QWidget*>(task->Label3));
    QCOMPARE(f.execs, QStringList{viaBlacklist ? QStringLiteral("addIgnoreList?pid=105&mobiles=13800000001")
                                               : QStringLiteral("ReleaseMobile?mobile=13800000001")});
    QVERIFY(task);
    QVERIFY(task->isHidden());
    // Its request is given up at once, not only when the frame is finally destroyed.
    QVERIFY(!task->Busy());
    QCOMPARE(f.code->Tasks(), QList<Tframemob*>{kept});
    QVERIFY(!task->trmget.isActive());
    QVERIFY(!task->tmrsend.isActive());
    // One task is left, so the page stays hidden.
    QVERIFY(f.plugin.calls.isEmpty());
    f.server.ReleaseHangs();
    QTRY_VERIFY(!task);
    QTest::qWait(300);
    QVERIFY(!f.presenter.TipTexts().contains(QStringLiteral("短信提交成功,正在检测发送状态！")));
    QVERIFY(kept->Memo1->toPlainText().isEmpty());
    QVERIFY(kept->CodeLabels().isEmpty());
}

void TestNumberTask::sendingThroughToSuccess() {
    TTaskFixture f;
    Tframemob* task = f.Rent(105, 2, false, {}, QStringLiteral("10690088123,10690088124"));
    QVERIFY(task);
    task->trmget.stop();
    task->cborecv->setCurrentIndex(1);
    task->edtsms->setText(QStringLiteral("验证 a"));
    Click(task->btnsend);
    QCOMPARE(task->btnsend->text(), QStringLiteral("发送中..."));
    QVERIFY(task->tmrsend.isActive());
    QVERIFY(WaitIdle(task));
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("短信提交成功,正在检测发送状态！")});
    QCOMPARE(f.presenter.tips[0].ms, 1500);
    QCOMPARE(f.Targets("sendSms"),
             QStringList{QStringLiteral("/http.aspx?action=sendSms&uid=demo&token=%1&pid=105&mobile=%2&recv=10690088124"
                                        "&content=%E9%AA%8C%E8%AF%81%20a")
                             .arg(f.Token(), task->edtmob->text())});
    task->tmrsendTimer();
    QCOMPARE(task->btnsend->text(), QStringLiteral("发送中(1)..."));
    QVERIFY(WaitIdle(task));
    QCOMPARE(task->btnsend->text(), QStringLiteral("发送成功"));
    QVERIFY(!task->btnsend->isEnabled());
    QVERIFY(!task->tmrsend.isActive());
    QCOMPARE(f.Targets("getSmsStatus"),
             QStringList{QStringLiteral("/http.aspx?action=getSmsStatus&uid=demo&token=%1&pid=105&mobile=%2")
                             .arg(f.Token(), task->edtmob->text())});
}

void TestNumberTask::sendStates() {
    TTaskFixture f;
    f.server.ScriptReplies("sendSms", {"OK"});
    f.server.ScriptReplies("getSmsStatus", {"sending", "sending", "fail", "sending", "succ"});
    Tframemob* task = f.AddTask(QStringLiteral("13800000001"), 105, 2);
    task->trmget.stop();
    task->edtsms->setText(QStringLiteral("ZC"));
    task->btnsendClick();
    QVERIFY(WaitIdle(task));
    const auto statusPoll = [task](const QString& during, const QString& after, bool timerAfter) {
        task->tmrsendTimer();
        QCOMPARE(task->btnsend->text(), during);
        QCOMPARE(task->tmrsend.interval(), 10000);
        QVERIFY(WaitIdle(task));
        QCOMPARE(task->btnsend->text(), after);
        QCOMPARE(task->tmrsend.isActive(), timerAfter);
        QCOMPARE(task->tmrsend.interval(), 60000);
    };
    statusPoll(QStringLiteral("发送中(1)..."), QStringLiteral("发送中(1)..."), true);
    statusPoll(QStringLiteral("发送中(2)..."), QStringLiteral("发送中(2)..."), true);
    statusPoll(QStringLiteral("发送中(3)..."), QStringLiteral("发送失败！"), true);
    // A click after the submission polls at once and counts from 1 again; it never submits a second time.
    Click(task->btnsend);
    QCOMPARE(task->btnsend->text(), QStringLiteral("发送中(1)..."));
    QVERIFY(WaitIdle(task));
    statusPoll(QStringLiteral("发送中(2)..."), QStringLiteral("发送成功"), false);
    QVERIFY(!task->btnsend->isEnabled());
    QCOMPARE(f.Targets("sendSms").size(), 1);
    QCOMPARE(f.Targets("getSmsStatus").size(), 5);
}

void TestNumberTask::sendRefusedAndEmptyText() {
    TTaskFixture f;
    f.server.ScriptReplies("sendSms", {"message|接收号码不正确"});
    f.server.ScriptReplies("getSmsStatus", {"no_data"});
    // A receive-and-send project without receiving numbers sends an empty receiver.
    Tframemob* task = f.AddTask(QStringLiteral("13800000001"), 105, 2, false, QString());
    task->trmget.stop();
    Click(task->btnsend);
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("还没输入短信内容！")});
    QCOMPARE(task->btnsend->text(), QStringLiteral("发送短信"));
    QVERIFY(!task->Busy());
    QVERIFY(!task->tmrsend.isActive());
    task->edtsms->setText(QStringLiteral("ZC"));
    Click(task->btnsend);
    QVERIFY(WaitIdle(task));
    QCOMPARE(f.presenter.TipTexts().last(), QStringLiteral("短信提交失败！"));
    QCOMPARE(task->btnsend->text(), QStringLiteral("发送中..."));
    QVERIFY(!task->tmrsend.isActive());
    QCOMPARE(f.Targets("sendSms"),
             QStringList{QStringLiteral("/http.aspx?action=sendSms&uid=demo&token=%1&pid=105&mobile=13800000001&recv="
                                        "&content=ZC")
                             .arg(f.Token())});
    // After a refused submission a click asks for the state; it does not submit again.
    Click(task->btnsend);
    QVERIFY(WaitIdle(task));
    QCOMPARE(f.Targets("sendSms").size(), 1);
    QCOMPARE(f.Targets("getSmsStatus").size(), 1);
    QCOMPARE(task->btnsend->text(), QStringLiteral("发送中(1)..."));
    QVERIFY(task->tmrsend.isActive());
}

void TestNumberTask::sendWhilePollInFlight() {
    TTaskFixture f;
    f.server.ScriptHang("getVcodeAndHoldMobilenum");
    f.server.ScriptReplies("getVcodeAndHoldMobilenum", {"no_data"});
    f.server.ScriptReplies("sendSms", {"OK"});
    Tframemob* task = f.AddTask(QStringLiteral("13800000001"), 105, 2);
    task->lblgetClick();
    QVERIFY(f.server.WaitForRequests(1, 5000));
    task->edtsms->setText(QStringLiteral("ZC"));
    task->btnsendClick();
    // The SMS waits for the poll in flight and goes out as soon as its reply is in; the button says
    // it is being sent and the status polls begin.
    QCOMPARE(task->btnsend->text(), QStringLiteral("发送中..."));
    QVERIFY(task->tmrsend.isActive());
    QCOMPARE(task->tmrsend.interval(), 60000);
    QVERIFY(f.Targets("sendSms").isEmpty());
    f.server.ReleaseHangs();
    QTRY_COMPARE(f.Targets("sendSms").size(), 1);
    QVERIFY(f.Targets("sendSms")[0].endsWith(QStringLiteral("&content=ZC")));
    QVERIFY(WaitIdle(task));
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("短信提交成功,正在检测发送状态！")});
}

void TestNumberTask::taskUrlEncodesTheAccount() {
    TTaskFixture f;
    f.server.ScriptReplies("getVcodeAndHoldMobilenum", {"no_data"});
    // An account name with a blank and Chinese characters travels escaped, as in every other request.
    f.ctx->UserInfo.user = QStringLiteral("李 雷");
    Tframemob* task = f.AddTask(QStringLiteral("13800000001"), 101, 0);
    task->lblgetClick();
    QTRY_COMPARE(f.Targets("getVcodeAndHoldMobilenum").size(), 1);
    QVERIFY(f.Targets("getVcodeAndHoldMobilenum")[0].startsWith(
        QStringLiteral("/http.aspx?action=getVcodeAndHoldMobilenum&uid=%E6%9D%8E%20%E9%9B%B7&token=")));
}

void TestNumberTask::hangingPollDoesNotHoldUpOtherTasks() {
    TTaskFixture f;
    Tframemob* receiver = f.Rent(101, 0);
    Tframemob* sender = f.Rent(105, 2, false, {}, QStringLiteral("10690088123"));
    QVERIFY(receiver && sender);
    f.server.ScriptHang("getVcodeAndHoldMobilenum");
    receiver->lblgetClick();
    QVERIFY(f.server.WaitForRequests(1, 5000));
    sender->edtsms->setText(QStringLiteral("ZC"));
    sender->btnsendClick();
    QTRY_COMPARE_WITH_TIMEOUT(f.presenter.TipTexts(), QStringList{QStringLiteral("短信提交成功,正在检测发送状态！")},
                              3000);
    QVERIFY(receiver->Busy());
    f.server.ReleaseHangs();
    QVERIFY(WaitIdle(receiver));
}

void TestNumberTask::copyActions() {
    TTaskFixture f;
    f.server.ScriptReplies("getVcodeAndHoldMobilenum", {"OK|\"验证码:8866 \""});
    Tframemob* task = f.AddTask(QStringLiteral("13800000001"), 101, 0);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));

    Click(task->edtmob);
    QCOMPARE(clipboard->text(), QStringLiteral("13800000001"));
    QVERIFY(task->edtmob->styleSheet().contains(QStringLiteral("#ff0000")));
    QCOMPARE(f.presenter.TipTexts().last(), QStringLiteral("13800000001 号码已复制"));
    QCOMPARE(f.presenter.tips.last().ms, 10);

    clipboard->setText(QStringLiteral("before"));
    Click(task->Memo1->viewport());
    QCOMPARE(clipboard->text(), QStringLiteral("before"));
    QCOMPARE(f.presenter.TipTexts().last(), QStringLiteral("还没有短信内容，无法复制"));
    QCOMPARE(f.presenter.tips.last().ms, 1000);

    Click(task->pnlcode, QPoint(task->pnlcode->width() - 4, task->pnlcode->height() / 2));
    QCOMPARE(f.presenter.TipTexts().last(), QStringLiteral("暂无验证码可复制"));
    QCOMPARE(f.presenter.tips.last().ms, 10);
    f.presenter.Clear();
    Click(task->lbltip);
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("暂无验证码可复制")});

    task->lblgetClick();
    QVERIFY(WaitIdle(task));
    f.presenter.Clear();
    Click(task->Memo1->viewport());
    // The whole text, untrimmed.
    QCOMPARE(clipboard->text(), QStringLiteral("验证码:8866 "));
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("短信内容已复制")});

    f.presenter.Clear();
    QLabel* label = task->CodeLabels().value(0);
    QVERIFY(label);
    QVERIFY(label->styleSheet().contains(QStringLiteral("#0000ff")));
    QCOMPARE(label->toolTip(), QStringLiteral("点击复制"));
    Click(label);
    QCOMPARE(clipboard->text(), QStringLiteral("8866"));
    QVERIFY(label->styleSheet().contains(QStringLiteral("#ff0000")));
    // The click is the label's alone; the panel behind it does not answer too.
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("8866 验证码已复制")});
    QCOMPARE(f.presenter.tips.last().ms, 10);
}

void TestNumberTask::firstUseGuideWalk() {
    TTaskFixture f;
    f.server.ScriptReplies("getVcodeAndHoldMobilenum", {"OK|验证码:8866"});
    Tframemob* task = f.AddTask(QStringLiteral("13800000001"), 101, 0, false, QString(), true);
    QVERIFY(task->bshowtip);
    QCOMPARE(f.plugin.Kinds(), (QStringList{"HideWebUrl:0", "GuideInfo:edtmob"}));
    QCOMPARE(f.plugin.calls.last().text, QStringLiteral("点击此处即可复制“号码”"));
    QCOMPARE(f.plugin.calls.last().widget.data(), task->edtmob);
    f.plugin.Clear();
    Click(task->edtmob);
    QCOMPARE(f.plugin.Kinds(), (QStringList{"CloseGuide", "GuideInfo:Memo1"}));
    QCOMPARE(f.plugin.calls.last().text, QStringLiteral("点击此处可复制“短信内容”"));
    f.plugin.Clear();
    task->lblgetClick();
    QVERIFY(WaitIdle(task));
    Click(task->Memo1->viewport());
    QCOMPARE(f.plugin.Kinds(), (QStringList{"CloseGuide", "GuideInfo:pnlcode"}));
    QCOMPARE(f.plugin.calls.last().text, QStringLiteral("点击此处可直接复制“验证码”"));
    f.plugin.Clear();
    // Copying the code does not end the guide; the code panel itself does.
    Click(task->CodeLabels().value(0));
    QVERIFY(f.plugin.calls.isEmpty());
    Click(task->pnlcode, QPoint(task->pnlcode->width() - 4, task->pnlcode->height() / 2));
    QCOMPARE(f.plugin.Kinds(), QStringList{"CloseGuide"});
    QVERIFY(!task->bshowtip);
    f.plugin.Clear();
    Click(task->edtmob);
    Click(task->Memo1->viewport());
    Click(task->pnlcode, QPoint(task->pnlcode->width() - 4, task->pnlcode->height() / 2));
    QVERIFY(f.plugin.calls.isEmpty());

    // A send-only task has no SMS text to point at: the guide only closes.
    Tframemob* sender = f.AddTask(QStringLiteral("13800000002"), 106, 1, false, QStringLiteral("10690099001"), true);
    f.plugin.Clear();
    Click(sender->edtmob);
    QCOMPARE(f.plugin.Kinds(), QStringList{"CloseGuide"});

    // An SMS that comes while the guide still points at the number: the guide below it would cover the code box,
    // so it closes for good.
    Tframemob* waiting = f.AddTask(QStringLiteral("13800000003"), 101, 0, false, QString(), true);
    QVERIFY(waiting->bshowtip);
    f.plugin.Clear();
    waiting->lblgetClick();
    QVERIFY(WaitIdle(waiting));
    QCOMPARE(f.plugin.Kinds(), QStringList{"CloseGuide"});
    QVERIFY(!waiting->bshowtip);
}

// Tab runs through the tasks from the newest down, as they stand on screen; every link of a task takes Enter or Space
// as a click, and a focused code label copies its code with Enter or Ctrl+C.
void TestNumberTask::keyboardReachesEveryTaskControl() {
    TTaskFixture f;
    Tframemob* oldest = f.AddTask(QStringLiteral("13800000001"), 101, 0);
    Tframemob* sender = f.AddTask(QStringLiteral("13800000002"), 105, 2, false, QStringLiteral("10690001"));
    Tframemob* newest = f.AddTask(QStringLiteral("13800000003"), 102, 0);
    for (Tframemob* task : {oldest, sender, newest})
        task->trmget.stop();
    f.code->activateWindow();
    QTRY_VERIFY(f.code->isActiveWindow());
    auto* area = Named<QScrollArea>(f.code.get(), "sbbox");
    area->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(area->hasFocus());
    const QList<QWidget*> expected{newest->edtmob, newest->Label3,  newest->Label5, newest->lblget, newest->Memo1,
                                   sender->edtmob, sender->Label3,  sender->Label5, sender->lblget, sender->cborecv,
                                   sender->edtsms, sender->btnsend, sender->Memo1,  oldest->edtmob, oldest->Label3,
                                   oldest->Label5, oldest->lblget,  oldest->Memo1};
    QList<QWidget*> visited;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    QCOMPARE(visited, expected);

    // A code that arrives joins the order after the task's links, before its SMS text.
    f.server.ScriptReplies("getVcodeAndHoldMobilenum", {"OK|验证码:8866"});
    newest->lblget->setFocus();
    QTest::keyClick(newest->lblget, Qt::Key_Space);
    QCOMPARE(newest->iPollCount, 1);
    QVERIFY(WaitIdle(newest));
    QLabel* code = newest->CodeLabels().value(0);
    QVERIFY(code);
    // The poll link is done with ("已获取") and no longer takes the focus.
    QTRY_VERIFY(code->isVisible());
    newest->Label5->setFocus();
    QTest::keyClick(newest->Label5, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), code);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    QTest::keyClick(code, Qt::Key_Return);
    QCOMPARE(clipboard->text(), QStringLiteral("8866"));
    clipboard->clear();
    QTest::keyClick(code, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("8866"));
    QTest::keyClick(code, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), newest->Memo1);
    // The number copies with Enter as with a click.
    QTest::keyClick(oldest->edtmob, Qt::Key_Return);
    QCOMPARE(clipboard->text(), QStringLiteral("13800000001"));

    // Release and blacklist answer Enter and Space as clicks.
    f.execs.clear();
    QTest::keyClick(oldest->Label5, Qt::Key_Space);
    QTest::keyClick(sender->Label3, Qt::Key_Enter);
    QCOMPARE(f.execs, (QStringList{"addIgnoreList?pid=101&mobiles=13800000001", "ReleaseMobile?mobile=13800000002"}));
    QCOMPARE(f.code->Tasks(), QList<Tframemob*>{newest});
}

void TestNumberTask::releaseAndBlacklistFromTask() {
    TTaskFixture f;
    // The same number in two projects: each link removes only its own task.
    Tframemob* first = f.AddTask(QStringLiteral("13800000001"), 16, 0);
    Tframemob* second = f.AddTask(QStringLiteral("13800000001"), 17, 0);
    Tframemob* third = f.AddTask(QStringLiteral(" 13800000003 "), 16, 0);
    f.plugin.Clear();
    Click(second->Label3);
    QCOMPARE(f.execs, QStringList{QStringLiteral("ReleaseMobile?mobile=13800000001")});
    QCOMPARE(f.code->Tasks(), (QList<Tframemob*>{first, third}));
    // The blacklist sends the number trimmed.
    Click(third->Label5);
    QCOMPARE(f.execs.last(), QStringLiteral("addIgnoreList?pid=16&mobiles=13800000003"));
    QCOMPARE(f.code->Tasks(), QList<Tframemob*>{first});
    QVERIFY(f.plugin.calls.isEmpty());
    Click(first->Label5);
    QCOMPARE(f.execs.last(), QStringLiteral("addIgnoreList?pid=16&mobiles=13800000001"));
    QVERIFY(f.code->Tasks().isEmpty());
    // The area is empty: the plug-in may show its page again.
    QCOMPARE(f.plugin.Kinds(), QStringList{"HideWebUrl:1"});
    QTRY_VERIFY(f.code->findChildren<Tframemob*>().isEmpty());
    // Names are never reused.
    f.AddTask(QStringLiteral("13800000004"), 16, 0);
    QCOMPARE(f.code->Tasks().value(0)->objectName(), QStringLiteral("task4"));
}

void TestNumberTask::linkLook_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("afterSms");
    QTest::newRow("release") << "Label3" << false;
    QTest::newRow("blacklist") << "Label5" << false;
    QTest::newRow("poll") << "lblget" << false;
    QTest::newRow("poll, SMS received") << "lblget" << true;
}

void TestNumberTask::linkLook() {
    QFETCH(QString, link);
    QFETCH(bool, afterSms);
    TTaskFixture f;
    f.server.ScriptReplies("getVcodeAndHoldMobilenum", {"OK|验证码:8866"});
    Tframemob* task = f.AddTask(QStringLiteral("13800000001"), 101, 0);
    if (afterSms) {
        task->lblgetClick();
        QVERIFY(WaitIdle(task));
        QCOMPARE(task->lblget->text(), QStringLiteral("已获取"));
    }
    QCoreApplication::processEvents();
    auto* label = task->findChild<QLabel*>(link);
    QVERIFY(label);
    const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
    if (!afterSms) {
        // Blue and underlined, as links are.
        QVERIFY(LongestRun(label, Blue) >= textWidth * 9 / 10);
        return;
    }
    // A link that has done its work is grey text without an underline.
    QCOMPARE(LongestRun(label, Blue), 0);
    QVERIFY(LongestRun(label, Grey) > 0);
    QVERIFY(LongestRun(label, Grey) < textWidth * 9 / 10);
}

void TestNumberTask::pollCaptionLaysOutNothing() {
    TTaskFixture f;
    f.server.ScriptHang("getVcodeAndHoldMobilenum");
    Tframemob* task = f.AddTask(QStringLiteral("13800000001"), 101, 0);
    // The new frame is laid out in the event loop's next turns; whatever of that is still pending on a slow machine
    // is done before counting.
    QTest::qWait(20);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    TLayoutCounter counter;
    for (QWidget* w : {static_cast<QWidget*>(task), static_cast<QWidget*>(task->gb)})
        w->installEventFilter(&counter);
    const QRect before = task->lblget->geometry();
    // Hundreds of tasks poll every second: the caption that counts the polls repaints its label and moves
    // nothing, whatever its length.
    for (int count : {0, 8, 9, 98, 998, 9998}) {
        task->iPollCount = count;
        task->lblgetClick();
        const QString caption = QStringLiteral("第%1次获取中").arg(count + 1);
        QCOMPARE(task->lblget->text(), caption);
        QCoreApplication::processEvents();
        QVERIFY(task->lblget->contentsRect().width() >= task->lblget->fontMetrics().horizontalAdvance(caption));
    }
    QCOMPARE(counter.requests, 0);
    QCOMPARE(task->lblget->geometry(), before);
    f.server.ReleaseHangs();
}

void TestNumberTask::restoredAsKept_data() {
    QTest::addColumn<bool>("lock");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<QStringList>("sms");
    QTest::addColumn<int>("send");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("polling");
    QTest::addColumn<bool>("pollsAtOnce");
    QTest::addColumn<QString>("button");
    const QStringList two{QStringLiteral("验证码 8866"), QStringLiteral("验证码 4521")};
    QTest::newRow("waiting") << false << qint64{60000} << QStringList() << 0 << "获取验证码" << true << false
                             << "发送短信";
    QTest::newRow("received") << false << qint64{60000} << two.mid(0, 1) << 0 << "已获取" << false << false
                              << "发送短信";
    QTest::newRow("lock mode goes on") << true << qint64{60000} << two << 0 << "获取验证码" << true << false
                                       << "发送短信";
    QTest::newRow("older: one more poll")
        << false << qint64{360000} << QStringList() << 0 << "第4次获取中" << false << true << "发送短信";
    QTest::newRow("received long ago") << false << qint64{360000} << two.mid(0, 1) << 0 << "已获取" << false << false
                                       << "发送短信";
    QTest::newRow("SMS submitted") << false << qint64{60000} << QStringList() << 1 << "获取验证码" << true << false
                                   << "发送中...";
    QTest::newRow("SMS sent") << false << qint64{60000} << QStringList() << 2 << "获取验证码" << true << false
                              << "发送成功";
}

void TestNumberTask::restoredAsKept() {
    QFETCH(bool, lock);
    QFETCH(qint64, ageMs);
    QFETCH(QStringList, sms);
    QFETCH(int, send);
    QFETCH(QString, caption);
    QFETCH(bool, polling);
    QFETCH(bool, pollsAtOnce);
    QFETCH(QString, button);
    TTaskFixture f;
    TStoredTask stored;
    stored.Mobile = QStringLiteral("13800000001");
    stored.Pid = 105;
    stored.PName = QStringLiteral("项目105");
    stored.Protype = 2;
    stored.RecvMob = QStringLiteral("10690001,10690002");
    stored.Lock = lock;
    stored.RentedAtMs = QDateTime::currentMSecsSinceEpoch() - ageMs;
    stored.PollCount = 3;
    stored.Sms = sms;
    for (qsizetype i = 0; i < sms.size(); ++i)
        stored.Codes << sms[i].right(4);
    stored.Send = static_cast<TStoredSendState>(send);
    if (send > 0) {
        stored.SendRecv = QStringLiteral("10690002");
        stored.SendText = QStringLiteral("ZC");
    }
    Tframemob* task = f.AddTask(stored.Mobile, stored.Pid, stored.Protype, lock, stored.RecvMob);
    QSignalSpy announced(task, &Tframemob::CodeArrived);
    task->Restore(stored);
    QCOMPARE(task->Memo1->toPlainText(), sms.join(u'\n'));
    QCOMPARE(CodeTexts(task).size(), sms.size());
    // Codes shown before the restart are not announced again.
    QCOMPARE(announced.size(), 0);
    QCOMPARE(task->lblget->text(), caption);
    QCOMPARE(task->trmget.isActive(), polling);
    QCOMPARE(task->Busy(), pollsAtOnce);
    QCOMPARE(task->btnsend->text(), button);
    QCOMPARE(task->btnsend->isEnabled(), send != 2);
    QCOMPARE(task->tmrsend.isActive(), send == 1);
    QVERIFY(qAbs(TickCount() - task->iStartTick - ageMs) < 1000);
    // What is kept of it is what it was made from.
    TStoredTask again = task->Snapshot();
    QVERIFY(qAbs(again.RentedAtMs - stored.RentedAtMs) < 1000);
    again.RentedAtMs = stored.RentedAtMs;
    again.PollCount = stored.PollCount;
    QCOMPARE(again, stored);
    QCOMPARE(task->Waiting(), polling || pollsAtOnce);
    QCOMPARE(task->Finished(), ageMs > 300000 && !polling && !pollsAtOnce);
    WaitIdle(task);
}

// The service charges for an SMS when it delivers it: the account figures are asked for then, at most once every few
// seconds however many SMS come, and a refresh held back is made when the interval is over.
void TestNumberTask::accountFiguresFollowTheSms() {
    TTaskFixture f;
    qint64 now = 1000000;
    SetTickSource([&now] { return now; });
    QList<Tframemob*> tasks;
    for (int i = 0; i < 3; ++i)
        tasks << f.Rent(101, 0, true, {QStringLiteral("验证码 1111"), QStringLiteral("验证码 2222")});
    QVERIFY(!tasks.contains(nullptr));
    const auto poll = [](Tframemob* task) {
        task->lblgetClick();
        return WaitIdle(task);
    };
    const QStringList one{QStringLiteral("getUserInfos?")};
    f.execs.clear();
    QVERIFY(poll(tasks[0]));
    QCOMPARE(f.execs, one);
    QVERIFY(!f.code->TaskList().AccountRefreshTimer().isActive());
    now += 1000;
    QVERIFY(poll(tasks[1]));
    QVERIFY(poll(tasks[0]));
    QCOMPARE(f.execs, one);
    QVERIFY(f.code->TaskList().AccountRefreshTimer().isActive());
    // Due when the interval since the last refresh is over.
    QCOMPARE(f.code->TaskList().AccountRefreshTimer().interval(), 2000);
    // Once the interval is over an SMS refreshes at once, and the refresh held back is no longer due.
    now += 2000;
    QVERIFY(poll(tasks[2]));
    QCOMPARE(f.execs.size(), 2);
    QVERIFY(!f.code->TaskList().AccountRefreshTimer().isActive());
    now += 500;
    QVERIFY(poll(tasks[1]));
    QCOMPARE(f.execs.size(), 2);
    QVERIFY(f.code->TaskList().AccountRefreshTimer().isActive());
    f.code->TaskList().AccountRefreshTimer().start(0);
    QTRY_COMPARE(f.execs.size(), 3);
    // A poll without SMS changes no money.
    QVERIFY(poll(tasks[2]));
    QVERIFY(poll(tasks[2]));
    QTest::qWait(20);
    QCOMPARE(f.execs.size(), 3);
}

QTEST_MAIN(TestNumberTask)
#include "TestNumberTask.moc"
