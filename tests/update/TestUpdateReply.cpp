/*
 * Runs four functions that take plain strings and numbers against tables of input and expected
 * result: splitting an update server's reply, building the address to ask, rounding a download's
 * progress, and choosing what to do with an offered update. Qt Test calls the slot ending in _data
 * first and then runs its partner once for each row. QFETCH finds a column by name and type, so a
 * column changed in one of the two slots has to be changed in the other.
 */
#include "update/AutoUpdate.h"
#include "update/DownIdHttp.h"
#include "update/UpdateReply.h"

#include <QTest>

class TestUpdateReply final : public QObject {
    Q_OBJECT

private slots:
    void parseReply_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("downUrl");
        QTest::addColumn<QString>("upUrl");
        const QString a = QStringLiteral("http://h.example/update.zip");
        const QString b = QStringLiteral("http://h.example/up.zip");
        // The reply is cut at the backquote: the first field gives DownUrl, the second UpUrl.
        QTest::newRow("two addresses") << a + u'`' + b << true << a << b;
        QTest::newRow("one address, no backquote") << a << false << QString() << QString();
        QTest::newRow("none`none") << "none`none" << true << QString() << QString();
        QTest::newRow("https first, http second")
            << "https://h.example/update.zip`" + b << true << QString() << b;
        QTest::newRow("http:// anywhere in the field") << "x-http://y`" + b << true << "x-http://y" << b;
        QTest::newRow("case of http:// matters") << "HTTP://h.example/a`" + b << true << QString() << b;
        QTest::newRow("empty") << "" << false << QString() << QString();
        QTest::newRow("blanks and controls only") << " \r\n\t\x01" << false << QString() << QString();
        QTest::newRow("backquote only gives two empty fields") << "`" << true << QString() << QString();
        QTest::newRow("empty first field") << "`" + b << true << QString() << b;
        QTest::newRow("trailing backquote") << a + u'`' << true << a << QString();
        QTest::newRow("line break after the reply") << a + u'`' + b + "\r\n" << true << a << b;
        QTest::newRow("third field ignored") << a + u'`' + b + "`http://h.example/c" << true << a << b;
        QTest::newRow("blank splits a field") << "http://h.example/a b`" + b << true << "http://h.example/a" << QString();
        QTest::newRow("quoted field") << "\"" + a + "\"`" + b << true << a << b;
        QTest::newRow("error page: blanks split it, no address") << "<html><body>Error 500</body></html>" << true << QString() << QString();
        QTest::newRow("garbage") << "%PDF-1.4\x7f\xc3\xbf<<>>" << false << QString() << QString();
        QTest::newRow("no http:// at all") << "ftp://h/a`h.example/b" << true << QString() << QString();
        // 1 << 20 is 1,048,576 characters, and the field has to come back uncut.
        const QString huge = QStringLiteral("http://h.example/") + QString(1 << 20, u'x');
        QTest::newRow("huge field") << huge + u'`' + b << true << huge << b;
    }
    void parseReply() {
        QFETCH(QString, reply);
        QFETCH(bool, offered);
        QFETCH(QString, downUrl);
        QFETCH(QString, upUrl);
        const auto info = ParseUpdateReply(reply);
        QCOMPARE(info.has_value(), offered);
        if (!info)
            return;
        QCOMPARE(info->DownUrl, downUrl);
        QCOMPARE(info->UpUrl, upUrl);
    }

    void checkUrl_data() {
        QTest::addColumn<QString>("updaterVersion");
        QTest::addColumn<QString>("url");
        // An empty updater version still leaves "u=" at the end of the address.
        QTest::newRow("no updater") << "" << "http://127.0.0.1:8/client.aspx?v=1.3&t=0&u=";
        QTest::newRow("updater without version") << "1.0.0.0" << "http://127.0.0.1:8/client.aspx?v=1.3&t=0&u=1.0.0.0";
        QTest::newRow("updater 2.0.0.1") << "2.0.0.1" << "http://127.0.0.1:8/client.aspx?v=1.3&t=0&u=2.0.0.1";
    }
    void checkUrl() {
        QFETCH(QString, updaterVersion);
        QFETCH(QString, url);
        const QString host = UpdateCheckHost(QStringLiteral("http://127.0.0.1:8/"), QStringLiteral("1.3"), QStringLiteral("0"));
        QCOMPARE(UpdateCheckUrl(host, updaterVersion), url);
    }

    void progressPercent_data() {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("percent");
        QTest::newRow("start") << qint64(0) << qint64(1000) << 0;
        QTest::newRow("done") << qint64(1000) << qint64(1000) << 100;
        QTest::newRow("below half rounds down") << qint64(1) << qint64(201) << 0;
        QTest::newRow("above half rounds up") << qint64(2) << qint64(199) << 1;
        // The exact value is 1 * 100 / 200 = 0.5, and a tie goes to the even neighbour, here 0. By
        // the same rule 1.5 and 2.5 both give 2, and 99.5 gives 100 with one byte still to come.
        QTest::newRow("half to even: 0.5 -> 0") << qint64(1) << qint64(200) << 0;
        QTest::newRow("half to even: 1.5 -> 2") << qint64(3) << qint64(200) << 2;
        QTest::newRow("half to even: 2.5 -> 2") << qint64(5) << qint64(200) << 2;
        QTest::newRow("half to even: 99.5 -> 100") << qint64(199) << qint64(200) << 100;
        QTest::newRow("more than announced") << qint64(5000) << qint64(1000) << 100;
        // A total of 0 gives 0 percent instead of a division by zero.
        QTest::newRow("size unknown") << qint64(5000) << qint64(0) << 0;
        // 200 / 256 is 78.125 percent. Received bytes times 100 would be 20,971,520,000, more than
        // 32 bits hold.
        QTest::newRow("large package") << qint64(200) * 1024 * 1024 << qint64(256) * 1024 * 1024 << 78;
    }
    void progressPercent() {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(int, percent);
        QCOMPARE(ProgressPercent(received, total), percent);
    }

    void decideUpdate_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("packageManaged");
        // The enum travels as its int value, so a failed comparison prints two numbers.
        QTest::addColumn<int>("decision");
        const QString key(64, u'a');
        QTest::newRow("key, own folder") << key << false << int(TUpdateDecision::Install);
        QTest::newRow("no key") << "" << false << int(TUpdateDecision::TellNoKey);
        QTest::newRow("unusable key") << "abc" << false << int(TUpdateDecision::TellNoKey);
        // Package management outweighs the key: the answer is the same with a usable key and with
        // none.
        QTest::newRow("package-managed with key") << key << true << int(TUpdateDecision::TellPackageManaged);
        QTest::newRow("package-managed without key") << "" << true << int(TUpdateDecision::TellPackageManaged);
    }
    void decideUpdate() {
        QFETCH(QString, key);
        QFETCH(bool, packageManaged);
        QFETCH(int, decision);
        QCOMPARE(int(DecideUpdate(key, packageManaged)), decision);
    }
};

QTEST_GUILESS_MAIN(TestUpdateReply)
#include "TestUpdateReply.moc"
