/*
 * Checks, with Qt Test, the route of the SMS extraction settings from TSysInfo to the values a
 * settings window shows and back, and the window's trial run on a pasted SMS. Each test starts
 * from a fresh Defaults() record, changes what its data row asks for and compares the outcome, so
 * no state passes between rows. The last test feeds one SMS both to ParsePollReply and to
 * RunSmsTest and demands the same result text.
 */
#include "extract/ParaSettings.h"
#include "extract/structutil.h"
#include "numbers/NumberReplies.h"

#include <QTest>

namespace {

const QString DefaultKeys = QStringLiteral("验证码,校检码,激活码");

// Returned by value, so a test may alter its copy freely. AutoGetCode starts true, which lets
// savedValues prove that a false was really written.
TSysInfo Defaults() {
    TSysInfo sys;
    sys.SetGetKey(DefaultKeys);
    sys.SetGetCodeTime(3);
    sys.AutoGetCode = true;
    sys.CodeType = 0;
    return sys;
}

} // namespace

// Qt Test pairs each slot with the one of the same name plus _data and runs the test once per row,
// so the two must be renamed together.
class TestParaSettings final : public QObject {
    Q_OBJECT

private slots:
    void shownValues_data();
    void shownValues();
    void savedValues_data();
    void savedValues();
    void intervalKeys_data();
    void intervalKeys();
    void titleAndMissingKeywords();
    void smsTest_data();
    void smsTest();
    void testWindowShowsWhatATaskShows_data();
    void testWindowShowsWhatATaskShows();
};

void TestParaSettings::shownValues_data() {
    QTest::addColumn<int>("codeTime");
    QTest::addColumn<int>("codeType");
    QTest::addColumn<QString>("edttime");
    QTest::addColumn<bool>("rbnz");
    QTest::newRow("defaults") << 3 << 0 << "3" << false;
    QTest::newRow("letters too") << 3 << 1 << "3" << true;
    // Pins the rule as "not 0" instead of "equal to 1"; -5 also fits the qint8 that the test casts
    // to.
    QTest::newRow("any other code type means letters") << 3 << -5 << "3" << true;
    QTest::newRow("top of the range") << 99 << 0 << "99" << false;
    // The display is capped: 150 stored gives "99" shown.
    QTest::newRow("above the range shows its top") << 150 << 0 << "99" << false;
}

void TestParaSettings::shownValues() {
    QFETCH(int, codeTime);
    QFETCH(int, codeType);
    QFETCH(QString, edttime);
    QFETCH(bool, rbnz);
    TSysInfo sys = Defaults();
    sys.SetGetCodeTime(codeTime);
    sys.CodeType = static_cast<qint8>(codeType);
    const TParaValues v = ParaValuesFrom(sys);
    QCOMPARE(v.edttime, edttime);
    QCOMPARE(v.rbnz, rbnz);
    QCOMPARE(v.chkcode, true);
    QCOMPARE(v.edtselkey, DefaultKeys);
}

void TestParaSettings::savedValues_data() {
    QTest::addColumn<QString>("edttime");
    QTest::addColumn<bool>("rbnz");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("codeTime");
    QTest::addColumn<int>("codeType");
    QTest::addColumn<QStringList>("keywords");
    QTest::newRow("typed values") << "7" << true << "激活码" << 7 << 1 << QStringList{"激活码"};
    // The lower bound is 1, and text without a usable number falls back to it too, as the next
    // rows show for "00", "" and "ab".
    QTest::newRow("0 saved as 1") << "0" << false << DefaultKeys << 1 << 0 << QStringList{"验证码", "校检码", "激活码"};
    QTest::newRow("00 saved as 1") << "00" << false << DefaultKeys << 1 << 0
                                   << QStringList{"验证码", "校检码", "激活码"};
    QTest::newRow("empty saved as 1") << "" << false << DefaultKeys << 1 << 0
                                      << QStringList{"验证码", "校检码", "激活码"};
    QTest::newRow("pasted letters saved as 1")
        << "ab" << false << DefaultKeys << 1 << 0 << QStringList{"验证码", "校检码", "激活码"};
    QTest::newRow("99") << "99" << false << DefaultKeys << 99 << 0 << QStringList{"验证码", "校检码", "激活码"};
    // The key text is stored untouched, yet it yields an empty keyword list.
    QTest::newRow("blanks kept as typed") << "3" << false << "   " << 3 << 0 << QStringList();
    // A full-width comma separates keywords as an ASCII one does, but GetKey() must still return
    // it as typed. The trial run in smsTest differs: there it comes back as an ASCII comma.
    QTest::newRow("full-width commas") << "3" << false << "验证码，激活码" << 3 << 0 << QStringList{"验证码", "激活码"};
}

