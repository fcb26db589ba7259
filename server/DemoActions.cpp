#include "DemoActions.h"

#include "DemoPages.h"

#include <charconv>
#include <cmath>

namespace {

const char* const LoginError = "login_error";
const char* const LockedError = "account_is_locked";
const char* const ParameterError = "parameter_error";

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

std::string ActGetUserInfos(TDemoModel&, const TDemoCall&, const TDemoAccount& account) {
    return FormatDemoField(account.user, ';') + ";" + std::to_string(account.points) + ";" +
           FormatDemoNumber(account.balance) + ";" + std::to_string(account.numberLimit) + ";" +
           FormatDemoNumber(account.lockedAmount) + ";" + FormatDemoField(account.discount, ';');
}

TDemoReply PathCheck(TDemoModel&, const TDemoCall&) {
    return TDemoReply{200, "OK\r\n"};
}

TDemoReply PathApi(TDemoModel& model, const TDemoCall& call) {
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
    return found == params.end() ? std::string() : found->second;
}

const std::map<std::string, TDemoAction>& DemoActions() {
    static const std::map<std::string, TDemoAction> actions = {
        {"loginIn", {false, &ActLoginIn}},
        {"getUserInfos", {true, &ActGetUserInfos}},
    };
    return actions;
}

const std::map<std::string, TDemoPathHandler>& DemoPaths() {
    static const std::map<std::string, TDemoPathHandler> paths = {
        {"check.txt", &PathCheck}, {"http.aspx", &PathApi},  {"ref.aspx", &PageRef},        {"", &PageHome},
        {"Col.aspx", &PageColumn}, {"html.aspx", &PageHtml}, {"info/info.html", &PageInfo}, {"API.doc", &PageApiDoc},
    };
    return paths;
}

std::string AnswerApi(TDemoModel& model, const TDemoCall& call) {
    auto action = DemoActions().find(call.Param("action"));
    if (action == DemoActions().end()) {
        return ParameterError;
    }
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
    const std::string query = target.substr(question + 1);
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            if (eq == std::string::npos) {
                params.emplace(DecodeDemoComponent(pair), std::string());
            } else {
                params.emplace(DecodeDemoComponent(pair.substr(0, eq)), DecodeDemoComponent(pair.substr(eq + 1)));
            }
        }
        start = end + 1;
    }
    return params;
}

std::string FormatDemoNumber(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    if (value == 0.0) {
        value = 0.0; // no "-0"
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        return "0";
    }
    return std::string(buffer, result.ptr);
}

std::string FormatDemoField(const std::string& text, char delimiter) {
    bool needsQuotes = text.empty() ? false : text.front() == '"';
    for (const char c : text) {
        if (c == delimiter || static_cast<unsigned char>(c) <= 32) {
            needsQuotes = true;
        }
    }
    if (!needsQuotes) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}
