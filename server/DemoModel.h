#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// One account of the service, as the server keeps it.
struct TDemoAccount {
    std::string user;
    std::string password;
    std::string token; // the token of the latest login; empty before the first one
    double balance = 0.0;
    double lockedAmount = 0.0; // the part of the balance that rented numbers hold back
    int numberLimit = 0;       // the most numbers the account may hold at once
    int points = 0;
    std::string discount = "10"; // tenths of the full price; "10" is no discount
    bool locked = false;
    // What registration records besides the name and the password.
    std::string safePassword;
    std::string qq;
    std::string email;
    std::string phone;
};

// A project of the catalogue: a web site or app whose verification SMS customers rent numbers for.
struct TDemoProject {
    int id = 0;
    std::string name;
    std::string url;       // the registration page, not always with a scheme
    double cost = 0;       // the full price of one number
    int type = 0;          // 0 receive SMS, 1 send SMS, 2 both
    int status = 0;        // 1 under review (no numbers are rented for it), 0 open
    std::string info;      // one line of description
    std::string receivers; // for the sending types: the numbers an SMS may go to, joined by ","
};

// Carrier codes as the client's carrier filter numbers them (0 means any).
enum TDemoCarrier { CarrierTelecom = 1, CarrierMobile = 2, CarrierUnicom = 3, CarrierVirtual = 4 };

// A number of the service's pool.
struct TDemoNumber {
    std::string mobile; // 11 digits; its prefix tells the carrier
    int carrier = 0;
    int province = 0; // region ids as the client's region filter sends them
    int city = 0;
    bool busy = false; // held by another customer of the service: never rented out, and busy when asked for
};

// An SMS on its way to a rented number.
struct TDemoSms {
    std::string text;
    std::int64_t dueMs = 0; // the model clock's time of arrival
    bool arrived = false;   // arrived and paid for
    bool fetched = false;   // handed to the customer by a poll
};

// The SMS a customer sends from a rented number.
struct TDemoSentSms {
    std::string receiver;
    std::string content;
    std::int64_t sentMs = 0;
    bool fails = false; // the carrier turns it down
    bool finished = false;
};

// One project's hold on one number for one account.
struct TDemoRental {
    std::string user;
    std::string mobile;
    int pid = 0;
    bool lock = false; // the number keeps receiving the project's SMS
    double price = 0;  // what one SMS costs this account (the project's cost after the discount)
    double held = 0;   // what this rental holds locked on the account right now
    std::int64_t rentedMs = 0;
    bool charged = false; // paid for at least once
    std::vector<TDemoSms> sms;
    std::optional<TDemoSentSms> sent;
};

// A payee account of the service, and the hint shown with it (may be empty).
struct TDemoPayee {
    std::string account;
    std::string hint;
};

// A payment a customer made to a payee outside the client, known by its order number.
struct TDemoPayment {
    std::string order;
    int paytype = 1; // 1 Alipay, 2 Tenpay
    double amount = 0;
    std::string creditedTo; // the account it went to; empty until an order report credits it
};

// The registration code this service accepts when nobody sets another one.
inline constexpr const char* DefaultDemoRegCode = "orv2026";
// The starting payees (Alipay, then Tenpay) and payments; DemoAccounts.cpp.
std::vector<TDemoPayee> DemoPayees();
std::map<std::string, TDemoPayment> DemoPayments();

// Everything the service knows.
struct TDemoData {
    std::map<std::string, TDemoAccount> accounts;                  // keyed by user name
    std::vector<TDemoProject> projects;                            // the catalogue, ascending ids
    std::map<std::string, std::vector<int>> favourites;            // user -> project ids, in the order they were added
    std::vector<TDemoNumber> numbers;                              // the pool
    std::vector<TDemoRental> rentals;                              // numbers held right now
    std::set<std::tuple<std::string, int, std::string>> blacklist; // (user, project id, mobile)
    std::map<std::string, std::vector<std::string>> scriptedSms;   // mobile -> the texts its rentals receive
    std::set<std::string> failingSends;                            // mobiles whose sent SMS the carrier turns down
    std::string regCode = DefaultDemoRegCode;                      // what a registration must carry
    std::vector<TDemoPayee> payees = DemoPayees();                 // Alipay, Tenpay; empty: none offered
    std::map<std::string, TDemoPayment> payments = DemoPayments(); // by order number
};

// Timings of the service. Tests set them to 0 or drive the model's clock; people get a few seconds.
struct TDemoTiming {
    int smsDelayMs = 5000;          // from renting to the first SMS
    int smsJitterMs = 7000;         // a random extra of up to this much on every SMS delay
    int secondSmsDelayMs = 20000;   // in lock mode, from the first SMS to the second
    int sendDelayMs = 6000;         // from submitting an SMS to its final state
    int rentalLifetimeMs = 1200000; // a number nobody releases goes back to the pool after this long
};

enum class TDemoLogin { Ok, WrongCredentials, Locked };
enum class TDemoAuth { Ok, WrongToken, Locked };