void TestParaSettings::savedValues() {
    QFETCH(QString, edttime);
    QFETCH(bool, rbnz);
    QFETCH(QString, keys);
    QFETCH(int, codeTime);
    QFETCH(int, codeType);
    QFETCH(QStringList, keywords);
    TSysInfo sys = Defaults();
    // The braces fill the members in order, so the second value is the automatic extraction switch
    // and the third the letters choice.
    ApplyParaValues({edttime, false, rbnz, keys}, sys);
    QCOMPARE(sys.GetCodeTime(), codeTime);
    QCOMPARE(int(sys.CodeType), codeType);
    QCOMPARE(sys.AutoGetCode, false);
    QCOMPARE(sys.GetKey(), keys);
    QCOMPARE(sys.SLKey, keywords);
}

void TestParaSettings::intervalKeys_data() {
    QTest::addColumn<QChar>("c");
    QTest::addColumn<bool>("kept");
    QTest::newRow("0") << QChar(u'0') << true;
    QTest::newRow("9") << QChar(u'9') << true;
    // Backspace reaches the filter as character 8 and has to pass, or a typed digit could not be
    // deleted.
    QTest::newRow("Backspace") << QChar(8) << true;
    QTest::newRow("letter") << QChar(u'a') << false;
    QTest::newRow("minus") << QChar(u'-') << false;
    QTest::newRow("blank") << QChar(u' ') << false;
    // U+FF11 counts as a digit in Unicode, so a filter built on QChar::isDigit() would fail this
    // row; only ASCII digits may pass.
    QTest::newRow("full-width digit") << QChar(0xFF11) << false;
}

void TestParaSettings::intervalKeys() {
    QFETCH(QChar, c);
    QFETCH(bool, kept);
    QCOMPARE(IntervalCharAllowed(c), kept);
}

void TestParaSettings::titleAndMissingKeywords() {
    QCOMPARE(CodeTypeTitle(false), QStringLiteral("提取以下关键词附近的数字"));
    QCOMPARE(CodeTypeTitle(true), QStringLiteral("提取以下关键词附近的数字或字母"));
    QVERIFY(KeywordsMissing(QString()));
    QVERIFY(KeywordsMissing(QStringLiteral(" \t\r\n ")));
    QVERIFY(!KeywordsMissing(QStringLiteral(" 码 ")));
    // A full-width blank is no control character: it is a keyword, if a strange one.
    QVERIFY(!KeywordsMissing(QStringLiteral("\u3000")));
}

void TestParaSettings::smsTest_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("sms");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("liveKeys");
    QTest::newRow("sample") << DefaultKeys << 0 << SampleSmsText() << QStringLiteral("提取结果：336054") << DefaultKeys;
    // A letter code the keyword names is shown whole with digits only too, never the digits inside it.
    QTest::newRow("digits only") << "验证码" << 0 << "验证码：Ab12Cd" << QStringLiteral("提取结果：Ab12Cd") << "验证码";
    QTest::newRow("digits or letters") << "验证码" << 1 << "验证码：Ab12Cd" << QStringLiteral("提取结果：Ab12Cd")
                                       << "验证码";
    QTest::newRow("full-width commas") << "验证码，激活码" << 0 << "激活码2222" << QStringLiteral("提取结果：2222")
                                       << "验证码,激活码";
    QTest::newRow("nothing found") << "验证码" << 0 << "您好" << QStringLiteral("提取结果：") << "验证码";
    // Line ends are taken out, as a number task takes them out of its SMS: the code in front is then strictly nearer.
    QTest::newRow("CR LF taken out") << "码" << 0 << "5678\r\n码：：1234" << QStringLiteral("提取结果：5678") << "码";
    // Without the line end the text reads 5678码：：1234: 5678 touches the keyword, while 1234 stands
    // two colons away.
    QTest::newRow("LF taken out") << "码" << 0 << "5678\n码：：1234" << QStringLiteral("提取结果：5678") << "码";
}

