// The proxy as a user meets it: chosen in the settings dialog, kept in client.cfg with its password enciphered as the
// login password is, in force at once, and named in the message when it stands in the way.
#include "ClientFixture.h"
#include "ProxyServers.h"
#include "core/Des.h"
#include "core/NetProxy.h"
#include "extract/ParaNetSection.h"
#include "extract/frmpara.h"
#include "platform/ProfileFile.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

class TestProxyFlow final : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { SetHttpProxy(THttpProxy()); }
    void loginThroughProxyAfterTheDialogFixesIt();
    void passwordKeptForTheNextStart();
    void dialogRefusesAProxyItCannotUse_data();
    void dialogRefusesAProxyItCannotUse();
};

void TestProxyFlow::loginThroughProxyAfterTheDialogFixesIt() {
    proxytest::THttpProxy proxy;
    proxy.RequireLogin("alice", "s3cret");
    const int port = proxy.Start();
    TClientFixture f;
    // A manual proxy with its user but no password yet, as client.cfg holds it.
    TProfileFile cfg(f.CfgPath());
    QVERIFY(cfg.WriteValues(QStringLiteral("config"), {{QStringLiteral("proxy"), QStringLiteral("2")},
                                                       {QStringLiteral("proxytype"), QStringLiteral("0")},
                                                       {QStringLiteral("proxyhost"), QStringLiteral("127.0.0.1")},
                                                       {QStringLiteral("proxyport"), QString::number(port)},
                                                       {QStringLiteral("proxyuser"), QStringLiteral("alice")}}));
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    f.presenter.shown.clear();
    TypeLogin(QString::fromLatin1(TDemoModel::DemoUser), QString::fromLatin1(TDemoModel::DemoPassword));
    const QString name = QStringLiteral("HTTP 127.0.0.1:%1").arg(port);
    QTRY_VERIFY_WITH_TIMEOUT(!f.presenter.Texts().isEmpty(), 10000);
    QCOMPARE(f.presenter.Texts(), QStringList{ProxyFaultText(TProxyFault::AuthRequired, name)});
    QVERIFY(f.presenter.Texts().front().contains(name));
    QTRY_VERIFY(fmlogin && fmlogin->btnlogin->isEnabled());

    // The password typed into the settings dialog's section: the next login goes through without a restart.
    TParaNetSection section;
    section.SetValues(false, f.Context().Proxy(), QString());
    section.edtproxypwd->setText(QStringLiteral("s3cret"));
    ApplyNetValues(f.Context(), section);
    TypeLogin(QString::fromLatin1(TDemoModel::DemoUser), QString::fromLatin1(TDemoModel::DemoPassword));
    QVERIFY(WaitLoggedIn(f));
    QVERIFY(proxy.Carried().size() >= 2);

    // Switched to no proxy: the next requests go direct.
    const qsizetype carried = proxy.Carried().size();
    section.rbproxynone->setChecked(true);
    ApplyNetValues(f.Context(), section);
    QTRY_VERIFY(!f.InputBlocked());
    f.server.ClearRequests();
    f.GetUserInfo();
    QVERIFY(f.server.WaitForRequests(1, 5000));
    QTest::qWait(100);
    QCOMPARE(proxy.Carried().size(), carried);
}

// The password typed into the dialog never reaches client.cfg as typed: it is enciphered under the settings-file key,
// as the login password is, and a new client reading the same file logs in through the proxy without asking for it.
void TestProxyFlow::passwordKeptForTheNextStart() {
    proxytest::THttpProxy proxy;
    proxy.RequireLogin("alice", "pa55-word");
    const int port = proxy.Start();
    TClientFixture f;
    f.Create();
    TParaNetSection section;
    section.SetValues(false, f.Context().Proxy(), QString());
    section.rbproxyman->setChecked(true);
    section.edtproxyhost->setText(QStringLiteral("127.0.0.1"));
    section.edtproxyport->setText(QString::number(port));
    section.edtproxyuser->setText(QStringLiteral("alice"));
    section.edtproxypwd->setText(QStringLiteral("pa55-word"));
    ApplyNetValues(f.Context(), section);
    QCOMPARE(f.presenter.Texts(), QStringList());

    QFile file(f.CfgPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    QVERIFY(text.contains("proxyuser=alice"));
    QVERIFY(!text.contains("pa55"));
    const QString stored =
        TProfileFile(f.CfgPath()).ReadString(QStringLiteral("config"), QStringLiteral("proxypwd"), {});
    QCOMPARE(DesDecryptHex(stored, TClientSettings().settingsKey), QStringLiteral("pa55-word"));

    // The next start: the probe and the login go through the proxy, and it turns nothing away.
    f.Destroy();
    f.presenter.Clear();
    const qsizetype carried = proxy.Carried().size();
    f.Create();
    QCOMPARE(f.Context().Proxy().password, QStringLiteral("pa55-word"));
    QVERIFY(LogIn(f));
    QCOMPARE(f.presenter.Texts(), QStringList());
    QCOMPARE(proxy.Refusals(), 0);
    QVERIFY(proxy.Carried().size() >= carried + 2);

    // A password the file cannot keep exactly holds for this run, is not written, and the user hears of it.
    section.SetValues(false, f.Context().Proxy(), QString());
    section.edtproxypwd->setText(QStringLiteral("pa55😀"));
    ApplyNetValues(f.Context(), section);
    QCOMPARE(CurrentHttpProxy().password, QStringLiteral("pa55😀"));
    QCOMPARE(TProfileFile(f.CfgPath()).ReadString(QStringLiteral("config"), QStringLiteral("proxypwd"), {}), QString());
    QCOMPARE(f.presenter.Texts().size(), 1);
    QVERIFY(f.presenter.Texts().front().contains(QStringLiteral("无法完整保存")));
}

void TestProxyFlow::dialogRefusesAProxyItCannotUse_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no host") << ""
                             << "8080"
                             << ""
                             << "edtproxyhost";
    QTest::newRow("host with a user") << "u@127.0.0.1"
                                      << "8080"
                                      << ""
                                      << "edtproxyhost";
    QTest::newRow("no port") << "127.0.0.1"
                             << ""
                             << ""
                             << "edtproxyport";
    QTest::newRow("password without user") << "127.0.0.1"
                                           << "8080"
                                           << "pw"
                                           << "edtproxyuser";
}

void TestProxyFlow::dialogRefusesAProxyItCannotUse() {
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, password);
    QFETCH(QString, focus);
    TTestPresenter presenter;
    SetPresenter(&presenter);
    TSysInfo sys;
    Tfmpara dialog(sys, nullptr);
    dialog.show();
    dialog.paranet->rbproxyman->setChecked(true);
    dialog.paranet->edtproxyhost->setText(host);
    dialog.paranet->edtproxyport->setText(port);
    dialog.paranet->edtproxypwd->setText(password);
    dialog.Button1->click();
    QVERIFY(dialog.isVisible());
    QCOMPARE(presenter.TipTexts().size(), 1);
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
    // The system's proxy or none need no fields.
    dialog.paranet->rbproxysys->setChecked(true);
    dialog.Button1->click();
    QVERIFY(!dialog.isVisible());
    SetPresenter(nullptr);
}

QTEST_MAIN(TestProxyFlow)
#include "TestProxyFlow.moc"
