#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>

// One account of the service, as the server keeps it.
struct TDemoAccount {
    std::string user;
    std::string password;
    std::string token; // the token of the latest login; empty before the first one
    double balance = 0.0;
    double lockedAmount = 0.0;
    int numberLimit = 0; // the most numbers the account may hold at once
    int points = 0;
    std::string discount = "10"; // tenths of the full price; "10" is no discount
    bool locked = false;
};

// Everything the service knows. New kinds of data (projects, numbers, messages...) become new members here.
struct TDemoData {
    std::map<std::string, TDemoAccount> accounts; // keyed by user name
};

enum class TDemoLogin { Ok, WrongCredentials, Locked };
enum class TDemoAuth { Ok, WrongToken, Locked };

// The in-memory data behind the demo service. Every member function takes the model's own lock, so handlers
// on the server's threads and a test on its own thread can use it at the same time.
class TDemoModel {
public:
    static constexpr const char* DemoUser = "demo";
    static constexpr const char* DemoPassword = "demo123";
    static constexpr const char* LockedUser = "frozen";
    static constexpr const char* LockedPassword = "frozen123";

    TDemoModel();
    TDemoModel(const TDemoModel&) = delete;
    TDemoModel& operator=(const TDemoModel&) = delete;

    // Back to the believable starting data (the demo account and a locked one).
    void Reset();

    // Adds the account, or replaces the one with the same user name.
    void AddAccount(const TDemoAccount& account);
    bool RemoveAccount(const std::string& user);
    std::optional<TDemoAccount> FindAccount(const std::string& user) const;
    // Runs change on the stored account; false when there is no such account.
    template <class F> bool UpdateAccount(const std::string& user, F&& change) {
        std::lock_guard lock(mutex_);
        auto found = data_.accounts.find(user);
        if (found == data_.accounts.end()) {
            return false;
        }
        change(found->second);
        return true;
    }

    // Checks the password; on success hands out a fresh token that replaces the account's previous one.
    TDemoLogin Login(const std::string& user, const std::string& password, std::string* token);
    // Checks a request's user and token against the account's current token.
    TDemoAuth Authorise(const std::string& user, const std::string& token, TDemoAccount* account = nullptr) const;

    // Runs f on the whole data under the lock, for compound changes.
    template <class F> auto WithData(F&& f) {
        std::lock_guard lock(mutex_);
        return f(data_);
    }
    template <class F> auto WithData(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(static_cast<const TDemoData&>(data_));
    }

private:
    std::string NewToken();

    mutable std::recursive_mutex mutex_;
    TDemoData data_;
    std::mt19937_64 random_;
};
