#include "extract/PointedCode.h"
#include "extract/structutil.h"

#include <QTest>

#include <limits>

class TestStructUtil final : public QObject {
    Q_OBJECT

private slots:
    void initialState();
    void getCodeBySms_data();
    void getCodeBySms();
    void pointedCode_data();
    void pointedCode();
    void scanDistances_data();
    void scanDistances();
    void keywordSplit_data();
    void keywordSplit();
    void getCodeTime_data();
    void getCodeTime();
    void hugeText();
    void hugeNoisyText();
};

namespace {
const QString kDefaultKeys = QStringLiteral("验证码,校检码,激活码");
}

void TestStructUtil::initialState() {
    const TSysInfo info;
    QVERIFY(info.SLKey.isEmpty());
    QCOMPARE(info.GetKey(), QString());
    QCOMPARE(info.GetCodeTime(), 0);
    QCOMPARE(info.AutoGetCode, false);
    QCOMPARE(info.CodeType, qint8(0));
    QCOMPARE(info.WinTop, false);
    QCOMPARE(info.GetCodeBySms(QStringLiteral("验证码123456")), QString());
}

void TestStructUtil::getCodeBySms_data() {
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<int>("codeType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString d = kDefaultKeys;
    QTest::newRow("worked example")
        << d << 0
        << QStringLiteral("【测试短信】336054（注册验证码），请在20分钟内\r\n完成注册。如非本人操作，请忽略。")
        << QStringLiteral("336054");
    QTest::newRow("code after, nothing before")
        << d << 0 << QStringLiteral("您的验证码为 123456，请勿泄露") << QStringLiteral("123456");
    QTest::newRow("keyword at the end") << d << 0 << QStringLiteral("123456是您的验证码") << QStringLiteral("123456");
    QTest::newRow("equal distance keeps after") << d << 0 << QStringLiteral("1234验证码5678") << QStringLiteral("5678");
    QTest::newRow("code before strictly nearer")
        << d << 0 << QStringLiteral("1234验证码：5678") << QStringLiteral("1234");
    QTest::newRow("both short, after wins") << d << 0 << QStringLiteral("12验证码345") << QStringLiteral("345");
    QTest::newRow("short code after only") << d << 0 << QStringLiteral("验证码：12") << QStringLiteral("12");
    QTest::newRow("short code before only") << d << 0 << QStringLiteral("12：验证码") << QStringLiteral("12");
    QTest::newRow("too long taken when alone")
        << d << 0 << QStringLiteral("验证码是123456789012，请在5分钟内输入1234") << QStringLiteral("123456789012");
    QTest::newRow("too long after, good before")
        << d << 0 << QStringLiteral("8888，验证码123456789") << QStringLiteral("8888");
    QTest::newRow("8 is still a good length")
        << d << 0 << QStringLiteral("验证码12345678") << QStringLiteral("12345678");
    QTest::newRow("letters are ordinary with type 0")
        << d << 0 << QStringLiteral("验证码：Ab12Cd，5分钟内有效") << QStringLiteral("12");
    QTest::newRow("letters count with type 1")
        << d << 1 << QStringLiteral("验证码：Ab12Cd，5分钟内有效") << QStringLiteral("Ab12Cd");
    QTest::newRow("any non-zero type allows letters")
        << d << -3 << QStringLiteral("验证码 xYz9") << QStringLiteral("xYz9");
    QTest::newRow("full-width digits, type 0") << d << 0 << QStringLiteral("验证码：１２３４５６") << QString();
    QTest::newRow("full-width digits, type 1") << d << 1 << QStringLiteral("验证码：１２３４５６") << QString();
    QTest::newRow("non-ASCII letters, type 1") << d << 1 << QStringLiteral("验证码：éü") << QString();
    QTest::newRow("sender bracket cut away") << d << 0 << QStringLiteral("[发送号码95588]验证码") << QString();
    QTest::newRow("sender bracket cut, code kept")
        << d << 0 << QStringLiteral("[发送号码10690123]您的验证码是 4821") << QStringLiteral("4821");
    QTest::newRow("plain bracket not cut") << d << 0 << QStringLiteral("[95588]验证码") << QStringLiteral("95588");
    QTest::newRow("sender marker without close searched whole")
        << d << 0 << QStringLiteral("[发送号码95588 验证码") << QStringLiteral("95588");
    QTest::newRow("keyword order decides")
        << QStringLiteral("激活码,验证码") << 0 << QStringLiteral("验证码1111，激活码2222") << QStringLiteral("2222");
    QTest::newRow("only first occurrence counts")
        << d << 0 << QStringLiteral("验证码已发送，验证码：8888") << QStringLiteral("8888");
    QTest::newRow("later keyword in list") << d << 0 << QStringLiteral("您的激活码：A1B2C3") << QStringLiteral("1");
    QTest::newRow("no keyword, a code word points at the code")
        << d << 0 << QStringLiteral("您的密码是 123456") << QStringLiteral("123456");
    QTest::newRow("no code near keyword") << d << 0 << QStringLiteral("验证码已失效") << QString();
    QTest::newRow("empty text") << d << 0 << QString() << QString();
    QTest::newRow("blank text") << d << 0 << QStringLiteral(" \t\r\n") << QString();
    QTest::newRow("empty keyword list") << QString() << 0 << QStringLiteral("验证码123456") << QString();
    QTest::newRow("only empty keywords") << QStringLiteral(",,") << 0 << QStringLiteral("验证码123456") << QString();
    QTest::newRow("empty entries skipped")
        << QStringLiteral("验证码,,校检码,") << 0 << QStringLiteral("校检码：5521") << QStringLiteral("5521");
    // "abcd" would come from a keyword matched without regard to case.
    QTest::newRow("keyword is case-sensitive")
        << QStringLiteral("code") << 1 << QStringLiteral("CODE abcd 1234") << QStringLiteral("1234");
    QTest::newRow("surrogate pair is ordinary") << d << 0 << QStringLiteral("验证码😀4321") << QStringLiteral("4321");

    // When the keywords find no code of four to eight characters, the code the SMS points at is taken.
    const QString r = QString::fromUtf16(RecommendedGetKey);
    QTest::newRow("keywords find only a time")
        << r << 0 << QStringLiteral("【蝦皮購物】輸入 123456 以登入您的帳號，15 分鐘有效。請不要將驗證碼分享給任何人")
        << QStringLiteral("123456");
    QTest::newRow("keywords find only a phone number")
        << d << 0 << QStringLiteral("5678是13812345678的验证码") << QStringLiteral("5678");
    QTest::newRow("keywords find nothing")
        << d << 0 << QStringLiteral("您的动态口令 2 分钟内有效：385027") << QStringLiteral("385027");
    QTest::newRow("a code of usual length from the keywords stays")
        << d << 0 << QStringLiteral("验证码 1688.00 元，请输入 302211") << QStringLiteral("1688");
    QTest::newRow("a short code stays when nothing is pointed at")
        << d << 0 << QStringLiteral("验证码 12 已过期") << QStringLiteral("12");
    QTest::newRow("the sender's number stays cut away")
        << d << 0 << QStringLiteral("短信[发送号码95588]您的口令已发送") << QString();

    // Odd texts give a sound result or none.
    QTest::newRow("quotes around the code")
        << r << 0 << QStringLiteral("验证码\"482019\"，请勿泄露") << QStringLiteral("482019");
    QTest::newRow("quotes only") << r << 0 << QStringLiteral("\"\"\"，\"") << QString();
    QTest::newRow("control characters") << r << 0
                                        << QStringLiteral("\x01口令\x02\x1f"
                                                          "482019\x7f")
                                        << QStringLiteral("482019");
    QTest::newRow("NUL inside") << r << 0 << QString(QStringLiteral("口令") + QChar(0) + QStringLiteral("482019"))
                                << QStringLiteral("482019");
    QTest::newRow("blanks and line breaks only") << r << 0 << QStringLiteral(" \u3000\r\n\t ") << QString();
    QTest::newRow("unpaired brackets") << r << 0 << QStringLiteral("】口令 4821【[") << QStringLiteral("4821");
}

void TestStructUtil::getCodeBySms() {
    QFETCH(QString, keywords);
    QFETCH(int, codeType);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    TSysInfo info;
    info.SetGetKey(keywords);
    info.CodeType = static_cast<qint8>(codeType);
    QCOMPARE(info.GetCodeBySms(text), expected);
    QCOMPARE(info.GetKey(), keywords);
}

void TestStructUtil::pointedCode_data() {
    QTest::addColumn<int>("codeType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the run beside the code word")
        << 0 << QStringLiteral("验证码已发送，请输入 482913 完成登录") << QStringLiteral("482913");
    QTest::newRow("equal distance, the run after the word")
        << 0 << QStringLiteral("1111 口令 2222") << QStringLiteral("2222");
    QTest::newRow("the nearest run wins")
        << 0 << QStringLiteral("口令 9930 与 4417 的口令不同") << QStringLiteral("9930");
    QTest::newRow("a short run is not a code") << 0 << QStringLiteral("口令 12") << QString();
    QTest::newRow("a long run is not a code") << 0 << QStringLiteral("口令 123456789") << QString();
    QTest::newRow("a run hides the runs behind it") << 0 << QStringLiteral("口令 12，4821") << QString();
    QTest::newRow("no code word: the only run")
        << 0 << QStringLiteral("482016（登录确认），请勿转发给他人。") << QStringLiteral("482016");
    QTest::newRow("no code word: two runs") << 0 << QStringLiteral("请于 4821 或 7733 输入") << QString();
    QTest::newRow("english code word") << 0 << QStringLiteral("Room 5521: your code is 7730") << QStringLiteral("7730");
    QTest::newRow("no code word in 号码") << 0 << QStringLiteral("请确认号码：2468，核对后回复 1357") << QString();

    // What is never taken.
    QTest::newRow("minutes") << 0 << QStringLiteral("口令在 1440 分钟后失效") << QString();
    QTest::newRow("days, unit glued") << 0 << QStringLiteral("口令 3650天有效") << QString();
    QTest::newRow("分享 is no unit") << 0 << QStringLiteral("口令 5521分享给好友") << QStringLiteral("5521");
    QTest::newRow("english minutes") << 0 << QStringLiteral("Code valid 1440 minutes") << QString();
    QTest::newRow("currency sign") << 0 << QStringLiteral("口令已发送，扣款 ¥2999") << QString();
    QTest::newRow("decimal amount") << 0 << QStringLiteral("口令对应 1688.50") << QString();
    QTest::newRow("date") << 0 << QStringLiteral("口令于 2024-05-01 过期") << QString();
    QTest::newRow("time") << 0 << QStringLiteral("口令于 1230:45 过期") << QString();
    QTest::newRow("hotline label") << 0 << QStringLiteral("口令问题请致电 95588") << QString();
    QTest::newRow("tail of a number") << 0 << QStringLiteral("尾号 4521 的口令已发送") << QString();
    QTest::newRow("english reference") << 0 << QStringLiteral("Your code: see Ref No. 88123456") << QString();
    QTest::newRow("mobile number is passed over")
        << 0 << QStringLiteral("4821 发往 13812345678 口令") << QStringLiteral("4821");
    QTest::newRow("masked number") << 0 << QStringLiteral("口令已发送至 ******8876") << QString();
    QTest::newRow("link") << 0 << QStringLiteral("口令详见 t.cn/82731") << QString();
    QTest::newRow("link, letters too") << 1 << QStringLiteral("口令详见 https://t.cn/A6x2Bq9") << QString();
    QTest::newRow("sender bracket first") << 0 << QStringLiteral("【6688商城】口令已发送") << QString();
    QTest::newRow("sender bracket last") << 0 << QStringLiteral("口令已发送 [5566]") << QString();
    QTest::newRow("square bracket first") << 0 << QStringLiteral("[7788]口令已发送") << QString();
    QTest::newRow("square bracket inside is no sender")
        << 0 << QStringLiteral("口令 [4455] 请勿外传") << QStringLiteral("4455");

    // Letters and digits.
    QTest::newRow("digits glued to letters") << 0 << QStringLiteral("提取码：xk2048ab") << QString();
    QTest::newRow("letter code") << 1 << QStringLiteral("提取码：xk2048ab") << QStringLiteral("xk2048ab");
    QTest::newRow("capitals alone") << 1 << QStringLiteral("口令：KXQZ，请勿外传") << QStringLiteral("KXQZ");
    QTest::newRow("number with unit") << 1 << QStringLiteral("Your code expires in 15mins") << QString();
    QTest::newRow("capitals in a sentence")
        << 1 << QStringLiteral("Your OTP for HSBC is 558201") << QStringLiteral("558201");
    QTest::newRow("capitalised word") << 1 << QStringLiteral("口令（Lucky）已更新：4471") << QStringLiteral("4471");
    QTest::newRow("code word in capitals") << 1 << QStringLiteral("验证码（CODE）：4471") << QStringLiteral("4471");
    QTest::newRow("digits only") << 0 << QStringLiteral("口令：KXQZ，请勿外传") << QString();
}

void TestStructUtil::pointedCode() {
    QFETCH(int, codeType);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(PointedCode(text, static_cast<qint8>(codeType)), expected);
}

void TestStructUtil::scanDistances_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("afterCode");
    QTest::addColumn<int>("afterSkipped");
    QTest::addColumn<QString>("beforeCode");
    QTest::addColumn<int>("beforeSkipped");

    QTest::newRow("empty") << QString() << QString() << 0 << QString() << 0;
    QTest::newRow("no code") << QStringLiteral("请勿泄露") << QString() << 4 << QString() << 4;
    QTest::newRow("code in the middle") << QStringLiteral("）请20分，在") << QStringLiteral("20") << 2
                                        << QStringLiteral("20") << 3;
    QTest::newRow("two runs") << QStringLiteral("ab12cd34ef") << QStringLiteral("12") << 2 << QStringLiteral("34") << 2;
    QTest::newRow("run to the edges") << QStringLiteral("5678") << QStringLiteral("5678") << 0 << QStringLiteral("5678")
                                      << 0;
}

