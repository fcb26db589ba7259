// The real client against a server whose login answer misbehaves in each way a network or a broken server
// can: the program stays alive, its event loop answers, the login fails the way a failed request does (or,
// where the reply still holds a token, succeeds with it), and client.cfg is left as it was.
#include "ClientRun.h"
#include "FaultServer.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <string>

namespace {

using TFault = TFaultServer::TBehaviour;

// The stall limit the program runs with here: a hang must end in a failure well within the test's time.
constexpr int StallMs = 2000;

const QString LoginFailed = QStringLiteral("msg 1 登录失败！");

TFault Replying(const std::string& bytes) {
    return [bytes](TFaultServer&, int fd, const std::string&) { TFaultServer::Send(fd, bytes); };
}

} // namespace

Q_DECLARE_METATYPE(TFault)

class TestFaultMatrix final : public QObject {
    Q_OBJECT

private slots:
    void login_data();
    void login();
};

void TestFaultMatrix::login_data() {
    QTest::addColumn<TFault>("fault");
    QTest::addColumn<QString>("token"); // empty: the login must fail
    QTest::addColumn<bool>("slow");     // the event loop is also asked while the answer is still coming

    QTest::newRow("connection reset") << TFault([](TFaultServer&, int fd, const std::string&) {
        TFaultServer::Reset(fd);
    }) << QString() << false;
    QTest::newRow("status 500 with a token in the body")
        << Replying(TFaultServer::Head("500 Internal Server Error", "Content-Length: 7\r\n") + "OK|tok5")
        << QString() << false;
    QTest::newRow("10 MB body") << TFault([](TFaultServer&, int fd, const std::string&) {
        const std::string mb(1024 * 1024, 'x');
        if (!TFaultServer::Send(fd, TFaultServer::Head("200 OK", "Content-Length: 10485760\r\n")))
            return;
        for (int i = 0; i < 10 && TFaultServer::Send(fd, mb); ++i) {
        }
    }) << QString() << false;
    QTest::newRow("garbage instead of HTTP") << Replying(std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03OK|tok", 16))
                                             << QString() << false;
    QTest::newRow("hang") << TFault([](TFaultServer& server, int, const std::string&) {
        while (server.Pause(100)) {
        }
    }) << QString() << true;
    QTest::newRow("drip") << TFault([](TFaultServer& server, int fd, const std::string&) {
        const std::string body = "OK|drip7";
        TFaultServer::Send(fd, TFaultServer::Head("200 OK", "Content-Length: 8\r\n"));
        for (const char c : body)
            if (!server.Pause(250) || !TFaultServer::Send(fd, std::string(1, c)))
                return;
    }) << QStringLiteral("drip7") << true;
    QTest::newRow("closed mid-body") << Replying(TFaultServer::Head("200 OK", "Content-Length: 100\r\n") + "OK|tok9")
                                     << QString() << false;
    QTest::newRow("bad chunking")
        << Replying(TFaultServer::Head("200 OK", "Transfer-Encoding: chunked\r\n") + "zz\r\nOK|tok3\r\n0\r\n\r\n")
        << QString() << false;
    QTest::newRow("redirect is not followed") << TFault([](TFaultServer& server, int fd, const std::string&) {
        const std::string location = "http://127.0.0.1:" + std::to_string(server.Port()) + "/elsewhere?action=loginIn";
        TFaultServer::Send(fd, TFaultServer::Head("302 Found", "Location: " + location + "\r\nContent-Length: 0\r\n"));
    }) << QString() << false;
    // The split the reply is read with stops at a NUL, as the zero-terminated text it replaces did.
    QTest::newRow("NUL inside the token") << Replying(TFaultServer::Head("200 OK", "Content-Length: 8\r\n") +
                                                      std::string("OK|ab\0cd", 8))
                                          << QStringLiteral("ab") << false;
}

void TestFaultMatrix::login() {
    QFETCH(TFault, fault);
    QFETCH(QString, token);
    QFETCH(bool, slow);

    TFaultServer server;
    server.SetReply("getUserInfos", "demo;120;25.5;20;1.2;9.5");
    server.SetReply("getfavpro", "0");
    server.Misbehave("loginIn", fault);
    QVERIFY(server.Start() > 0);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray settings = WriteAutoLoginSettings(dir.path());

    TClientRun client;
    QVERIFY(client.Start(dir.path(), server.Port(), StallMs));
    QTRY_VERIFY_WITH_TIMEOUT(server.Received("action=loginIn"), 20000);
    if (slow)
        QVERIFY2(client.Answers(), "no answer while the login reply is pending");

    if (token.isEmpty()) {
        QVERIFY2(client.WaitForLine(LoginFailed, 20000), qPrintable(client.Lines().join(u'\n')));
    } else {
        const std::string sent = "token=" + token.toStdString() + "&";
        QTRY_VERIFY_WITH_TIMEOUT(server.Received("action=getUserInfos") && server.Received(sent), 20000);
        QVERIFY(!client.Lines().contains(LoginFailed));
    }
    QVERIFY(client.Running());
    QVERIFY2(client.Answers(), "the event loop does not answer after the failure");
    QVERIFY(!server.Received("/elsewhere"));
    // Only message boxes a failed login shows, nothing else.
    for (const QString& line : client.Lines())
        QVERIFY2(!line.startsWith(QStringLiteral("msg ")) || line == LoginFailed, qPrintable(line));
    client.Kill();
    QCOMPARE(FileBytes(dir.filePath(QStringLiteral("client.cfg"))), settings);
}

QTEST_GUILESS_MAIN(TestFaultMatrix)
#include "TestFaultMatrix.moc"