void TestParaSettings::smsTest() {
    QFETCH(QString, keys);
    QFETCH(int, type);
    QFETCH(QString, sms);
    QFETCH(QString, shown);
    QFETCH(QString, liveKeys);
    TSysInfo sys = Defaults();
    // Starts from the opposite type, so the last comparison holds only if RunSmsTest stores the
    // chosen one in sys.
    sys.CodeType = type == 0 ? 1 : 0;
    // RunSmsTest rewrites this string in place, hence a variable apart from the fetched column.
    QString keyStr = keys;
    QCOMPARE(RunSmsTest(sys, keyStr, static_cast<quint8>(type), sms), shown);
    QCOMPARE(keyStr, liveKeys);
    QCOMPARE(sys.GetKey(), liveKeys);
    QCOMPARE(int(sys.CodeType), type);
}

// The test window and a number task read the same SMS with the same settings alike: the SMS as the service sends it
// (lines ending in LF, or CR LF as the window joins them) to a task, and pasted into the window.
void TestParaSettings::testWindowShowsWhatATaskShows_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("sms");
    // No length is passed, so the array must end in a zero unit.
    const QString recommended = QString::fromUtf16(RecommendedGetKey);
    const QStringList texts = {
        SampleSmsText(),
        QStringLiteral("【星河云盘】验证码：\nWq7Zk3（不区分大小写），10分钟内有效。"),
        QStringLiteral("5678\n码：：1234"),
        QStringLiteral("您的验证码为 318 604，\r\n请勿分享。"),
        QStringLiteral("Your code for booking 8812\nis 5521"),
        QStringLiteral("原验证码 550128 已失效，\n新验证码为 730266"),
        QStringLiteral("验证码：4829\n13"),
        QStringLiteral("Your code\n229104"),
        QStringLiteral("您的账号于\n2215 在新设备登录"),
        QStringLiteral("[发送号码10690123]\n您的验证码是 4821"),
    };
    // Ten texts, two types and two keyword lists make 40 rows.
    for (const QString& text : texts)
        for (int type : {0, 1}) {
            // The replacement works on a copy and keeps LF out of the row name; the SMS passed as
            // data keeps its line ends.
            QTest::addRow("%s, type %d", qPrintable(QString(text).replace(u'\n', u'|')), type)
                << recommended << type << text;
            QTest::addRow("%s, type %d, classic", qPrintable(QString(text).replace(u'\n', u'|')), type)
                << DefaultKeys << type << text;
        }
}

void TestParaSettings::testWindowShowsWhatATaskShows() {
    QFETCH(QString, keys);
    QFETCH(int, type);
    QFETCH(QString, sms);
    TSysInfo sys = Defaults();
    sys.SetGetKey(keys);
    sys.CodeType = static_cast<qint8>(type);
    // Must run before RunSmsTest, which writes keys and type into the same sys.
    const TPollReply task = ParsePollReply(QStringLiteral("OK|") + sms, false, false, sys);
    QVERIFY(task.bSms);
    QString keyStr = keys;
    // The window joins the lines of its memo with CR LF.
    QString pasted = sms;
    // Folding CR LF to LF first matters: expanding directly would turn an existing CR LF into CR
    // CR LF.
    pasted.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    // Tests agreement only: no expected code is given, so a mistake shared by both paths would
    // pass here.
    QCOMPARE(RunSmsTest(sys, keyStr, static_cast<quint8>(type), pasted), TestResultText(task.Code));
}

// Creates no application object, so the code under test must not need an event loop or widgets.
// The .moc include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestParaSettings)
#include "TestParaSettings.moc"
