/*
 * Checks how the reply to one poll and the number of failures before it become a state, a new
 * failure count and a message for the user. Each data row holds the inputs and the three expected
 * results. The test notes a proxy fault, passes the row to CheckPollReply and then asks
 * PollStateText for the wording of the returned state. The fault must be noted first, because the
 * proxy message is not part of the row's input but comes from the fault noted last.
 */
#include "core/NetProxy.h"
#include "numbers/PollState.h"

#include <QTest>

Q_DECLARE_METATYPE(TPollState)

class TestPollState final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds the table of a test by its name, the slot's name plus _data, so both must be
    // renamed together.
    void checkPollReply_data();
    void checkPollReply();
};

void TestPollState::checkPollReply_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("failedBefore");
    QTest::addColumn<TPollState>("state");
    QTest::addColumn<int>("failedAfter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("atProxy");
    // A null QString compares equal to an empty one, so these rows ask for no message in either
    // form.
    const QString none;
    QTest::newRow("no SMS yet") << "no_data" << 0 << TPollState::Answered << 0 << none << false;
    QTest::newRow("a reply ends a run of failures") << "no_data" << 2 << TPollState::Answered << 0 << none << false;
    QTest::newRow("SMS") << "OK|验证码:8866" << 0 << TPollState::Answered << 0 << none << false;
    QTest::newRow("first failure") << "" << 0 << TPollState::NoReply << 1 << none << false;
    QTest::newRow("second failure") << "" << 1 << TPollState::NoReply << 2 << none << false;
    QTest::newRow("third failure") << "" << 2 << TPollState::Unreachable << 3 << QStringLiteral("无法连接服务器！")
                                   << false;
    // The count stops at three: three failures before and one more still give 3, not 4, and the
    // message stays.
    QTest::newRow("failures go on") << "" << 3 << TPollState::Unreachable << 3 << QStringLiteral("无法连接服务器！")
                                    << false;
    QTest::newRow("login error") << "login_error" << 0 << TPollState::LoginError << 0 << QStringLiteral("登录错误！")
                                 << false;
    // An error token is still an answer from the service, so two earlier failures are cleared to 0
    // while the error itself is reported.
    QTest::newRow("login error is a reply")
        << "login_error" << 2 << TPollState::LoginError << 0 << QStringLiteral("登录错误！") << false;
    QTest::newRow("locked") << "account_is_locked" << 0 << TPollState::AccountLocked << 0
                            << QStringLiteral("用户已被锁定！") << false;
    QTest::newRow("parameter error") << "parameter_error" << 0 << TPollState::ParameterError << 0
                                     << QStringLiteral("参数错误！") << false;
    // A token counts only as the whole reply.
    QTest::newRow("token with line break") << "login_error\r\n" << 0 << TPollState::Answered << 0 << none << false;
    QTest::newRow("token after blank") << " login_error" << 0 << TPollState::Answered << 0 << none << false;
    QTest::newRow("token in other case") << "LOGIN_ERROR" << 0 << TPollState::Answered << 0 << none << false;
    // Failures at the proxy: told as the last request that met one said it, never as the service unreachable.
    QTest::newRow("second failure at the proxy") << "" << 1 << TPollState::NoReply << 2 << none << true;
    QTest::newRow("third failure at the proxy")
        << "" << 2 << TPollState::ProxyFault << 3
        << QStringLiteral("无法连接代理服务器 HTTP 10.1.2.3:8080，请检查“参数设置”中的网络代理。") << true;
    QTest::newRow("blank reply is a reply") << " " << 2 << TPollState::Answered << 0 << none << false;
}

void TestPollState::checkPollReply() {
    QFETCH(QString, reply);
    QFETCH(int, failedBefore);
    QFETCH(TPollState, state);
    QFETCH(int, failedAfter);
    QFETCH(QString, text);
    QFETCH(bool, atProxy);
    // Noted for every row, also those with atProxy false. The plain "third failure" row thereby
    // shows that a noted proxy fault stays out of the message when the request did not fail at the
    // proxy.
    NoteProxyFault(ProxyFaultText(TProxyFault::Unreachable, QStringLiteral("HTTP 10.1.2.3:8080")));
    const TPollCheck check = CheckPollReply(reply, failedBefore, atProxy);
    QCOMPARE(check.State, state);
    QCOMPARE(check.FailedInRow, failedAfter);
    QCOMPARE(PollStateText(check.State), text);
}

QTEST_APPLESS_MAIN(TestPollState)
#include "TestPollState.moc"
