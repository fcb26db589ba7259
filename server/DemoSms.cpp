/*
 * Composes text messages from a table of templates and makes the codes they carry. MakeDemoSms()
 * draws a template, then a code of the kind its letters flag asks for, and Fill() replaces the
 * placeholders, drawing random values for those other than project and code. All randomness comes
 * from the caller's generator; nothing is kept between calls.
 */
#include "DemoSms.h"

#include <vector>

namespace {

struct TWording {
    const char* text; // {n} project, {c} code, {s} sender, {t} tail of a number, {m} minutes, {h} hotline, {a} amount
    // Selects the kind of code MakeDemoSms() puts in. ComposeDemoSms() does not check a code
    // against it.
    bool letters;
};

// A template's position is the wording number callers pass, so inserting or removing one in the
// middle renumbers those after it.
const std::vector<TWording>& Wordings() {
    static const std::vector<TWording> wordings = {
        {"【{n}】验证码{c}，用于手机号注册，{m}分钟内有效。如非本人操作，请忽略本短信。", false},
        {"【{n}】您的验证码是：{c}，请在{m}分钟内完成验证，切勿泄露给他人。", false},
        {"{c}（{n}动态验证码），请在{m}分钟内填写，工作人员不会向您索取。", false},
        {"【{n}】{c}是您的登录验证码，有效期{m}分钟，如非本人操作请忽略。", false},
        {"[发送号码{s}]您正在注册{n}账号，验证码：{c}，客服电话{h}。", false},
        {"【{n}】尊敬的用户，您尾号{t}的账户正在登录，验证码{c}，请勿告知他人。", false},
        {"【{n}】激活码 {c} ，{m}分钟内有效，请勿转发。", false},
        {"【{n}】您的校验码为{c}，您正在进行手机绑定，请勿告诉他人。", false},
        {"【{n}】验证码：{c}（不区分大小写），{m}分钟内有效。", true},
        {"{n}提醒您：校验码{c}，本次操作将修改登录密码，请确认是本人操作。", false},
        {"【{n}】{c}（验证码），用于身份验证，请勿向任何人提供。", false},
        {"[发送号码{s}]【{n}】您的注册验证码为{c}，感谢您的支持！退订回T", false},
        {"【{n}】本次交易验证码{c}，交易金额{a}元，请核对后输入。", false},
        {"您的{n}激活码是{c}，请在App内输入完成激活。", true},
        {"【{n}】验证码 {c} ，请于{m}分钟内正确输入。如有疑问请致电{h}", false},
        {"{n}：您的手机验证码为{c}，验证码{m}分钟内有效。【{n}】", false},
        {"【{n}】验证码 {c} {m}分钟内有效，请勿泄露给他人。", false},
        {"【{n}】您的动态密码为 {c} ，{m}分钟内有效，请勿告知他人。", false},
        {"[{n}] Your verification code is {c}. It expires in {m} minutes.", true},
        {"【{n}】您的登录验证码为 {c} ，{m}分钟内有效（区分大小写）。", true},
    };
    return wordings;
}

std::string Digits(int count, std::mt19937_64& random) {
    std::string digits;
    for (int i = 0; i < count; ++i) {
        digits += static_cast<char>('0' + random() % 10);
    }
    return digits;
}

std::string Fill(const std::string& wording, const std::string& project, const std::string& code,
                 std::mt19937_64& random) {
    std::string text;
    for (std::size_t i = 0; i < wording.size(); ++i) {
        // A placeholder is exactly three bytes, and the bounds test keeps the look-ahead inside
        // the string. Copying byte by byte is fine for Chinese text, since no byte of a multi-byte
        // UTF-8 character equals "{".
        if (wording[i] != '{' || i + 2 >= wording.size() || wording[i + 2] != '}') {
            text += wording[i];
            continue;
        }
        switch (wording[i + 1]) {
        case 'n':
            text += project;
            break;
        case 'c':
            text += code;
            break;
        case 's':
            text += "10690" + Digits(8, random);
            break;
        case 't':
            text += Digits(4, random);
            break;
        case 'm':
            // From 2 to 30 minutes.
            text += std::to_string(static_cast<int>(2 + random() % 29));
            break;
        case 'h':
            text += "400-" + Digits(3, random) + "-" + Digits(4, random);
            break;
        case 'a':
            // From 10 to 999 plus two decimals, such as "57.08".
            text += std::to_string(static_cast<int>(10 + random() % 990)) + "." + Digits(2, random);
            break;
        default:
            // An unknown placeholder stays in the text as written.
            text += wording.substr(i, 3);
            break;
        }
        // Together with the loop's own step this passes all three bytes. Inserted text is not
        // scanned again, so a project name containing "{c}" stays as it is.
        i += 2;
    }
    return text;
}

} // namespace

int DemoSmsWordingCount() {
    return static_cast<int>(Wordings().size());
}

bool DemoSmsWordingHasLetters(int wording) {
    return wording >= 0 && wording < DemoSmsWordingCount() && Wordings()[static_cast<std::size_t>(wording)].letters;
}

std::string ComposeDemoSms(int wording, const std::string& project, const std::string& code, std::mt19937_64& random) {
    if (wording < 0 || wording >= DemoSmsWordingCount()) {
        // A number outside the table yields the bare code instead of a message.
        return code;
    }
    return Fill(Wordings()[static_cast<std::size_t>(wording)].text, project, code, random);
}

std::string MakeDemoCode(bool letters, std::mt19937_64& random) {
    if (!letters) {
        // Six digits come up four times in six, four and five digits once each.
        static const int lengths[] = {4, 5, 6, 6, 6, 6};
        return Digits(lengths[random() % 6], random);
    }
    // Without the letters and digits people mistake for each other.
    static const std::string alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz23456789";
    std::string code;
    bool digit = false;
    bool letter = false;
    // Six characters of one kind only are thrown away and drawn afresh: "ABCDEF" is rejected,
    // "ABC4EF" accepted. The code therefore has six characters with at least one digit and one
    // letter.
    while (code.size() < 6 || !digit || !letter) {
        if (code.size() == 6) {
            code.clear();
            digit = letter = false;
        }
        const char c = alphabet[random() % alphabet.size()];
        (c >= '0' && c <= '9' ? digit : letter) = true;
        code += c;
    }
    return code;
}

std::string MakeDemoSms(const std::string& project, std::mt19937_64& random) {
    // The wording is drawn before the code because it decides whether the code has letters.
    const int wording = static_cast<int>(random() % static_cast<std::uint64_t>(DemoSmsWordingCount()));
    return ComposeDemoSms(wording, project, MakeDemoCode(DemoSmsWordingHasLetters(wording), random), random);
}