// What a request to rent numbers asks for.
struct TDemoRentRequest {
    int pid = 0;
    bool lock = false;
    int size = 1;
    std::string mobile;   // a particular number; empty: any that passes the filters
    int carrier = 0;      // 0 any, else a TDemoCarrier
    int province = 0;     // 0 any
    int city = 0;         // 0 any
    bool exclude = false; // numbers from outside the region instead of inside it
};

struct TDemoRentResult {
    enum TKind { Rented, UnknownProject, LimitReached, NoNumbers, UnknownNumber, BusyNumber, Refused };
    TKind kind = Rented;
    std::vector<std::string> mobiles; // Rented: at least one
    std::string message;              // Refused: why, in words for the customer
};

struct TDemoPollResult {
    enum TKind { NotHeld, Waiting, Arrived };
    TKind kind = NotHeld;
    std::string text; // Arrived: the SMS
};

enum class TDemoSendResult { Submitted, NotHeld, NotSendingProject, BadReceiver };
enum class TDemoSendState { None, Sending, Succeeded, Failed };

// The in-memory data behind the demo service. Every member function takes the model's own lock, so handlers
// on the server's threads and a test on its own thread can use it at the same time. Time only moves when the
// model reads its clock: SMS arrive, sent SMS finish and forgotten numbers expire whenever any operation
// below that needs the present runs (Advance() does only that).
class TDemoModel {
public:
    static constexpr const char* DemoUser = "demo";
    static constexpr const char* DemoPassword = "demo123";
    static constexpr const char* LockedUser = "frozen";
    static constexpr const char* LockedPassword = "frozen123";
    // Seconds from renting to the first SMS, for people who run the service; 0 is at once.
    static constexpr const char* SmsDelayVariable = "ORVANE_DEMO_SMS_DELAY";

    TDemoModel();
    TDemoModel(const TDemoModel&) = delete;
    TDemoModel& operator=(const TDemoModel&) = delete;

    // Back to the believable starting data: the accounts, the catalogue with the demo user's favourites and
    // the number pool; no rentals, no scripts. Timing and clock are settings and stay as they are.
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

    // ---- Settings -------------------------------------------------------------------------------------
    void SetTiming(const TDemoTiming& timing);
    TDemoTiming Timing() const;
    void SetSmsDelay(int ms); // shorthand: this delay, no jitter
    // Milliseconds of a monotonic clock; an empty function brings back the steady clock.
    void SetClock(std::function<std::int64_t()> clock);
    std::int64_t Now() const;

    // ---- Scripting ------------------------------------------------------------------------------------
    // Every later rental of mobile receives these texts instead of made-up ones: the first as its SMS, the
    // second as the second SMS of lock mode. An empty list brings back made-up texts.
    void ScriptSms(const std::string& mobile, std::vector<std::string> texts);
    // SMS sent from mobile end in failure (on) or go through (off).
    void ScriptSendFailure(const std::string& mobile, bool fails = true);

    // ---- The code tab's actions -----------------------------------------------------------------------
    // The user's favourite projects, in the order they were added.
    std::vector<TDemoProject> FavouriteProjects(const std::string& user) const;
    // Projects whose name holds key (ASCII letters in any case) or whose id is key, ascending ids.
    std::vector<TDemoProject> SearchProjects(const std::string& key) const;
    std::optional<TDemoProject> FindProject(int pid) const;

    TDemoRentResult Rent(const std::string& user, const TDemoRentRequest& request);
    // The oldest SMS of the user's rental that arrived and was not handed out yet.
    TDemoPollResult Poll(const std::string& user, int pid, const std::string& mobile);
    // An empty receiver means the project's first receiving number.
    TDemoSendResult SendSms(const std::string& user, int pid, const std::string& mobile, const std::string& receiver,
                            const std::string& content);
    TDemoSendState SendState(const std::string& user, int pid, const std::string& mobile);
    // Gives back every project's hold on mobile, or every number of the user when mobile is empty; returns how
    // many rentals ended. Locked money goes back to the balance's free part.
    int Release(const std::string& user, const std::string& mobile);
    // Puts each number on the user's blacklist for the project and ends the user's rental of it for that
    // project; returns how many numbers were not on the list before. Malformed numbers are ignored.
    int Blacklist(const std::string& user, int pid, const std::vector<std::string>& mobiles);

    // Lets the model's time catch up with its clock.
    void Advance();
    // Copies for tests and diagnostics; they do not advance time.
    std::vector<TDemoRental> Rentals(const std::string& user) const;
    std::optional<TDemoNumber> FindNumber(const std::string& mobile) const;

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
    void AdvanceLocked(std::int64_t now);
    std::int64_t DelayWithJitter(int delayMs, int jitterMs);
    // Schedules a rental's incoming SMS from its rent time.
    void ScheduleSms(TDemoRental& rental, const TDemoProject& project);
    void EndRental(std::vector<TDemoRental>::iterator rental);
    TDemoRental* FindRental(const std::string& user, int pid, const std::string& mobile);

    mutable std::recursive_mutex mutex_;
    TDemoData data_;
    TDemoTiming timing_;
    std::function<std::int64_t()> clock_;
    std::mt19937_64 random_;
};
