/*
 * Checks how a verification code is found in the text of an SMS. TSysInfo holds the keywords and
 * the code type and searches around the keywords; PointedCode works without keywords and follows
 * code words, labels, units and brackets. GetCodeBySms brings both together: a code of usual
 * length beside a keyword wins, otherwise the code that the text points at is taken, and a short
 * one beside a keyword comes last. Keywords must be set before a search, as an empty list finds
 * nothing. The end of the file covers the keyword list, the stored time and very long texts.
 */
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
    void readingRules_data();
    void readingRules();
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
// The order matters, since keywords are tried from left to right and not by their place in the
// SMS.
const QString kDefaultKeys = QStringLiteral("验证码,校检码,激活码");
}

void TestStructUtil::initialState() {
    const TSysInfo info;
    QVERIFY(info.SLKey.isEmpty());
    QCOMPARE(info.GetKey(), QString());
    // A fresh object reports 0, a value the setter cannot store because it raises anything below 1
    // to 1.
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
    // Three characters lie between 336054 and the keyword, four between the keyword and 20. The
    // run in front is nearer and wins; 20 is also a number of minutes.
    QTest::newRow("worked example")
        << d << 0
        << QStringLiteral("【测试短信】336054（注册验证码），请在20分钟内\r\n完成注册。如非本人操作，请忽略。")
        << QStringLiteral("336054");
    QTest::newRow("code after, nothing before")
        << d << 0 << QStringLiteral("您的验证码为 123456，请勿泄露") << QStringLiteral("123456");
    QTest::newRow("keyword at the end") << d << 0 << QStringLiteral("123456是您的验证码") << QStringLiteral("123456");
    // Both runs touch the keyword, so the distance is 0 on either side and the one after it is
    // taken.
    QTest::newRow("equal distance keeps after") << d << 0 << QStringLiteral("1234验证码5678") << QStringLiteral("5678");
    // The colon puts 5678 one character away while 1234 touches the keyword. The run in front wins
    // only when it is strictly nearer, as here.
    QTest::newRow("code before strictly nearer")
        << d << 0 << QStringLiteral("1234验证码：5678") << QStringLiteral("1234");
    QTest::newRow("both short, after wins") << d << 0 << QStringLiteral("12验证码345") << QStringLiteral("345");
    QTest::newRow("short code after only") << d << 0 << QStringLiteral("验证码：12") << QStringLiteral("12");
    QTest::newRow("short code before only") << d << 0 << QStringLiteral("12：验证码") << QStringLiteral("12");
    // More than ten characters are never a code, and the run hides the runs behind it.
    QTest::newRow("too long is never taken")
        << d << 0 << QStringLiteral("验证码是123456789012，请在5分钟内输入1234") << QString();
    // Nine or ten characters named directly are a code of a usual length.
    QTest::newRow("nine named directly after, good before")
        << d << 0 << QStringLiteral("8888，验证码123456789") << QStringLiteral("123456789");
    // Here words stand between the keyword and the nine digits, so these are not named directly
    // and 8888 in front is used.
    QTest::newRow("nine not named directly, good before")
        << d << 0 << QStringLiteral("8888，验证码已发往 123456789") << QStringLiteral("8888");
    QTest::newRow("8 is still a good length")
        << d << 0 << QStringLiteral("验证码12345678") << QStringLiteral("12345678");
    // With digits only a letter code the keyword names is shown whole, never the digits inside it.
    QTest::newRow("letter code whole with type 0")
        << d << 0 << QStringLiteral("验证码：Ab12Cd，5分钟内有效") << QStringLiteral("Ab12Cd");
    QTest::newRow("letters count with type 1")
        << d << 1 << QStringLiteral("验证码：Ab12Cd，5分钟内有效") << QStringLiteral("Ab12Cd");
    // The type works as a switch: 0 means digits, and every other value tried here, negative ones
    // included, allows letters.
    QTest::newRow("any non-zero type allows letters")
        << d << -3 << QStringLiteral("验证码 xYz9") << QStringLiteral("xYz9");
    // Full-width digits are not code characters for either type; a match by Unicode digit class
    // would wrongly take them.
    QTest::newRow("full-width digits, type 0") << d << 0 << QStringLiteral("验证码：１２３４５６") << QString();
    QTest::newRow("full-width digits, type 1") << d << 1 << QStringLiteral("验证码：１２３４５６") << QString();
    QTest::newRow("non-ASCII letters, type 1") << d << 1 << QStringLiteral("验证码：éü") << QString();
    // The bracket with the sender's number is removed before the search, or 95588 would touch the
    // keyword and be taken as the code.
    QTest::newRow("sender bracket cut away") << d << 0 << QStringLiteral("[发送号码95588]验证码") << QString();
    QTest::newRow("sender bracket cut, code kept")
        << d << 0 << QStringLiteral("[发送号码10690123]您的验证码是 4821") << QStringLiteral("4821");
    // A bracket at the start of the text holds the sender, never the code.
    QTest::newRow("plain bracket not cut, still the sender") << d << 0 << QStringLiteral("[95588]验证码") << QString();
    // The same bracket as in the row before, but not at the start of the text, so its number may
    // be the code.
    QTest::newRow("plain bracket inside not cut")
        << d << 0 << QStringLiteral("请查收 [95588]验证码") << QStringLiteral("95588");
    // Without a closing bracket it is unclear where the sender ends, so nothing is cut and 95588
    // is found.
    QTest::newRow("sender marker without close searched whole")
        << d << 0 << QStringLiteral("[发送号码，95588 验证码") << QStringLiteral("95588");
    // 激活码 comes first in the list and is searched first, although 验证码 stands earlier in the text
    // with 1111 next to it.
    QTest::newRow("keyword order decides")
        << QStringLiteral("激活码,验证码") << 0 << QStringLiteral("验证码1111，激活码2222") << QStringLiteral("2222");
    // Counted from the first keyword, eight characters are skipped before 8888; the second keyword
    // is read as ordinary text on the way.
    QTest::newRow("only first occurrence counts")
        << d << 0 << QStringLiteral("验证码已发送，验证码：8888") << QStringLiteral("8888");
    QTest::newRow("later keyword in list")
        << d << 0 << QStringLiteral("您的激活码：A1B2C3") << QStringLiteral("A1B2C3");
    QTest::newRow("no keyword, a code word points at the code")
        << d << 0 << QStringLiteral("您的密码是 123456") << QStringLiteral("123456");
    QTest::newRow("no code near keyword") << d << 0 << QStringLiteral("验证码已失效") << QString();
    QTest::newRow("empty text") << d << 0 << QString() << QString();
    QTest::newRow("blank text") << d << 0 << QStringLiteral(" \t\r\n") << QString();
    // An empty list switches the whole search off, even for a text with an obvious code.
    QTest::newRow("empty keyword list") << QString() << 0 << QStringLiteral("验证码123456") << QString();
    QTest::newRow("only empty keywords") << QStringLiteral(",,") << 0 << QStringLiteral("验证码123456") << QString();
    // An empty keyword would match at the start of every text, so empty entries have to be passed
    // over in the search.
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
    // The run beside the keyword has eleven characters and is no code, and it hides 5678 from the
    // keyword search. The second way of searching steps over the phone number and reaches it.
    QTest::newRow("keywords find only a phone number")
        << d << 0 << QStringLiteral("5678是13812345678的验证码") << QStringLiteral("5678");
    QTest::newRow("keywords find nothing")
        << d << 0 << QStringLiteral("您的动态口令 2 分钟内有效：385027") << QStringLiteral("385027");
    QTest::newRow("an amount beside the keyword is passed over")
        << d << 0 << QStringLiteral("验证码 1688.00 元，请输入 302211") << QStringLiteral("302211");
    // 1688 beside the keyword already has a usual length, so the search ends there and 302211 is
    // not considered.
    QTest::newRow("a code of usual length from the keywords stays")
        << d << 0 << QStringLiteral("验证码 1688，另一口令 302211") << QStringLiteral("1688");
    // Two digits are less than a usual code, but the text points at nothing better, so the short
    // run is kept as a last resort.
    QTest::newRow("a short code stays when nothing is pointed at")
        << d << 0 << QStringLiteral("验证码 12，请查收") << QStringLiteral("12");
    // A short run is kept only when it can be a code; followed by a unit of time it is dropped.
    QTest::newRow("a time beside the keyword is no short code")
        << d << 0 << QStringLiteral("验证码 5 分钟内有效") << QString();
    QTest::newRow("an expired code alone is none") << d << 0 << QStringLiteral("验证码 4821 已过期") << QString();
    QTest::newRow("the sender's number stays cut away")
        << d << 0 << QStringLiteral("短信[发送号码95588]您的口令已发送") << QString();

    // Odd texts give a sound result or none.
    QTest::newRow("quotes around the code")
        << r << 0 << QStringLiteral("验证码\"482019\"，请勿泄露") << QStringLiteral("482019");
    QTest::newRow("quotes only") << r << 0 << QStringLiteral("\"\"\"，\"") << QString();
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, the digits of 482019 would become part of \x1f.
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
    // The search must leave the keyword text as it was set, including empty entries and trailing
    // commas.
    QCOMPARE(info.GetKey(), keywords);
}