void TestStructUtil::scanDistances() {
    QFETCH(QString, text);
    QFETCH(QString, afterCode);
    QFETCH(int, afterSkipped);
    QFETCH(QString, beforeCode);
    QFETCH(int, beforeSkipped);
    const TSysInfo::TCodeRun after = TSysInfo::ScanCodeAfter(text, 0);
    const TSysInfo::TCodeRun before = TSysInfo::ScanCodeBefore(text, 0);
    QCOMPARE(after.Code, afterCode);
    QCOMPARE(after.Skipped, qsizetype(afterSkipped));
    QCOMPARE(before.Code, beforeCode);
    QCOMPARE(before.Skipped, qsizetype(beforeSkipped));
}

void TestStructUtil::keywordSplit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keywords");

    const QStringList two = {QStringLiteral("验证码"), QStringLiteral("校检码")};
    QTest::newRow("default") << kDefaultKeys
                             << QStringList{QStringLiteral("验证码"), QStringLiteral("校检码"),
                                            QStringLiteral("激活码")};
    QTest::newRow("full-width comma") << QStringLiteral("验证码，校检码") << two;
    QTest::newRow("comma and blank") << QStringLiteral("验证码, 校检码") << two;
    QTest::newRow("blank splits") << QStringLiteral("验证码 校检码") << two;
    QTest::newRow("empty entries kept") << QStringLiteral("验证码,,校检码,")
                                        << QStringList{QStringLiteral("验证码"), QString(), QStringLiteral("校检码"),
                                                       QString()};
    QTest::newRow("quoted keyword keeps blank")
        << QStringLiteral("\"动态 密码\",验证码") << QStringList{QStringLiteral("动态 密码"), QStringLiteral("验证码")};
    QTest::newRow("duplicates kept") << QStringLiteral("验证码,验证码")
                                     << QStringList{QStringLiteral("验证码"), QStringLiteral("验证码")};
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("blanks only") << QStringLiteral("  \t ") << QStringList();
}

