// The proxy as a user meets it: chosen in the settings dialog, kept in client.cfg with its password in the
// desktop's secret store, in force at once, and named in the message when it stands in the way.
#include "ClientFixture.h"
#include "ProxyServers.h"
#include "core/NetProxy.h"
#include "core/SettingsStore.h"
#include "extract/ParaNetSection.h"
#include "extract/frmpara.h"
#include "platform/ProfileFile.h"
#include "platform/SecretStore.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>

#include <map>

namespace {

// The desktop's secret store as a map; unavailable on request.
class TMemorySecrets final : public TSecretStore {
public:
    bool available = true;
    std::map<QString, QString> kept;
    bool Store(const QString& key, const QString&, const QString& secret) override {
        if (!available)
            return false;
        kept[key] = secret;
        return true;
    }
    std::optional<QString> Lookup(const QString& key) override {
        const auto found = kept.find(key);
        if (!available || found == kept.end())
            return std::nullopt;
        return found->second;
    }
    void Clear(const QString& key) override { kept.erase(key); }
};

} // namespace

class TestProxyFlow final : public QObject {
    Q_OBJECT

private slots:
    void init() {
        SetSecretStore(&secrets);
        secrets = TMemorySecrets();
    }
    void cleanup() {
        SetSecretStore(nullptr);
        SetHttpProxy(THttpProxy());
    }
    void loginThroughProxyAfterTheDialogFixesIt();
    void passwordNeverInTheFile();
    void dialogRefusesAProxyItCannotUse_data();
    void dialogRefusesAProxyItCannotUse();

private:
    TMemorySecrets secrets;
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

void TestProxyFlow::passwordNeverInTheFile() {
    TClientFixture f;
    f.Create();
    THttpProxy proxy;
    proxy.mode = TProxyMode::Manual;
    proxy.type = TProxyType::Socks5;
    proxy.host = QStringLiteral("proxy.example");
    proxy.port = 1080;
    proxy.user = QStringLiteral("bob");
    proxy.password = QStringLiteral("pa55-word");
    QVERIFY(f.Context().SetProxy(proxy).passwordKept);
    QFile file(f.CfgPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("proxyhost=proxy.example"));
    QVERIFY(text.contains("proxyuser=bob"));
    QVERIFY(!text.contains("pa55"));
    QCOMPARE(secrets.kept.size(), size_t(1));
    QCOMPARE(secrets.kept.begin()->second, QStringLiteral("pa55-word"));

    // The next start finds the password in the store.
    f.Destroy();
    f.Create();
    QCOMPARE(f.Context().Proxy(), proxy);
    QCOMPARE(CurrentHttpProxy(), proxy);

    // Another user: the old one's password leaves the store.
    proxy.user = QStringLiteral("carol");
    proxy.password = QStringLiteral("x");
    QVERIFY(f.Context().SetProxy(proxy).passwordKept);
    QCOMPARE(secrets.kept.size(), size_t(1));
    QCOMPARE(secrets.kept.begin()->first, ProxySecretKey(proxy));

    // Without a store the password still holds for this run, and the saver hears that it is not kept.
    secrets.available = false;
    proxy.password = QStringLiteral("y");
    QVERIFY(!f.Context().SetProxy(proxy).passwordKept);
    QCOMPARE(CurrentHttpProxy().password, QStringLiteral("y"));
}

void TestProxyFlow::dialogRefusesAProxyItCannotUse_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no host") << "" << "8080" << "" << "edtproxyhost";
    QTest::newRow("host with a user") << "u@127.0.0.1" << "8080" << "" << "edtproxyhost";
    QTest::newRow("no port") << "127.0.0.1" << "" << "" << "edtproxyport";
    QTest::newRow("password without user") << "127.0.0.1" << "8080" << "pw" << "edtproxyuser";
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
