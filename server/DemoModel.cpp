#include "DemoModel.h"

#include <cstdint>

TDemoModel::TDemoModel() : random_(std::random_device{}()) {
    Reset();
}

void TDemoModel::Reset() {
    std::lock_guard lock(mutex_);
    data_ = TDemoData{};

    TDemoAccount demo;
    demo.user = DemoUser;
    demo.password = DemoPassword;
    demo.balance = 25.5;
    demo.lockedAmount = 1.2;
    demo.numberLimit = 20;
    demo.points = 120;
    demo.discount = "9.5";
    data_.accounts[demo.user] = demo;

    TDemoAccount frozen;
    frozen.user = LockedUser;
    frozen.password = LockedPassword;
    frozen.balance = 3.75;
    frozen.numberLimit = 5;
    frozen.points = 8;
    frozen.locked = true;
    data_.accounts[frozen.user] = frozen;
}

void TDemoModel::AddAccount(const TDemoAccount& account) {
    std::lock_guard lock(mutex_);
    data_.accounts[account.user] = account;
}

bool TDemoModel::RemoveAccount(const std::string& user) {
    std::lock_guard lock(mutex_);
    return data_.accounts.erase(user) > 0;
}

std::optional<TDemoAccount> TDemoModel::FindAccount(const std::string& user) const {
    std::lock_guard lock(mutex_);
    auto found = data_.accounts.find(user);
    if (found == data_.accounts.end()) {
        return std::nullopt;
    }
    return found->second;
}

TDemoLogin TDemoModel::Login(const std::string& user, const std::string& password, std::string* token) {
    std::lock_guard lock(mutex_);
    auto found = data_.accounts.find(user);
    // A wrong password never reveals whether the account is locked.
    if (found == data_.accounts.end() || found->second.password != password) {
        return TDemoLogin::WrongCredentials;
    }
    if (found->second.locked) {
        return TDemoLogin::Locked;
    }
    found->second.token = NewToken();
    if (token != nullptr) {
        *token = found->second.token;
    }
    return TDemoLogin::Ok;
}

TDemoAuth TDemoModel::Authorise(const std::string& user, const std::string& token, TDemoAccount* account) const {
    std::lock_guard lock(mutex_);
    auto found = data_.accounts.find(user);
    if (found == data_.accounts.end() || found->second.token.empty() || found->second.token != token) {
        return TDemoAuth::WrongToken;
    }
    if (found->second.locked) {
        return TDemoAuth::Locked;
    }
    if (account != nullptr) {
        *account = found->second;
    }
    return TDemoAuth::Ok;
}

std::string TDemoModel::NewToken() {
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 2; ++i) {
        std::uint64_t bits = random_();
        for (int j = 0; j < 16; ++j) {
            token += digits[bits & 0xF];
            bits >>= 4;
        }
    }
    return token;
}
