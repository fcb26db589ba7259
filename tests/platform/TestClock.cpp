#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QTest>

class TestClock final : public QObject {
    Q_OBJECT

private slots:
    void replacedAndRestored() {
        qint64 now = 1000;
        SetTickSource([&now] { return now; });
        QCOMPARE(TickCount(), 1000);
        now += 300000; // five minutes pass at once
        QCOMPARE(TickCount(), 301000);

        SetTickSource({});
        const qint64 a = TickCount();
        QTest::qSleep(20);
        const qint64 b = TickCount();
        QVERIFY(b - a >= 20);
        QVERIFY(b - a < 60000);
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "TestClock.moc"