void TestStructUtil::keywordSplit() {
    QFETCH(QString, text);
    QFETCH(QStringList, keywords);
    TSysInfo info;
    info.SetGetKey(QStringLiteral("旧,关键字"));
    info.SetGetKey(text);
    QCOMPARE(info.SLKey, keywords);
    QCOMPARE(info.GetKey(), text);
}

void TestStructUtil::getCodeTime_data() {
    QTest::addColumn<int>("assigned");
    QTest::addColumn<int>("stored");

    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -5 << 1;
    QTest::newRow("most negative") << std::numeric_limits<int>::min() << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("default") << 3 << 3;
    QTest::newRow("no upper bound") << 150 << 150;
}

void TestStructUtil::getCodeTime() {
    QFETCH(int, assigned);
    QFETCH(int, stored);
    TSysInfo info;
    info.SetGetCodeTime(assigned);
    QCOMPARE(info.GetCodeTime(), stored);
}

void TestStructUtil::hugeText() {
    // A long text is searched whole: the code may stand far behind the keyword.
    TSysInfo info;
    info.SetGetKey(kDefaultKeys);
    const QString filler(2'000'000, u'字');
    QCOMPARE(info.GetCodeBySms(filler + QStringLiteral("验证码") + filler), QString());
    QCOMPARE(info.GetCodeBySms(filler + QStringLiteral("验证码") + filler + QStringLiteral("4321")),
             QStringLiteral("4321"));
}

void TestStructUtil::hugeNoisyText() {
    // A megabyte of code words, amounts and links: every verification word is looked at, the time stays linear.
    TSysInfo info;
    info.SetGetKey(QString::fromUtf16(RecommendedGetKey));
    QString text;
    while (text.size() < 1'000'000)
        text += QStringLiteral("码已发送，金额 3000 元，t.cn/8888 【6666】 ");
    QCOMPARE(info.GetCodeBySms(text + QStringLiteral("：482913")), QStringLiteral("482913"));
    QCOMPARE(info.GetCodeBySms(text), QString());
    QString digits;
    while (digits.size() < 1'000'000)
        digits += QStringLiteral("码1 ");
    QCOMPARE(info.GetCodeBySms(digits), QString());
}

QTEST_GUILESS_MAIN(TestStructUtil)
#include "TestStructUtil.moc"
