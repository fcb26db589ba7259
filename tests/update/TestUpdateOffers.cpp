/*
 * Checks when an update offer may be tried after earlier ones failed. UpdateBackOffMs gives the
 * wait for a number of failures, and TUpdateOffers applies it: MayTry refuses an offer that has
 * failed before, and holds back another one until the wait since the latest failure is over. The
 * clock reading is passed in, so no test has to sleep.
 */
#include "update/UpdateOffers.h"

#include <QTest>

#include <climits>

namespace {
constexpr qint64 Minute = 60 * 1000;
}

class TestUpdateOffers final : public QObject {
    Q_OBJECT

private slots:
    void backOff_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<qint64>("minutes");
        // The wait is 2 to the power of the failures, in minutes, capped at 60: 5 failures give
        // 32, while 6 would give 64 and get 60. No failure means no wait. With INT_MAX, doubling
        // once per failure would overflow.
        const struct {
            int failures;
            qint64 minutes;
        } rows[] = {{0, 0}, {1, 2}, {2, 4}, {3, 8}, {5, 32}, {6, 60}, {7, 60}, {INT_MAX, 60}};
        for (const auto& row : rows)
            QTest::addRow("%d failures", row.failures) << row.failures << row.minutes;
    }
    void backOff() {
        QFETCH(int, failures);
        QFETCH(qint64, minutes);
        QCOMPARE(UpdateBackOffMs(failures), minutes * Minute);
    }

    // Offers are "program`updater" addresses; each failure is at the minute given.
    void mayTry_data() {
        QTest::addColumn<QStringList>("failed");
        QTest::addColumn<QList<qint64>>("failedAt");
        QTest::addColumn<QString>("offer");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<bool>("tried");
        const QList<qint64> once{0};
        QTest::newRow("nothing failed yet") << QStringList{} << QList<qint64>{} << "a`" << qint64(0) << true;
        // A day is 1440 minutes, far past the longest wait, so the refusal comes from the offer
        // itself.
        QTest::newRow("the failed offer, a day later") << QStringList{"a`"} << once << "a`" << 24 * 60LL << false;
        QTest::newRow("another offer at once") << QStringList{"a`"} << once << "b`" << 1LL << false;
        QTest::newRow("another offer after 2 minutes") << QStringList{"a`"} << once << "b`" << 2LL << true;
        QTest::newRow("same program, another updater") << QStringList{"a`"} << once << "a`u" << 2LL << true;
        // The wait runs from the latest failure: 2 + 4 = 6, so minute 5 is too early and minute 6,
        // in the next row, is not.
        QTest::newRow("second failure: 4 minutes")
            << QStringList{"a`", "b`"} << QList<qint64>{0, 2} << "c`" << 5LL << false;
        QTest::newRow("second failure, 4 minutes on")
            << QStringList{"a`", "b`"} << QList<qint64>{0, 2} << "c`" << 6LL << true;
        QTest::newRow("an earlier failed offer again")
            << QStringList{"a`", "b`"} << QList<qint64>{0, 2} << "a`" << 24 * 60LL << false;
        // Each failure falls at the first minute allowed after the one before, ending at 302, and
        // 302 + 60 = 362.
        QTest::newRow("ten failures: an hour")
            << QStringList{"1`", "2`", "3`", "4`", "5`", "6`", "7`", "8`", "9`", "10`"}
            << QList<qint64>{0, 2, 6, 14, 30, 62, 122, 182, 242, 302} << "11`" << 361LL << false;
        QTest::newRow("ten failures, an hour on")
            << QStringList{"1`", "2`", "3`", "4`", "5`", "6`", "7`", "8`", "9`", "10`"}
            << QList<qint64>{0, 2, 6, 14, 30, 62, 122, 182, 242, 302} << "11`" << 362LL << true;
    }
    void mayTry() {
        QFETCH(QStringList, failed);
        QFETCH(QList<qint64>, failedAt);
        QFETCH(QString, offer);
        QFETCH(qint64, at);
        QFETCH(bool, tried);
        // A clock reading far from 0, as a monotonic clock gives.
        const qint64 start = 5'000'000'000LL;
        TUpdateOffers offers;
        // Replayed in order of time; "a`" splits into program "a" and an empty updater.
        for (qsizetype i = 0; i < failed.size(); ++i)
            offers.Failed(failed[i].section(u'`', 0, 0), failed[i].section(u'`', 1), 4, start + failedAt[i] * Minute);
        QCOMPARE(offers.MayTry(offer.section(u'`', 0, 0), offer.section(u'`', 1), start + at * Minute), tried);
    }
};

QTEST_GUILESS_MAIN(TestUpdateOffers)
#include "TestUpdateOffers.moc"
