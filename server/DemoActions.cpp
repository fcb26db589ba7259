/*
 * The request side of the demo service: it parses the query, finds the handler in a table and
 * turns the model's results into the reply texts of the API. AnswerApi drives it: it advances the
 * model, looks up the action, checks uid and token where the table asks for a login, and passes
 * the account on to the handler. Handlers check their parameters first and call the model only
 * with values that parsed. In their switches, the result that breaks out gets the reply after the
 * switch.
 */
#include "DemoActions.h"

#include "DemoAccounts.h"
#include "DemoPages.h"
#include "DemoProList.h"
#include "DemoRegions.h"

#include <charconv>
#include <cmath>

// Whole text as a decimal integer; false for anything else, the empty text included.
bool DemoParseInt(const std::string& text, int* value) {
    const char* end = text.data() + text.size();
    // from_chars accepts neither leading blanks nor a plus sign, and reports a number too large
    // for int as an error.
    const auto result = std::from_chars(text.data(), end, *value);
    // The whole text must be used up: "12x" stops at the x and fails, though *value is already 12.
    // Callers must not use the value after false.
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// An optional integer parameter within [low, high]; absent gives fallback.
bool DemoIntParam(const TDemoCall& call, const char* name, int low, int high, int fallback, int* value) {
    // Only an absent parameter gives the fallback. One sent empty, as in "size=", goes on to the
    // parser and is refused.
    if (!call.HasParam(name)) {
        *value = fallback;
        return true;
    }
    return DemoParseInt(call.Param(name), value) && *value >= low && *value <= high;
}

namespace {

const char* const LoginError = "login_error";
const char* const LockedError = "account_is_locked";
const char* const ParameterError = "parameter_error";
const char* const NotHeld = "not_hold"; // the number is not (or no longer) rented by the caller for the project

std::string ActLoginIn(TDemoModel& model, const TDemoCall& call, const TDemoAccount&) {
    const std::string user = call.Param("uid");
    const std::string password = call.Param("pwd");
    if (user.empty() || password.empty()) {
        return ParameterError;
    }
    std::string token;
    switch (model.Login(user, password, &token)) {
    case TDemoLogin::Ok:
        return "OK|" + token;
    case TDemoLogin::Locked:
        return LockedError;
    case TDemoLogin::WrongCredentials:
        break;
    }
    return LoginError;
}

// Six fields told apart only by position, so their order is part of the reply format. The two
// amounts go through FormatDemoNumber, so 5.0 is sent as "5".
std::string ActGetUserInfos(TDemoModel&, const TDemoCall&, const TDemoAccount& account) {
    return account.user + ";" + std::to_string(account.points) + ";" +
           FormatDemoNumber(account.balance) + ";" + std::to_string(account.numberLimit) + ";" +
           FormatDemoNumber(account.lockedAmount) + ";" + account.discount;
}

// A field of a project line: lines are split at line breaks and fields at the backquote, so neither may
// stand inside one.
std::string ProjectField(std::string text) {
    // Each character is replaced by one blank, so a CR LF pair inside a name turns into two.
    for (char& c : text) {
        if (c == '`' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return text;
}

// Eight fields; a receive-only project has no receiving numbers, so its line ends in a backquote.
std::string ProjectLine(const TDemoProject& project) {
    return std::to_string(project.id) + "`" + ProjectField(project.name) + "`" + ProjectField(project.url) + "`" +
           FormatDemoNumber(project.cost) + "`" + std::to_string(project.type) + "`" + std::to_string(project.status) +
           "`" + ProjectField(project.info) + "`" + ProjectField(project.receivers);
}

std::string ActGetFavPro(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account) {
    int type = 0;
    if (!DemoParseInt(call.Param("type"), &type) || (type != 0 && type != 1)) {
        return ParameterError;
    }
    const std::string key = call.Param("key");
    const std::vector<TDemoProject> projects =
        type == 1 && !key.empty() ? model.SearchProjects(key) : model.FavouriteProjects(account.user);
    // The count stands on the first line and each project follows after a line break, with none at
    // the end; an empty list gives just "0".
    std::string reply = std::to_string(projects.size());
    for (const TDemoProject& project : projects) {
        reply += "\r\n" + ProjectLine(project);
    }
    return reply;
}

std::string Message(const std::string& text) {
    return "message|" + text;
}

std::string ActGetInfo(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account) {
    TDemoRentRequest request;
    int lock = 0;
    int way = 0;
    // pid only has to be an integer here; whether the project exists is for the model to say. The
    // other numbers are optional, and a present one outside its range fails the whole request.
    if (!DemoParseInt(call.Param("pid"), &request.pid) || !DemoIntParam(call, "lock", 0, 1, 0, &lock) ||
        !DemoIntParam(call, "size", 1, 10, 1, &request.size) || !DemoIntParam(call, "cr", 0, 4, 0, &request.carrier) ||
        !DemoIntParam(call, "pr", 0, DemoProvinceCount, 0, &request.province) ||
        !DemoIntParam(call, "cy", 0, DemoCityCount, 0, &request.city) || !DemoIntParam(call, "way", 0, 1, 0, &way)) {
        return ParameterError;
    }
    // Province and city are compared only when both are given; a city of another province is a
    // parameter error, not an empty result.
    if (request.province != 0 && request.city != 0 && DemoProvinceOfCity(request.city) != request.province) {
        return ParameterError;
    }
    // lock and way are read as 0 or 1 so that DemoIntParam can check their range, and become flags
    // only here.
    request.lock = lock == 1;
    request.exclude = way == 1;
    request.mobile = call.Param("mobile");

    const TDemoRentResult result = model.Rent(account.user, request);
    switch (result.kind) {
    case TDemoRentResult::Rented: {
        std::string numbers;
        for (const std::string& mobile : result.mobiles) {
            // The separator goes in front of every number but the first: two numbers A and B give
            // "A;B|OK".
            numbers += (numbers.empty() ? "" : ";") + mobile;
        }
        return numbers + "|OK";
    }
    case TDemoRentResult::UnknownProject:
        return Message("项目不存在或已下架");
    case TDemoRentResult::LimitReached:
        return "max_count_disable";
    case TDemoRentResult::NoNumbers:
        return "no_data";
    case TDemoRentResult::UnknownNumber:
        return "mobile_notexists";
    case TDemoRentResult::BusyNumber:
        return "mobile_busy";
    case TDemoRentResult::Refused:
        break;
    }
    // A refusal carries its own text from the model, unlike the fixed replies above.
    return Message(result.message);
}

std::string ActGetVcodeAndHoldMobilenum(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account) {
    int pid = 0;
    const std::string mobile = call.Param("mobile");
    if (!DemoParseInt(call.Param("pid"), &pid) || mobile.empty()) {
        return ParameterError;
    }
    const TDemoPollResult result = model.Poll(account.user, pid, mobile);
    switch (result.kind) {
    case TDemoPollResult::NotHeld:
        return NotHeld;
    case TDemoPollResult::Waiting:
        // The same word that getinfo sends when no number is free; here it means that the number
        // is held and no message has come yet.
        return "no_data";
    case TDemoPollResult::Arrived:
        break;
    }
    return "OK|" + result.text;
}

std::string ActSendSms(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account) {
    int pid = 0;
    const std::string mobile = call.Param("mobile");
    const std::string content = call.Param("content");
    // The receiver is not checked here: an absent recv reaches the model as an empty text, and the
    // model decides whether it is valid.
    if (!DemoParseInt(call.Param("pid"), &pid) || mobile.empty() || content.empty()) {
        return ParameterError;
    }
    switch (model.SendSms(account.user, pid, mobile, call.Param("recv"), content)) {
    case TDemoSendResult::Submitted:
        return "OK";
    case TDemoSendResult::NotHeld:
        return NotHeld;
    case TDemoSendResult::NotSendingProject:
        return Message("该项目不支持发送短信");
    case TDemoSendResult::BadReceiver:
        break;
    }
    return Message("接收号码不正确");
}

std::string ActGetSmsStatus(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account) {
    int pid = 0;
    const std::string mobile = call.Param("mobile");
    if (!DemoParseInt(call.Param("pid"), &pid) || mobile.empty()) {
        return ParameterError;
    }
    switch (model.SendState(account.user, pid, mobile)) {
    case TDemoSendState::None:
        return "no_data";
    case TDemoSendState::Sending:
        return "sending";
    case TDemoSendState::Succeeded:
        return "succ";
    case TDemoSendState::Failed:
        break;
    }
    return "fail";
}

std::string ActReleaseMobile(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account) {
    // Tests presence and not content, since Param gives an empty text for an absent parameter too
    // and an empty number releases everything.
    if (!call.HasParam("mobile")) {
        return ParameterError;
    }
    // An empty number gives back all of the account's numbers; that always succeeds.
    const std::string mobile = call.Param("mobile");
    const int released = model.Release(account.user, mobile);
    // With a number given, a count of 0 means that nothing was released, which is reported as not
    // held.
    return mobile.empty() || released > 0 ? "OK" : NotHeld;
}

std::string ActAddIgnoreList(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account) {
    int pid = 0;
    // The order counts: the project is looked up only once pid has parsed.
    if (!DemoParseInt(call.Param("pid"), &pid) || !model.FindProject(pid) || !call.HasParam("mobiles")) {
        return ParameterError;
    }
    std::vector<std::string> mobiles;
    const std::string list = call.Param("mobiles");
    std::size_t start = 0;
    // The <= lets the piece after the last separator through. "a,b;c" gives a, b and c; "a," gives
    // a and an empty text, and an empty list gives one empty text. These go to the model as they
    // are.
    while (start <= list.size()) {
        std::size_t end = list.find_first_of(",;", start);
        if (end == std::string::npos) {
            end = list.size();
        }
        mobiles.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return std::to_string(model.Blacklist(account.user, pid, mobiles));
}

TDemoReply PathCheck(TDemoModel&, const TDemoCall&) {
    return TDemoReply{200, "OK\r\n"};
}

TDemoReply PathApi(TDemoModel& model, const TDemoCall& call) {
    // The HTTP status is 200 even for a failed action; the error is told only by the text.
    return TDemoReply{200, AnswerApi(model, call)};
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

std::string TDemoCall::Param(const std::string& name) const {
    auto found = params.find(name);
    // An absent parameter reads the same as an empty one; callers that must tell them apart ask
    // HasParam.
    return found == params.end() ? std::string() : found->second;
}

const std::map<std::string, TDemoAction>& DemoActions() {
    // Built on the first call and shared from then on, which is why AnswerApi may compare an
    // iterator from one call with end() from another. The flag in each entry says whether uid and
    // token are checked before the handler runs.
    static const std::map<std::string, TDemoAction> actions = {
        {"loginIn", {false, &ActLoginIn}},
        {"getUserInfos", {true, &ActGetUserInfos}},
        {"getfavpro", {true, &ActGetFavPro}},
        {"getinfo", {true, &ActGetInfo}},
        {"getVcodeAndHoldMobilenum", {true, &ActGetVcodeAndHoldMobilenum}},
        {"sendSms", {true, &ActSendSms}},
        {"getSmsStatus", {true, &ActGetSmsStatus}},
        {"ReleaseMobile", {true, &ActReleaseMobile}},
        {"addIgnoreList", {true, &ActAddIgnoreList}},
        {"getprolist", {true, &ActGetProList}},
        {"getfavlist", {true, &ActGetFavList}},
        {"setfav", {true, &ActSetFav}},
        {"getpayinfo", {true, &ActGetPayInfo}},
        {"onlinepay", {true, &ActOnlinePay}},
    };
    return actions;
}

const std::map<std::string, TDemoPathHandler>& DemoPaths() {
    // Keys have no leading slash and must match exactly, case included; the empty key is the home
    // page.
    static const std::map<std::string, TDemoPathHandler> paths = {
        {"check.txt", &PathCheck}, {"http.aspx", &PathApi},
        {"ref.aspx", &PageRef},    {"", &PageHome},
        {"Col.aspx", &PageColumn}, {"html.aspx", &PageHtml},
        {"htm.aspx", &PageHtm},    {"info/info.html", &PageInfo},
        {"API.doc", &PageApiDoc},  {"WebService.asmx/UserRegiste", &PathUserRegiste},
    };
    return paths;
}

std::string AnswerApi(TDemoModel& model, const TDemoCall& call) {
    // SMS that arrived since the last request are paid for before any figure is read.
    model.Advance();
    // A missing action looks up the empty name, which is not in the table, so it gets the same
    // reply as an unknown one.
    auto action = DemoActions().find(call.Param("action"));
    if (action == DemoActions().end()) {
        return ParameterError;
    }
    // Stays at its defaults for an action without a login; such a handler must not rely on it.
    TDemoAccount account;
    if (action->second.needsLogin) {
        const std::string user = call.Param("uid");
        const std::string token = call.Param("token");
        if (user.empty() || token.empty()) {
            return ParameterError;
        }
        switch (model.Authorise(user, token, &account)) {
        case TDemoAuth::Ok:
            break;
        case TDemoAuth::Locked:
            return LockedError;
        case TDemoAuth::WrongToken:
            return LoginError;
        }
    }
    return action->second.handler(model, call, account);
}

std::string DecodeDemoComponent(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // Two hex digits make one byte: "%E4" gives 14 * 16 + 4 = 228. Multi-byte characters
            // come together byte by byte. A percent sign without two hex digits after it, as in
            // "%zz" or a final "%4", is kept as it stands.
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += c;
        }
    }
    return decoded;
}

std::multimap<std::string, std::string> ParseDemoQuery(const std::string& target) {
    std::multimap<std::string, std::string> params;
    const size_t question = target.find('?');
    if (question == std::string::npos) {
        return params;
    }
    // The query is split before it is decoded, so an encoded "&" or "=" inside a value does not
    // cut it.
    const std::string query = target.substr(question + 1);
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(start, end - start);
        // Skips the empty pieces left by "&&", a trailing "&" or a bare "?".
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            if (eq == std::string::npos) {
                params.emplace(DecodeDemoComponent(pair), std::string());
            } else {
                // Cuts at the first "=" only, so "a=b=c" gives a the value "b=c".
                params.emplace(DecodeDemoComponent(pair.substr(0, eq)), DecodeDemoComponent(pair.substr(eq + 1)));
            }
        }
        start = end + 1;
    }
    return params;
}

std::string FormatDemoNumber(double value) {
    // Infinity and NaN have no decimal form that a client could read as a number.
    if (!std::isfinite(value)) {
        return "0";
    }
    if (value == 0.0) {
        value = 0.0; // no "-0"
    }
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same value, and
    // fixed rules out an exponent: 20.0 gives "20" and 0.1 gives "0.1". A value too long for the
    // buffer, such as 1e100 with its 101 digits, ends as "0".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        return "0";
    }
    return std::string(buffer, result.ptr);
}

