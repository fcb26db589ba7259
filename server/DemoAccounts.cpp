/*
 * Registration and recharge for the demo service, all working on the model's data through
 * WithData. Registration checks a JSON body first, then tests and inserts the account within one
 * call. Recharge likewise finds a payment, marks it as used and raises the balance in one call.
 * Registration answers in JSON, the two actions in plain text, and the setters at the end replace
 * the data these functions read.
 */
#include "DemoAccounts.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

const char* const JsonType = "application/json; charset=utf-8";
// The longest user name the service keeps, in characters.
constexpr size_t MaxUserChars = 20;

TDemoReply JsonReply(int status, const nlohmann::json& body) {
    return TDemoReply{status, body.dump(), JsonType};
}

TDemoReply Answer(const char* d) {
    return JsonReply(200, nlohmann::json{{"d", d}});
}

TDemoReply ServerError(const std::string& message) {
    return JsonReply(500, nlohmann::json{{"Message", message}, {"ExceptionType", "System.ArgumentException"}});
}

size_t Utf8Chars(const std::string& text) {
    size_t count = 0;
    for (const char c : text) {
        // Skips UTF-8 continuation bytes, whose top bits are 10, so characters are counted and not
        // bytes: a name of 20 Chinese characters takes 60 bytes and counts as 20.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

bool Blank(const std::string& text) {
    for (const char c : text) {
        // The cast matters where char is signed: bytes of non-ASCII characters would be negative
        // and pass for blanks. An empty text counts as blank.
        if (static_cast<unsigned char>(c) > 32) {
            return false;
        }
    }
    return true;
}

std::string PayeeLine(const TDemoPayee& payee) {
    return payee.hint.empty() ? payee.account : payee.account + " " + payee.hint;
}

// Rounds to thousandths so that binary remainders do not reach the printed balance: 0.1 + 0.2 is
// stored as 0.3, not as 0.30000000000000004.
double Money(double value) {
    return std::round(value * 1000.0) / 1000.0;
}

} // namespace

// The order matters: ActGetPayInfo takes the payees by position, Alipay first and Tenpay second.
std::vector<TDemoPayee> DemoPayees() {
    return {{"pay@orvane.example", "收款人：奥维网络 请在付款备注中填写用户名"},
            {"1800012345", "收款人：奥维网络 财付通账号"}};
}

std::map<std::string, TDemoPayment> DemoPayments() {
    const TDemoPayment payments[] = {
        {"20160101210010041100888800000005", 1, 5.0, {}}, {"20160101210010041100888800000020", 1, 20.0, {}},
        {"20160102210010041100888800000001", 1, 0.1, {}}, {"1000001201201601010000001001", 2, 10.0, {}},
        {"1000001201201601020000001050", 2, 50.0, {}},
    };
    std::map<std::string, TDemoPayment> known;
    for (const TDemoPayment& payment : payments) {
        known[payment.order] = payment;
    }
    return known;
}

TDemoReply PathUserRegiste(TDemoModel& model, const TDemoCall& call) {
    if (call.method != "POST") {
        return TDemoReply{405, "Method Not Allowed"};
    }
    // The false argument makes a syntax error come back as a discarded value instead of an
    // exception.
    const nlohmann::json body = nlohmann::json::parse(call.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        return ServerError("Invalid JSON primitive.");
    }
    static const char* const members[] = {"username", "pwd",   "safepwd", "qq",     "email",
                                          "usertype", "phone", "puid",    "regcode"};
    // Every member is checked before any is read, since get<std::string>() throws on another type.
    // The first one missing, in list order, is named in the error.
    for (const char* member : members) {
        const auto found = body.find(member);
        if (found == body.end() || !found->is_string()) {
            return ServerError(std::string("Invalid web service call, missing value for parameter: '") + member + "'.");
        }
    }
    TDemoAccount account;
    account.user = body["username"].get<std::string>();
    account.password = body["pwd"].get<std::string>();
    account.safePassword = body["safepwd"].get<std::string>();
    account.qq = body["qq"].get<std::string>();
    account.email = body["email"].get<std::string>();
    account.phone = body["phone"].get<std::string>();
    account.numberLimit = 10;
    const std::string regcode = body["regcode"].get<std::string>();

    // The checks run in a fixed order and the first failure answers: with a wrong registration
    // code the reply is "-3" even if the name is taken as well.
    return model.WithData([&](TDemoData& data) {
        if (regcode != data.regCode) {
            return Answer("-3");
        }
        // Names are kept exactly as sent, blanks around them included, so the login finds them as typed.
        if (Blank(account.user) || Utf8Chars(account.user) > MaxUserChars || account.password.empty() ||
            account.safePassword.empty()) {
            return Answer("0");
        }
        if (data.accounts.count(account.user) != 0) {
            return Answer("-2");
        }
        data.accounts[account.user] = account;
        return Answer("1");
    });
}

std::string ActGetPayInfo(TDemoModel& model, const TDemoCall&, const TDemoAccount&) {
    return model.WithData([](const TDemoData& data) -> std::string {
        // Both payees are needed, so a list of one also reads as closed.
        if (data.payees.size() < 2) {
            return "CLOSED";
        }
        return PayeeLine(data.payees[0]) + "|" + PayeeLine(data.payees[1]);
    });
}

std::string ActOnlinePay(TDemoModel& model, const TDemoCall& call, const TDemoAccount& account) {
    const std::string paytype = call.Param("paytype");
    // Letting only "1" and "2" through also means that std::stoi below cannot throw.
    if (paytype != "1" && paytype != "2") {
        return "parameter_error";
    }
    const std::string order = call.Param("order");
    if (Blank(order)) {
        return "请填写付款订单号";
    }
    return model.WithData([&](TDemoData& data) -> std::string {
        auto payment = data.payments.find(order);
        // An order known under the other way of paying gets the same answer as an unknown one.
        if (payment == data.payments.end() || payment->second.paytype != std::stoi(paytype)) {
            return "未找到该订单号的付款记录，请核对订单号与充值方式";
        }
        if (!payment->second.creditedTo.empty()) {
            return "该订单号已充值，请勿重复提交";
        }
        // The account parameter is only the caller's copy from the login check, so the stored
        // account is looked up for the change. This comes before the payment is marked, so a
        // missing account does not use up the order.
        auto credited = data.accounts.find(account.user);
        if (credited == data.accounts.end()) {
            return "login_error";
        }
        payment->second.creditedTo = account.user;
        credited->second.balance = Money(credited->second.balance + payment->second.amount);
        return "OK|充值" + FormatDemoNumber(payment->second.amount) + "元已到账|当前余额" +
               FormatDemoNumber(credited->second.balance) + "元";
    });
}

void SetDemoPayees(TDemoModel& model, std::vector<TDemoPayee> payees) {
    model.WithData([&](TDemoData& data) { data.payees = std::move(payees); });
}

void AddDemoPayment(TDemoModel& model, const TDemoPayment& payment) {
    // An order already present is replaced whole, its creditedTo included, so adding it again with
    // that field empty lets it be credited once more.
    model.WithData([&](TDemoData& data) { data.payments[payment.order] = payment; });
}

void SetDemoRegCode(TDemoModel& model, const std::string& code) {
    model.WithData([&](TDemoData& data) { data.regCode = code; });
}