void TestStructUtil::pointedCode_data() {
    QTest::addColumn<int>("codeType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("the run beside the code word")
        << 0 << QStringLiteral("验证码已发送，请输入 482913 完成登录") << QStringLiteral("482913");
    // One blank lies on either side of the code word, and as in the keyword search the later run
    // wins a tie.
    QTest::newRow("equal distance, the run after the word")
        << 0 << QStringLiteral("1111 口令 2222") << QStringLiteral("2222");
    // Each code word is measured on its own: 9930 is one character from the first, 4417 two from
    // the second, so 9930 is nearest.
    QTest::newRow("the nearest run wins")
        << 0 << QStringLiteral("口令 9930 与 4417 的口令不同") << QStringLiteral("9930");
    QTest::newRow("a short run is not a code") << 0 << QStringLiteral("口令 12") << QString();
    QTest::newRow("a long run is not a code") << 0 << QStringLiteral("口令 123456789012") << QString();
    QTest::newRow("nine named directly") << 0 << QStringLiteral("口令 123456789") << QStringLiteral("123456789");
    // The run next to the code word blocks the view even though it is too short, so 4821 behind it
    // is not offered.
    QTest::newRow("a run hides the runs behind it") << 0 << QStringLiteral("口令 12，4821") << QString();
    // Without a code word a run is taken only if it is the sole candidate. The next row has two,
    // and guessing between them is refused.
    QTest::newRow("no code word: the only run")
        << 0 << QStringLiteral("482016（登录确认），请勿转发给他人。") << QStringLiteral("482016");
    QTest::newRow("no code word: two runs") << 0 << QStringLiteral("请输入 4821 或 7733") << QString();
    // Four characters separate "code" from 7730 and seven separate it from 5521, so the room
    // number loses.
    QTest::newRow("english code word") << 0 << QStringLiteral("Room 5521: your code is 7730") << QStringLiteral("7730");
    // 号码 ends with the same character as 验证码 but must not count as a code word, or 2468 beside it
    // would be taken.
    QTest::newRow("no code word in 号码") << 0 << QStringLiteral("请确认号码：2468，核对后回复 1357") << QString();

    // What is never taken.
    QTest::newRow("minutes") << 0 << QStringLiteral("口令在 1440 分钟后失效") << QString();
    QTest::newRow("days, unit glued") << 0 << QStringLiteral("口令 3650天有效") << QString();
    // 分 is a unit of time by itself but not as the beginning of 分享, so the unit check has to look
    // at the character that follows.
    QTest::newRow("分享 is no unit") << 0 << QStringLiteral("口令 5521分享给好友") << QStringLiteral("5521");
    QTest::newRow("english minutes") << 0 << QStringLiteral("Code valid 1440 minutes") << QString();
    QTest::newRow("currency sign") << 0 << QStringLiteral("口令已发送，扣款 ¥2999") << QString();
    QTest::newRow("decimal amount") << 0 << QStringLiteral("口令对应 1688.50") << QString();
    QTest::newRow("date") << 0 << QStringLiteral("口令于 2024-05-01 过期") << QString();
    QTest::newRow("time") << 0 << QStringLiteral("口令于 1230:45 过期") << QString();
    QTest::newRow("hotline label") << 0 << QStringLiteral("口令问题请致电 95588") << QString();
    QTest::newRow("tail of a number") << 0 << QStringLiteral("尾号 4521 的口令已发送") << QString();
    QTest::newRow("english reference") << 0 << QStringLiteral("Your code: see Ref No. 88123456") << QString();
    // A mobile number does not hide what lies behind it, unlike the short run in "口令 12，4821". The
    // search goes on past it to 4821.
    QTest::newRow("mobile number is passed over")
        << 0 << QStringLiteral("4821 发往 13812345678 口令") << QStringLiteral("4821");
    QTest::newRow("masked number") << 0 << QStringLiteral("口令已发送至 ******8876") << QString();
    QTest::newRow("link") << 0 << QStringLiteral("口令详见 t.cn/82731") << QString();
    QTest::newRow("link, letters too") << 1 << QStringLiteral("口令详见 https://t.cn/A6x2Bq9") << QString();
    // A bracket at the very start or end names the sender, so its digits are skipped even with a
    // code word right beside it.
    QTest::newRow("sender bracket first") << 0 << QStringLiteral("【6688商城】口令已发送") << QString();
    QTest::newRow("sender bracket last") << 0 << QStringLiteral("口令已发送 [5566]") << QString();
    QTest::newRow("square bracket first") << 0 << QStringLiteral("[7788]口令已发送") << QString();
    // Square brackets inside the text are plain punctuation, and the number in them can be the
    // code.
    QTest::newRow("square bracket inside is no sender")
        << 0 << QStringLiteral("口令 [4455] 请勿外传") << QStringLiteral("4455");

    // Letters and digits.
    QTest::newRow("digits glued to letters, whole")
        << 0 << QStringLiteral("提取码：xk2048ab") << QStringLiteral("xk2048ab");
    QTest::newRow("letter code") << 1 << QStringLiteral("提取码：xk2048ab") << QStringLiteral("xk2048ab");
    QTest::newRow("capitals alone") << 1 << QStringLiteral("口令：KXQZ，请勿外传") << QStringLiteral("KXQZ");
    QTest::newRow("number with unit") << 1 << QStringLiteral("Your code expires in 15mins") << QString();
    // Capitals in running text are not taken for a code: HSBC stands nearer to OTP, but the number
    // behind "is" wins.
    QTest::newRow("capitals in a sentence")
        << 1 << QStringLiteral("Your OTP for HSBC is 558201") << QStringLiteral("558201");
    QTest::newRow("capitalised word") << 1 << QStringLiteral("口令（Lucky）已更新：4471") << QStringLiteral("4471");
    // CODE in capitals is itself a code word and must not be mistaken for the code it announces.
    QTest::newRow("code word in capitals") << 1 << QStringLiteral("验证码（CODE）：4471") << QStringLiteral("4471");
    QTest::newRow("capitals after colon, digits only")
        << 0 << QStringLiteral("口令：KXQZ，请勿外传") << QStringLiteral("KXQZ");
}

void TestStructUtil::pointedCode() {
    QFETCH(int, codeType);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(PointedCode(text, static_cast<qint8>(codeType)), expected);
}

// Each rule of the reading, with a row beside it where the rule does not apply; read with the defaults.
void TestStructUtil::readingRules_data() {
    QTest::addColumn<int>("codeType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Letter codes: shown whole where a code word names them, also with digits only; never the digits inside.
    QTest::newRow("letters: whole after colon")
        << 0 << QStringLiteral("校验码：Tz4Kp9（不区分大小写）") << QStringLiteral("Tz4Kp9");
    QTest::newRow("letters: whole after blank")
        << 0 << QStringLiteral("验证码 m7Qx2b，请勿泄露") << QStringLiteral("m7Qx2b");
    QTest::newRow("letters: english is") << 0 << QStringLiteral("Your login code is QW12ER.")
                                         << QStringLiteral("QW12ER");
    QTest::newRow("letters: before the code word")
        << 0 << QStringLiteral("Ab12Cd是您的验证码") << QStringLiteral("Ab12Cd");
    // Nothing names iPhone15 directly, so type 0 rejects it whole and does not fall back to the 15
    // at its end. The next row shows the same text with letters allowed.
    QTest::newRow("letters: not named, no fragment") << 0 << QStringLiteral("验证码已发送至 iPhone15") << QString();
    QTest::newRow("letters: not named, letters allowed")
        << 1 << QStringLiteral("验证码已发送至 iPhone15") << QStringLiteral("iPhone15");
    // Two characters are too few for a letter code when only digits are wanted; with letters
    // allowed, the next row keeps it as a short code.
    QTest::newRow("letters: short, digits only") << 0 << QStringLiteral("验证码：A3") << QString();
    QTest::newRow("letters: short, letters allowed") << 1 << QStringLiteral("验证码：A3") << QStringLiteral("A3");
    QTest::newRow("letters: number with unit") << 0 << QStringLiteral("验证码10mins内有效") << QString();
    QTest::newRow("letters: ordinal") << 1 << QStringLiteral("验证码：2nd") << QString();
    // XX in front of digits reads as the hidden part of an account number, so neither the whole
    // nor 4521 is used.
    QTest::newRow("letters: masked account") << 0 << QStringLiteral("验证码：XX4521") << QString();
    QTest::newRow("letters: capitals after colon")
        << 0 << QStringLiteral("验证码： HQZRTM") << QStringLiteral("HQZRTM");
    // Capitals without a digit could be an ordinary word. Only a colon in front makes them a code,
    // and the code type does not change that.
    QTest::newRow("letters: capitals without colon") << 0 << QStringLiteral("验证码 HQZRTM 已发送") << QString();
    QTest::newRow("letters: capitals without colon, letters allowed")
        << 1 << QStringLiteral("验证码 HQZRTM 已发送") << QString();
    QTest::newRow("letters: capital code word") << 1 << QStringLiteral("验证码：CODE") << QString();
    QTest::newRow("letters: plain word") << 1 << QStringLiteral("验证码：hello") << QString();
    QTest::newRow("letters: plain word before the code")
        << 1 << QStringLiteral("Your code is below: 482913") << QStringLiteral("482913");

    // Groups: joined when a code word points at them, never phones, dates, times, amounts or long numbers.
    QTest::newRow("groups: blank") << 0 << QStringLiteral("验证码 482 913") << QStringLiteral("482913");
    QTest::newRow("groups: hyphen") << 0 << QStringLiteral("code: 482-913") << QStringLiteral("482913");
    QTest::newRow("groups: single digits") << 0 << QStringLiteral("口令 4 8 2 9 1 3") << QStringLiteral("482913");
    QTest::newRow("groups: two of four") << 0 << QStringLiteral("口令 4821 9130") << QStringLiteral("48219130");
    QTest::newRow("groups: code word after")
        << 0 << QStringLiteral("48 29 13 是您的验证码") << QStringLiteral("482913");
    // Groups must be equally long to be joined. 4821 and 91 are not, so 4821 is read alone.
    QTest::newRow("groups: unequal") << 0 << QStringLiteral("验证码 4821 91") << QStringLiteral("4821");
    // Two blanks break the group. What remains beside the keyword is 482, a short run, kept
    // because nothing better is found.
    QTest::newRow("groups: two blanks") << 0 << QStringLiteral("验证码 482  913") << QStringLiteral("482");
    QTest::newRow("groups: mixed separators") << 0 << QStringLiteral("验证码 482-913 551") << QString();
    // Joined, this would have nine digits, which is too long for a grouped code, and no single
    // group may stand in for the whole.
    QTest::newRow("groups: too long") << 0 << QStringLiteral("验证码 482 913 551") << QString();
    QTest::newRow("groups: phone") << 0 << QStringLiteral("验证码请致电 400-820-8820") << QString();
    // The groups of 3, 4 and 4 digits add up to the eleven of a mobile number beginning with 1, so
    // they are a recipient and not a code.
    QTest::newRow("groups: mobile") << 0 << QStringLiteral("验证码已发送至 138 0013 8000") << QString();
    QTest::newRow("groups: date") << 0 << QStringLiteral("验证码 2026-12-15 前有效") << QString();
    QTest::newRow("groups: month and day") << 0 << QStringLiteral("验证码 12-15 前有效") << QString();
    QTest::newRow("groups: time") << 0 << QStringLiteral("验证码 10:30 前有效") << QString();
    QTest::newRow("groups: amount") << 0 << QStringLiteral("验证码 1,200.00 元") << QString();
    // The unit behind the last group applies to all of them; neither 4829 nor 48 is left as a
    // code.
    QTest::newRow("groups: minutes behind") << 0 << QStringLiteral("验证码 48 29 分钟") << QString();
    // Groups are joined only where a code word points at them. Apart, each has three digits, too
    // few for a code here.
    QTest::newRow("groups: no code word") << 0 << QStringLiteral("请输入 482 913") << QString();
    QTest::newRow("groups: capitals with hyphen") << 1 << QStringLiteral("激活码：AB3-K9Q") << QStringLiteral("AB3K9Q");
    QTest::newRow("groups: letters and digits with blank")
        << 1 << QStringLiteral("激活码：AB3 K9Q") << QStringLiteral("AB3K9Q");
    // Without digits, groups of capitals parted by a blank look like words. A hyphen, or digits
    // among the letters, is needed to join them.
    QTest::newRow("groups: capitals with blank") << 1 << QStringLiteral("激活码：ABC KQZ") << QString();

    // A label or a count between the code word and the code: the code is what "is"/"为"/"：" points at.
    QTest::newRow("label: is") << 0 << QStringLiteral("PIN for ticket 5521 is 8806") << QStringLiteral("8806");
    QTest::newRow("label: 为") << 0 << QStringLiteral("校验码对应流水 8812 为 552190") << QStringLiteral("552190");
    // The full stop ends the clause, so the "is" of the second sentence has no say over the code
    // in the first.
    QTest::newRow("label: not across a clause")
        << 0 << QStringLiteral("Your code 4821. Order 5521 is ready") << QStringLiteral("4821");
    // 4821 stands directly behind the keyword, so the 为 after it does not send the search further
    // on.
    QTest::newRow("label: named directly")
        << 0 << QStringLiteral("验证码 4821 为您本次登录所用") << QStringLiteral("4821");
    QTest::newRow("label: a/c") << 0 << QStringLiteral("Code sent for a/c 55667788") << QString();
    QTest::newRow("label: ending in") << 0 << QStringLiteral("PIN for the card ending in 4432: 8871")
                                      << QStringLiteral("8871");
    // The only number in the text, which would normally be enough, but it is the tail of a card
    // and so ruled out.
    QTest::newRow("label: ending in, no code word")
        << 0 << QStringLiteral("Card ending in 4432 was used today") << QString();
    QTest::newRow("label: number") << 0 << QStringLiteral("请确认号码：2468") << QString();

    // Card and account tails.
    QTest::newRow("tail: 尾号") << 0 << QStringLiteral("验证码已发送至尾号 6688 的手机") << QString();
    // 後四碼 ends in 碼 yet means the last digits of a card; read as a code word it would hand over
    // 5521.
    QTest::newRow("tail: 後四碼 is no code word") << 0 << QStringLiteral("卡號後四碼 5521") << QString();
    QTest::newRow("tail: 後四碼 points at nothing")
        << 0 << QStringLiteral("後四碼 5521 的卡片已綁定，參考 1234 及 5678") << QString();
    QTest::newRow("tail: 末四位") << 0 << QStringLiteral("末四位 6721 的卡，口令 482019") << QStringLiteral("482019");
    QTest::newRow("tail: ending") << 0 << QStringLiteral("Card ending 4432, code 771020") << QStringLiteral("771020");

    // Old and new.
    QTest::newRow("new: 新") << 0 << QStringLiteral("验证码 402918；新验证码 771203") << QStringLiteral("771203");
    QTest::newRow("new: english") << 0 << QStringLiteral("code 1199; new code 5521") << QStringLiteral("5521");
    // 重新 contains 新 but means "again", so it does not mark a new code and 4821 stays.
    QTest::newRow("new: 重新 is not new")
        << 0 << QStringLiteral("验证码 4821，未收到请重新获取验证码 5521") << QStringLiteral("4821");
    // The cancelled number is dropped, and the next one is taken although no code word stands in
    // front of it.
    QTest::newRow("old: invalidated, the next")
        << 0 << QStringLiteral("口令 402918 已作废，请以 771203 为准") << QStringLiteral("771203");
    QTest::newRow("old: invalidated alone") << 0 << QStringLiteral("口令 402918 已作废") << QString();
    QTest::newRow("old: marked old") << 0 << QStringLiteral("原口令 402918") << QString();
    QTest::newRow("old: english expired")
        << 0 << QStringLiteral("Code 1188 has expired. Use 6630.") << QStringLiteral("6630");
    // The code becomes void only after ten minutes, so it is still good now; "已作废" above means it
    // already is void.
    QTest::newRow("old: future void") << 0 << QStringLiteral("口令 402918，10分钟后作废") << QStringLiteral("402918");
    QTest::newRow("old: expires") << 0 << QStringLiteral("Your code 4821 expires in 10 minutes")
                                  << QStringLiteral("4821");

    // A time or event word in front of a number.
    QTest::newRow("time: 于") << 0 << QStringLiteral("您于 2215 登录了账户") << QString();
    QTest::newRow("time: at") << 0 << QStringLiteral("Signed in at 0312") << QString();
    QTest::newRow("time: on") << 0 << QStringLiteral("Paid on 1215") << QString();
    QTest::newRow("time: 今日") << 0 << QStringLiteral("预计今日 1800 前送达") << QString();
    // The same digits as a time of day, but no time word precedes them. The word in front decides,
    // not the value.
    QTest::newRow("time: no time word") << 0 << QStringLiteral("请输入 0315 登录") << QStringLiteral("0315");
    // The time word rules out the number even though a code word comes earlier in the same clause.
    QTest::newRow("time: after a code word") << 0 << QStringLiteral("验证码已于 0315 发送") << QString();

    // Nine or ten characters only where a code word names them directly; more never.
    QTest::newRow("ten: named directly") << 0 << QStringLiteral("code: 1234567890") << QStringLiteral("1234567890");
    QTest::newRow("ten: before the code word")
        << 0 << QStringLiteral("1234567890 is your code") << QStringLiteral("1234567890");
    // "sent to" stands between the code word and the digits, so these are not named directly and
    // ten characters are too many.
    QTest::newRow("ten: not named directly") << 0 << QStringLiteral("code sent to 1234567890") << QString();
    QTest::newRow("ten: no code word") << 0 << QStringLiteral("请输入 1234567890") << QString();
    // Eleven characters are refused even when named directly and not shaped like a mobile number.
    QTest::newRow("eleven: named directly") << 0 << QStringLiteral("code: 99345678901") << QString();

    // Brackets.
    QTest::newRow("brackets: code after 是") << 0 << QStringLiteral("验证码是【481203】") << QStringLiteral("481203");
    // The same bracket and digits as in the row above, but at the start of the text, where it
    // holds the sender.
    QTest::newRow("brackets: sender first") << 0 << QStringLiteral("【481203】验证码已发送") << QString();
    // This kind of bracket is also taken for a name inside the text, unless a word such as 是 leads
    // up to it.
    QTest::newRow("brackets: sender inside") << 0 << QStringLiteral("您正在【6688】登录，验证码已发送") << QString();

    // The examples of issue 26.
    QTest::newRow("issue 01") << 0 << QStringLiteral("验证码：KMXtr8（不区分大小写）") << QStringLiteral("KMXtr8");
    QTest::newRow("issue 02") << 0 << QStringLiteral("TeamViewer 验证码： QGFDAE") << QStringLiteral("QGFDAE");
    QTest::newRow("issue 03") << 0 << QStringLiteral("Your code is AB12CD") << QStringLiteral("AB12CD");
    QTest::newRow("issue 04") << 0 << QStringLiteral("您的验证码为 582 019") << QStringLiteral("582019");
    QTest::newRow("issue 05") << 0 << QStringLiteral("验证码 7 0 4 2 9 1") << QStringLiteral("704291");
    QTest::newRow("issue 06") << 0 << QStringLiteral("Your WhatsApp code: 318-604") << QStringLiteral("318604");
    QTest::newRow("issue 07") << 0 << QStringLiteral("Signal 驗證代碼是：628-104") << QStringLiteral("628104");
    // The phone number is written in groups too, but only the groups behind "is" are joined.
    QTest::newRow("issue 08") << 0 << QStringLiteral("+1-388-941-4444 your code is 640-917")
                              << QStringLiteral("640917");
    // The amount is closer to OTP than the code is; as with a ticket number, "is" passes over it.
    QTest::newRow("issue 09") << 0 << QStringLiteral("OTP for payment of 5000 to Amazon is 482913")
                              << QStringLiteral("482913");
    QTest::newRow("issue 10") << 0 << QStringLiteral("Your code for booking 8812 is 5521") << QStringLiteral("5521");
    QTest::newRow("issue 11") << 0 << QStringLiteral("Your OTP for A/c 12345678 is 482913") << QStringLiteral("482913");
    // Two rules meet: 5521 is the tail of a card, and 為 points at 4096.
    QTest::newRow("issue 12") << 0 << QStringLiteral("卡號後四碼5521…交易密碼為4096") << QStringLiteral("4096");
    QTest::newRow("issue 13") << 0 << QStringLiteral("原动态密码402918已作废，新动态密码771203")
                              << QStringLiteral("771203");
    QTest::newRow("issue 14") << 0 << QStringLiteral("Old code 1199 expired. New code: 5521") << QStringLiteral("5521");
    QTest::newRow("issue 15") << 0 << QStringLiteral("您的账户于 0315 登录") << QString();
    QTest::newRow("issue 16") << 0 << QStringLiteral("Twitter login code: 305927184") << QStringLiteral("305927184");
    QTest::newRow("issue 17") << 1 << QStringLiteral("验证码：KMXtr8（不区分大小写）") << QStringLiteral("KMXtr8");

    // Line breaks are read as a task reads them, taken out.
    QTest::newRow("lines: code on the next line")
        << 0 << QStringLiteral("验证码：\r\n482913") << QStringLiteral("482913");
    // The line feed is removed and not turned into a blank. As a blank it would leave the unequal
    // groups 4829 and 13, which are not joined.
    QTest::newRow("lines: digits across a line break")
        << 0 << QStringLiteral("验证码：4829\n13") << QStringLiteral("482913");
}

void TestStructUtil::readingRules() {
    QFETCH(int, codeType);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    TSysInfo info;
    // Reads with the recommended keywords, so these rows go through the keyword search and the
    // pointing rules together, not through PointedCode alone.
    info.SetGetKey(QString::fromUtf16(RecommendedGetKey));
    info.CodeType = static_cast<qint8>(codeType);
    QCOMPARE(info.GetCodeBySms(text), expected);
}

void TestStructUtil::scanDistances_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("afterCode");
    QTest::addColumn<int>("afterSkipped");
    QTest::addColumn<QString>("beforeCode");
    QTest::addColumn<int>("beforeSkipped");

    QTest::newRow("empty") << QString() << QString() << 0 << QString() << 0;
    // When no run is found, Skipped is the length of the whole text, 4 here, and Code is empty.
    QTest::newRow("no code") << QStringLiteral("请勿泄露") << QString() << 4 << QString() << 4;
    // From the front two characters come before 20, from the back three, so the two scans find the
    // same run at different distances.
    QTest::newRow("code in the middle") << QStringLiteral("）请20分，在") << QStringLiteral("20") << 2
                                        << QStringLiteral("20") << 3;
    // With 0 as the second argument letters are skipped like other characters, and each scan stops
    // at the first run of digits it meets from its side.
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
    // The table holds an int, which is converted so that both sides of the comparison have the
    // type of Skipped.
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
    // A comma followed by a blank is one separator; counted as two it would leave an empty entry
    // in between.
    QTest::newRow("comma and blank") << QStringLiteral("验证码, 校检码") << two;
    QTest::newRow("blank splits") << QStringLiteral("验证码 校检码") << two;
    // The list keeps empty entries, also the one after the last comma. Passing over them is left
    // to the search.
    QTest::newRow("empty entries kept") << QStringLiteral("验证码,,校检码,")
                                        << QStringList{QStringLiteral("验证码"), QString(), QStringLiteral("校检码"),
                                                       QString()};
    // Quotes protect the blank, which would otherwise split the keyword in two, and are themselves
    // removed.
    QTest::newRow("quoted keyword keeps blank")
        << QStringLiteral("\"动态 密码\",验证码") << QStringList{QStringLiteral("动态 密码"), QStringLiteral("验证码")};
    QTest::newRow("duplicates kept") << QStringLiteral("验证码,验证码")
                                     << QStringList{QStringLiteral("验证码"), QStringLiteral("验证码")};
    // An empty text gives a list with no entries, not a list with one empty entry.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("blanks only") << QStringLiteral("  \t ") << QStringList();
}

void TestStructUtil::keywordSplit() {
    QFETCH(QString, text);
    QFETCH(QStringList, keywords);
    TSysInfo info;
    // Sets other keywords first, so the test would notice if the second call added to the list
    // where it has to replace it.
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
    // The lowest int shows that the value is raised by comparing and not by arithmetic such as
    // negation, which would overflow here.
    QTest::newRow("most negative") << std::numeric_limits<int>::min() << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("default") << 3 << 3;
    // Only the lower end is limited; a large value is stored as given.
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
    // With this filler on both sides the search covers over four million characters, so a limit on
    // the distance or a copy for each step would show.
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
    // Each round adds code words, an amount, a link and a bracket. All these numbers have four
    // digits and would pass by length, so each has to be ruled out by what surrounds it.
    while (text.size() < 1'000'000)
        text += QStringLiteral("码已发送，金额 3000 元，t.cn/8888 【6666】 ");
    QCOMPARE(info.GetCodeBySms(text + QStringLiteral("：482913")), QStringLiteral("482913"));
    // The same text without the code at its end must give nothing, which proves that none of the
    // 3000, 8888 and 6666 slips through.
    QCOMPARE(info.GetCodeBySms(text), QString());
    QString digits;
    // About 333,334 code words, each with a single digit beside it. The digits are too short to be
    // codes and are parted by words, so they must not be joined as a group either.
    while (digits.size() < 1'000'000)
        digits += QStringLiteral("码1 ");
    QCOMPARE(info.GetCodeBySms(digits), QString());
}

// Runs with a QCoreApplication and without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestStructUtil)
#include "TestStructUtil.moc"
