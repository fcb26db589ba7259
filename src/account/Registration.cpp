/*
 * Checks the registration form, builds the JSON request and turns the answer into a result code
 * with a message. RegisterBody takes the input as it is, so CheckRegInput has to pass first; its
 * bytes go into RegisterRequest, and the response to that goes into RegisterOutcome. Nothing is
 * sent from here and no state is shared. A failed transfer and an unreadable answer both end in
 * FromResult with -1.
 */
#include "account/Registration.h"

#include "core/NetProxy.h"
#include "platform/AnsiCodec.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <limits>

namespace {

const QString Failed = QStringLiteral("用户注册失败！");

std::string Utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// An optional sign and decimal digits only, within 32 bits.
bool ParseWholeInt(const std::string& text, int* value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Catches the empty text and a sign without digits.
    if (i == text.size())
        return false;
    long long n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        n = n * 10 + (text[i] - '0');
        // Tested after each digit, so n stays at most 2147483648 and the next multiplication
        // cannot overflow. That value is one above the largest int and is let through for the sake
        // of -2147483648; the test after the loop refuses it without the minus.
        if (n > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    n = negative ? -n : n;
    if (n > std::numeric_limits<int>::max() || n < std::numeric_limits<int>::min())
        return false;
    *value = static_cast<int>(n);
    return true;
}

// Empty once the characters with codes up to 32 are cut from both ends.
bool Blank(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() > 32)
            return false;
    }
    return true;
}

// 1 is success and -2 a name already taken. Other codes share the general failure text, but Result
// keeps the code itself.
TRegisterReply FromResult(int result) {
    TRegisterReply reply;
    reply.Result = result;
    reply.bSuccess = result == 1;
    if (result == 1)
        reply.Message = QStringLiteral("用户注册成功！");
    else if (result == -2)
        reply.Message = QStringLiteral("用户名已存在！");
    else
        reply.Message = Failed;
    return reply;
}

// Eleven digits starting with 1, as mobile numbers of the service's country are written.
bool MobileWellFormed(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^1[0-9]{10}$"));
    return form.match(text).hasMatch();
}

// Something, "@", and a domain of at least two dotted parts, with no blank anywhere.
bool EmailWellFormed(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    return form.match(text).hasMatch();
}

} // namespace

// Returns the message of the first rule that fails, or an empty string when all pass. Blank fields
// are tested before their format, so an empty mobile number is reported as missing and not as
// malformed.
QString CheckRegInput(const TRegInput& input) {
    if (Blank(input.user))
        return QStringLiteral("用户名不能为空！");
    // The name is kept in the settings file for the next login, in the system's code page.
    bool ansi = true;
    // Only the flag matters; the converted bytes are dropped.
    ToAnsi(input.user, &ansi);
    if (!ansi)
        return QStringLiteral("用户名含有无法保存的字符（如表情符号），请更换用户名！");
    // Passwords are tested for emptiness alone, so one made of blanks is accepted, and it is sent
    // untrimmed.
    if (input.pwd.isEmpty())
        return QStringLiteral("密码不能为空！");
    if (input.again != input.pwd)
        return QStringLiteral("两次输入的密码不一致！");
    if (input.safepwd.isEmpty())
        return QStringLiteral("安全密码不能为空！");
    if (input.safeagain != input.safepwd)
        return QStringLiteral("两次输入的安全密码不一致！");
    if (Blank(input.qq))
        return QStringLiteral("QQ号码不能为空！");
    if (Blank(input.mobile))
        return QStringLiteral("手机号码不能为空！");
    if (!MobileWellFormed(input.mobile))
        return QStringLiteral("手机号码格式不正确，请输入以1开头的11位数字！");
    if (Blank(input.email))
        return QStringLiteral("EMAIL不能为空！");
    if (!EmailWellFormed(input.email))
        return QStringLiteral("邮箱地址格式不正确，请输入如 name@example.com 的地址！");
    return {};
}

QByteArray RegisterBody(const TRegInput& input, const QString& regcode) {
    // ordered_json keeps the fields in the order they are added; the plain json type would sort
    // them by name.
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["username"] = Utf8(input.user);
    body["pwd"] = Utf8(input.pwd);
    body["safepwd"] = Utf8(input.safepwd);
    body["qq"] = Utf8(input.qq);
    body["email"] = Utf8(input.email);
    body["usertype"] = "0";
    body["phone"] = Utf8(input.mobile);
    body["puid"] = "0";
    body["regcode"] = Utf8(regcode);
    // toUtf8 already replaced any lone surrogate, so the replace handler is only a guard against a throw.
    const std::string text = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

THttpRequest RegisterRequest(const QString& baseUrl, const QByteArray& body, int stallTimeoutMs) {
    THttpRequest request;
    // baseUrl must end in "/", as the path is appended without a separator.
    request.url = baseUrl + QStringLiteral("WebService.asmx/UserRegiste");
    request.method = "POST";
    request.body = body;
    request.headers = {{"Content-Type", "application/json;charset=UTF-8"},
                       {"Accept", "application/json, text/javascript, */*"}};
    request.connectTimeoutMs = 5000;
    request.stallTimeoutMs = stallTimeoutMs;
    request.reuseConnection = false;
    return request;
}

TRegisterReply ParseRegisterReply(const QString& reply) {
    if (reply.isEmpty())
        return FromResult(-1);
    // With exceptions turned off, malformed JSON gives a discarded value, which the next test
    // catches.
    const nlohmann::json parsed = nlohmann::json::parse(Utf8(reply), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return FromResult(-1);
    const auto d = parsed.find("d");
    int result = -1;
    // The code is expected as a number inside a string: {"d":"1"} gives 1, while {"d":1} gives -1.
    // The tests stop at the first that holds, so a missing "d" is never dereferenced.
    if (d == parsed.end() || !d->is_string() || !ParseWholeInt(d->get<std::string>(), &result))
        return FromResult(-1);
    return FromResult(result);
}

TRegisterReply RegisterOutcome(const THttpResponse& response) {
    if (response.ok)
        return ParseRegisterReply(DecodeHttpText(response.body, response.contentType));
    TRegisterReply reply = FromResult(-1);
    // The proxy is asked first, because its refusal can carry an HTTP status of its own and would
    // otherwise be shown as an error of the server.
    if (const QString proxy = ProxyFaultText(response); !proxy.isEmpty())
        reply.Message += u'\n' + proxy;
    else if (response.status >= 400)
        reply.Message += QStringLiteral("\n服务器出错：HTTP %1").arg(response.status);
    else
        reply.Message +=
            QStringLiteral("\n网络错误：") + (response.error.isEmpty() ? QStringLiteral("未知") : response.error);
    return reply;
}
