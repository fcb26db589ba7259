// The real client against a server that misbehaves in each way a network or a broken server can, at the
// login and at the number tasks' polls: the program stays alive, its event loop answers, the failure is
// handled the way a failed request is (or, where the reply still holds what was asked for, it is taken), and
// client.cfg is left as it was.
#include "ClientRun.h"
#include "FaultServer.h"
#include "numbers/ProjectList.h"

#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <string>

namespace {

using TFault = TFaultServer::TBehaviour;

enum class TMode { Reset, Status500, HugeBody, Garbage, Hang, Drip, ClosedMidBody, BadChunking, Redirect, Nul, Late };

// The stall limit the program runs with here: a hang must end in a failure well within the test's time.
constexpr int StallMs = 2000;

const QString LoginFailed = QStringLiteral("msg 1 登录失败！");

std::string Sized(const std::string& body) {
    return TFaultServer::Head("200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n") + body;
}

// The answer in the given mode; good is what a sound answer's body would have been.
TFault MakeFault(TMode mode, const std::string& good) {
    const auto sending = [](std::string bytes) {
        return [bytes](TFaultServer&, int fd, const std::string&) { TFaultServer::Send(fd, bytes); };
    };
    switch (mode) {
    case TMode::Reset:
        return [](TFaultServer&, int fd, const std::string&) { TFaultServer::Reset(fd); };
    case TMode::Status500:
        return sending(TFaultServer::Head("500 Internal Server Error",
                                          "Content-Length: " + std::to_string(good.size()) + "\r\n") + good);
    case TMode::HugeBody:
        return [](TFaultServer&, int fd, const std::string&) {
            const std::string mb(1024 * 1024, 'x');
            if (TFaultServer::Send(fd, TFaultServer::Head("200 OK", "Content-Length: 10485760\r\n")))
                for (int i = 0; i < 10 && TFaultServer::Send(fd, mb); ++i) {
                }
        };
    case TMode::Garbage:
        return sending(std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 11) + good);
    case TMode::Hang:
        return [](TFaultServer& server, int, const std::string&) {
            while (server.Pause(100)) {
            }
        };
    case TMode::Drip:
        return [good](TFaultServer& server, int fd, const std::string&) {
            TFaultServer::Send(fd, TFaultServer::Head("200 OK", "Content-Length: " + std::to_string(good.size()) + "\r\n"));
            for (const char c : good)
                if (!server.Pause(2000 / static_cast<int>(good.size())) || !TFaultServer::Send(fd, std::string(1, c)))
                    return;
        };
    case TMode::ClosedMidBody:
        return sending(TFaultServer::Head("200 OK", "Content-Length: " + std::to_string(good.size() + 100) + "\r\n") +
                       good);
    case TMode::BadChunking:
        return sending(TFaultServer::Head("200 OK", "Transfer-Encoding: chunked\r\n") + "zz\r\n" + good + "\r\n0\r\n\r\n");
    case TMode::Redirect:
        return [](TFaultServer& server, int fd, const std::string& target) {
            const std::string location = "http://127.0.0.1:" + std::to_string(server.Port()) + "/elsewhere" +
                                         target.substr(target.find('?'));
            TFaultServer::Send(fd, TFaultServer::Head("302 Found", "Location: " + location + "\r\nContent-Length: 0\r\n"));
        };
    case TMode::Nul:
        // The split the reply is read with stops at a NUL, as the zero-terminated text it replaces did.
        return sending(Sized(good + std::string("\0|x", 3)));
    case TMode::Late:
        // Silent for longer than the stall limit, then the whole answer, as a service under load may be.
        return [good](TFaultServer& server, int fd, const std::string&) {
            if (server.Pause(3 * StallMs))
                TFaultServer::Send(fd, Sized(good));
        };
    }
    return {};
}

// What becomes of a number task's poll.
enum class TPollOutcome {
    Retried,  // given up, and the task polls again
    Answered, // its answer, SMS and all, arrives
    Held      // still waited for: a poll is given up only when its task's five minutes are over
};

struct TModeCase {
    const char* name;
    TMode mode;
    bool answered; // what the login asked for still arrives
    TPollOutcome poll;
    bool slow; // the event loop is also asked while the answer is still coming
};

constexpr TModeCase Modes[] = {
    {"connection reset", TMode::Reset, false, TPollOutcome::Retried, false},
    {"status 500 with a sound body", TMode::Status500, false, TPollOutcome::Retried, false},
    {"10 MB body", TMode::HugeBody, false, TPollOutcome::Retried, false},
    {"garbage instead of HTTP", TMode::Garbage, false, TPollOutcome::Retried, false},
    {"hang", TMode::Hang, false, TPollOutcome::Held, true},
    {"drip", TMode::Drip, true, TPollOutcome::Answered, true},
    {"closed mid-body", TMode::ClosedMidBody, false, TPollOutcome::Retried, false},
    {"bad chunking", TMode::BadChunking, false, TPollOutcome::Retried, false},
    {"redirect is not followed", TMode::Redirect, false, TPollOutcome::Retried, false},
    {"NUL after the answer", TMode::Nul, true, TPollOutcome::Answered, false},
    // The login gives up at the stall limit; a poll waits on and takes the SMS the service charged for.
    {"answer after the stall limit", TMode::Late, false, TPollOutcome::Answered, true},
};

// The number of the task that meets mode i: eleven digits, the mode's index in the last two.
std::string ModeMobile(size_t i) {
    return "138000000" + std::string(i < 10 ? "0" : "") + std::to_string(i);
}

// Lines of standard error that are message boxes other than the allowed one.
QStringList OtherMessages(const QStringList& lines, const QString& allowed) {
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(QStringLiteral("msg ")) && line != allowed)
            found << line;
    return found;
}

} // namespace

