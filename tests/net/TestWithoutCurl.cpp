// The client on a machine without libcurl: every exchange fails as a network failure does, with the
// empty reply, and nothing hangs or crashes. A program of its own, because the library is opened once
// per process.
#include "core/GetHttp.h"
#include "platform/CurlLoader.h"
#include "platform/HttpClient.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

class TestWithoutCurl final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetCurlLibraryName("libcurl-not-installed.so.4"); }

    void directExchangeFails() {
        THttpRequest request;
        request.url = QStringLiteral("http://127.0.0.1:1/check.txt");
        const THttpResponse response = HttpPerform(request);
        QVERIFY(!response.ok);
        QVERIFY(!response.error.isEmpty());
        QCOMPARE(HttpGetText(request.url, 1000), QString());
    }

    void requestEndsWithEmptyReply() {
        auto* request = new TGetHttp(QStringLiteral("getUserInfos"), QStringLiteral("http://127.0.0.1:1/http.aspx?x"), 0,
                                     nullptr);
        QPointer<TGetHttp> watch(request);
        QString reply = QStringLiteral("unset");
        bool done = false;
        connect(request, &TGetHttp::Done, this, [&](TGetHttp* finished) {
            reply = finished->sRtn;
            done = true;
        });
        request->Start();
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        QCOMPARE(reply, QString());
        QTRY_VERIFY(watch.isNull());
        TGetHttp::AbandonAll();
        QVERIFY(TGetHttp::WaitAll(2000));
    }
};

QTEST_GUILESS_MAIN(TestWithoutCurl)
#include "TestWithoutCurl.moc"