Q_DECLARE_METATYPE(TMode)

class TestFaultMatrix final : public QObject {
    Q_OBJECT

private slots:
    void login_data();
    void login();
    void poll();
};

void TestFaultMatrix::login_data() {
    QTest::addColumn<TMode>("mode");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<bool>("slow");
    for (const TModeCase& c : Modes)
        QTest::newRow(c.name) << c.mode << c.answered << c.slow;
}

void TestFaultMatrix::login() {
    QFETCH(TMode, mode);
    QFETCH(bool, answered);
    QFETCH(bool, slow);

    TFaultServer server;
    server.SetReply("getUserInfos", "demo;120;25.5;20;1.2;9.5");
    server.SetReply("getfavpro", "0");
    server.Misbehave("loginIn", MakeFault(mode, "OK|tok42"));
    QVERIFY(server.Start() > 0);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray settings = WriteAutoLoginSettings(dir.path());

    TClientRun client;
    QVERIFY(client.Start(dir.path(), server.Port(), StallMs));
    QTRY_VERIFY_WITH_TIMEOUT(server.Received("action=loginIn"), 20000);
    if (slow)
        QVERIFY2(client.Answers(), "no answer while the login reply is pending");

    if (answered) {
        QTRY_VERIFY_WITH_TIMEOUT(server.Received("action=getUserInfos") && server.Received("token=tok42&"), 20000);
        QVERIFY(!client.Lines().contains(LoginFailed));
    } else {
        QVERIFY2(client.WaitForLine(LoginFailed, 20000), qPrintable(client.Lines().join(u'\n')));
        QVERIFY(!server.Received("action=getUserInfos"));
    }
    QVERIFY(client.Running());
    QVERIFY2(client.Answers(), "the event loop does not answer after the failure");
    QVERIFY(!server.Received("/elsewhere"));
    QCOMPARE(OtherMessages(client.Lines(), LoginFailed), QStringList());
    client.Kill();
    QCOMPARE(FileBytes(dir.filePath(QStringLiteral("client.cfg"))), settings);
}

// One task per mode, all polling at once: a task whose poll failed polls again, one whose poll still
// carried the SMS stops, one whose service stays silent waits for it, and none of it shows a message.
void TestFaultMatrix::poll() {
    const std::string project = "1\r\n101`项目甲`reg.htm`0.5`0`1`说明甲`10690001\r\n";
    std::map<std::string, TFault> byMobile;
    std::string numbers;
    for (size_t i = 0; i < std::size(Modes); ++i) {
        const std::string mobile = ModeMobile(i);
        byMobile[mobile] = MakeFault(Modes[i].mode, "OK|验证码:5566");
        numbers += (numbers.empty() ? "" : ";") + mobile;
    }
    TFaultServer server;
    server.SetReply("loginIn", "OK|tok42");
    server.SetReply("getUserInfos", "demo;120;25.5;20;1.2;9.5");
    server.SetReply("getfavpro", project);
    server.SetReply("getinfo", numbers + "|x");
    server.Misbehave("getVcodeAndHoldMobilenum", [byMobile](TFaultServer& s, int fd, const std::string& target) {
        const size_t at = target.find("mobile=");
        const auto fault = byMobile.find(target.substr(at + 7, 11));
        if (at != std::string::npos && fault != byMobile.end())
            fault->second(s, fd, target);
    });
    QVERIFY(server.Start() > 0);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray settings = WriteAutoLoginSettings(dir.path(), 1);

    TClientRun client;
    QVERIFY(client.Start(dir.path(), server.Port(), StallMs));
    QTRY_VERIFY_WITH_TIMEOUT(server.Received("action=getfavpro"), 20000);
    const TFavProReply list = ParseFavPro(QString::fromStdString(project));
    QCOMPARE(list.Projects.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(client.Do(QStringLiteral("select ") + FavProItemText(list.Projects[0])), 10000);
    QVERIFY(client.Do(QStringLiteral("press 获取号码")));
    QTRY_VERIFY_WITH_TIMEOUT(server.Received("action=getinfo"), 10000);

    const auto polls = [&server](const std::string& mobile) {
        int count = 0;
        for (const std::string& t : server.Targets())
            if (t.find("action=getVcodeAndHoldMobilenum") != std::string::npos && t.find("mobile=" + mobile) != std::string::npos)
                ++count;
        return count;
    };
    for (const auto& [mobile, fault] : byMobile)
        QTRY_VERIFY_WITH_TIMEOUT(polls(mobile) >= 1, 20000);
    QVERIFY2(client.Answers(), "no answer while polls are pending");
    // A failed poll is one without SMS: the task polls again after its retry interval.
    for (size_t i = 0; i < std::size(Modes); ++i) {
        const std::string mobile = ModeMobile(i);
        if (Modes[i].poll == TPollOutcome::Retried)
            QTRY_VERIFY2_WITH_TIMEOUT(polls(mobile) >= 2, Modes[i].name, 30000);
    }
    // By now the stall limit has passed several times over: a poll still waited for, or answered, was never sent
    // again.
    QTest::qWait(3 * StallMs);
    for (size_t i = 0; i < std::size(Modes); ++i)
        if (Modes[i].poll != TPollOutcome::Retried)
            QVERIFY2(polls(ModeMobile(i)) == 1, Modes[i].name);
    QVERIFY(client.Running());
    QVERIFY(client.Answers());
    QVERIFY(!server.Received("/elsewhere"));
    QCOMPARE(OtherMessages(client.Lines(), QString()), QStringList());
    client.Kill();
    QCOMPARE(FileBytes(dir.filePath(QStringLiteral("client.cfg"))), settings);
}

QTEST_GUILESS_MAIN(TestFaultMatrix)
#include "TestFaultMatrix.moc"
