/*
 * Simulates the state of a number rental service: accounts, projects, numbers, rentals and the SMS
 * that come and go on them. No timer runs; methods that act on rentals first call AdvanceLocked,
 * which brings expiries, arrivals, sends and charges up to the current time. Renting only holds
 * the price in lockedAmount, and the first arrived SMS or successful send turns the hold into a
 * charge. Public methods take mutex_ and call one another while holding it, so it has to be a
 * recursive mutex.
 */
#include "DemoModel.h"

#include "DemoActions.h"
#include "DemoCatalogue.h"
#include "DemoRegions.h"
#include "DemoSms.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Money is kept to the thousandth, the precision the account figures are shown with.
double Money(double value) {
    // Rounding after each sum keeps binary fractions from piling up, so that comparing an
    // available amount with a price gives the expected answer at the limit.
    return std::round(value * 1000.0) / 1000.0;
}

// The price one SMS of the project costs the account: its cost at the account's discount.
double PriceFor(const TDemoAccount& account, const TDemoProject& project) {
    // The discount is text in tenths of the full price: "9.5" means 95 percent, so a cost of 0.5
    // becomes 0.475. Empty text, trailing characters, zero, negatives, NaN and values above 10 all
    // fall back to the full cost.
    char* end = nullptr;
    const double tenths = std::strtod(account.discount.c_str(), &end);
    if (end == account.discount.c_str() || *end != '\0' || !(tenths > 0.0) || tenths > 10.0) {
        return Money(project.cost);
    }
    return Money(project.cost * tenths / 10.0);
}

// Changes ASCII letters only. The bytes of Chinese characters in UTF-8 lie outside A to Z and pass
// through unchanged, so names stay valid text.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::vector<std::string> SplitReceivers(const std::string& receivers) {
    std::vector<std::string> list;
    std::size_t start = 0;
    // The comparison includes the end, so a trailing comma leads to one more round with an empty
    // piece, which is skipped like other empty pieces. "a,,b," gives "a" and "b".
    while (start <= receivers.size()) {
        std::size_t end = receivers.find(',', start);
        if (end == std::string::npos) {
            end = receivers.size();
        }
        if (end > start) {
            list.push_back(receivers.substr(start, end - start));
        }
        start = end + 1;
    }
    return list;
}

// Empty text is not a number here, since all_of alone would accept it.
bool IsDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// The delay for incoming SMS can be set from the environment in whole seconds from 0 to 3600;
// other text leaves the defaults alone. At most 3600000 ms results, which fits an int.
TDemoModel::TDemoModel() : random_(std::random_device{}()) {
    if (const char* seconds = std::getenv(SmsDelayVariable)) {
        char* end = nullptr;
        const long value = std::strtol(seconds, &end, 10);
        if (end != seconds && *end == '\0' && value >= 0 && value <= 3600) {
            timing_.smsDelayMs = static_cast<int>(value * 1000);
            // Without this the given delay would only be a lower bound.
            timing_.smsJitterMs = 0;
        }
    }
    Reset();
}

// Replaces the data but keeps timing_, clock_ and the random generator, so settings made by a test
// survive a reset. Scripted texts, rentals, blacklists and login tokens are lost.
void TDemoModel::Reset() {
    std::lock_guard lock(mutex_);
    data_ = TDemoData{};

    TDemoAccount demo;
    demo.user = DemoUser;
    demo.password = DemoPassword;
    demo.balance = 25.5;
    // Held from the start with no rental behind it, so 24.3 of the 25.5 is available.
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

    data_.projects = MakeDemoCatalogue();
    data_.favourites[demo.user] = DemoFavouriteIds();
    data_.numbers = MakeDemoNumberPool();
}

// An account with the same user name is replaced whole, its token and amounts included.
void TDemoModel::AddAccount(const TDemoAccount& account) {
    std::lock_guard lock(mutex_);
    data_.accounts[account.user] = account;
}

// Rentals of the account stay in the list. AdvanceLocked no longer delivers or charges for them,
// but still drops them when their time is up.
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
    // Each login replaces the token, so an account has one valid session and the previous token
    // stops working.
    found->second.token = NewToken();
    if (token != nullptr) {
        *token = found->second.token;
    }
    return TDemoLogin::Ok;
}

TDemoAuth TDemoModel::Authorise(const std::string& user, const std::string& token, TDemoAccount* account) const {
    std::lock_guard lock(mutex_);
    auto found = data_.accounts.find(user);
    // An account that has not logged in has an empty token. Without the check for it, a request
    // with an empty token would match.
    if (found == data_.accounts.end() || found->second.token.empty() || found->second.token != token) {
        return TDemoAuth::WrongToken;
    }
    // Reached when an account with a token is locked; the caller learns of the lock only after
    // showing the right token.
    if (found->second.locked) {
        return TDemoAuth::Locked;
    }
    if (account != nullptr) {
        *account = found->second;
    }
    return TDemoAuth::Ok;
}

// Two draws of sixteen hex digits each, lowest four bits first, make 32 characters. The caller
// must hold mutex_, as random_ is shared with the jitter, the SMS texts and the draw of numbers.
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

// ---- Settings and scripting ------------------------------------------------------------------------------

void TDemoModel::SetTiming(const TDemoTiming& timing) {
    std::lock_guard lock(mutex_);
    timing_ = timing;
}

TDemoTiming TDemoModel::Timing() const {
    std::lock_guard lock(mutex_);
    return timing_;
}

void TDemoModel::SetSmsDelay(int ms) {
    std::lock_guard lock(mutex_);
    timing_.smsDelayMs = std::max(0, ms);
    // The jitter is shared, so this also makes the gap before a second SMS exact.
    timing_.smsJitterMs = 0;
}

// An empty function brings back the steady clock. Stored times are compared with whatever clock is
// set, so switch before renting; both count milliseconds.
void TDemoModel::SetClock(std::function<std::int64_t()> clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

// The steady clock does not jump when the system time is changed, but its values are only good for
// differences. A custom clock runs with mutex_ held.
std::int64_t TDemoModel::Now() const {
    std::lock_guard lock(mutex_);
    if (clock_) {
        return clock_();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The texts are copied at each later rental of the number, not used up, and stay until replaced.
// An empty list returns the number to generated texts.
void TDemoModel::ScriptSms(const std::string& mobile, std::vector<std::string> texts) {
    std::lock_guard lock(mutex_);
    if (texts.empty()) {
        data_.scriptedSms.erase(mobile);
    } else {
        data_.scriptedSms[mobile] = std::move(texts);
    }
}

// SendSms reads this at the moment of sending, so a change does not alter an SMS already
// submitted.
void TDemoModel::ScriptSendFailure(const std::string& mobile, bool fails) {
    std::lock_guard lock(mutex_);
    if (fails) {
        data_.failingSends.insert(mobile);
    } else {
        data_.failingSends.erase(mobile);
    }
}

// ---- Projects --------------------------------------------------------------------------------------------

std::vector<TDemoProject> TDemoModel::FavouriteProjects(const std::string& user) const {
    std::lock_guard lock(mutex_);
    std::vector<TDemoProject> projects;
    auto favourites = data_.favourites.find(user);
    if (favourites == data_.favourites.end()) {
        return projects;
    }
    for (const int id : favourites->second) {
        // Ids without a project are skipped, so the result can be shorter than the stored list.
        if (auto project = FindProject(id)) {
            projects.push_back(*project);
        }
    }
    return projects;
}

std::vector<TDemoProject> TDemoModel::SearchProjects(const std::string& key) const {
    std::lock_guard lock(mutex_);
    std::vector<TDemoProject> found;
    const std::string needle = Lower(key);
    for (const TDemoProject& project : data_.projects) {
        // Digits must equal the whole id: "12" does not find 112 by its id, though it may still
        // match a name. The check for an empty needle matters because find would report it in any
        // name; an empty key thus finds nothing.
        if ((IsDigits(key) && std::to_string(project.id) == key) ||
            (!needle.empty() && Lower(project.name).find(needle) != std::string::npos)) {
            found.push_back(project);
        }
    }
    return found;
}

std::optional<TDemoProject> TDemoModel::FindProject(int pid) const {
    std::lock_guard lock(mutex_);
    for (const TDemoProject& project : data_.projects) {
        if (project.id == pid) {
            return project;
        }
    }
    return std::nullopt;
}

// ---- Numbers ---------------------------------------------------------------------------------------------

std::int64_t TDemoModel::DelayWithJitter(int delayMs, int jitterMs) {
    std::int64_t delay = std::max(0, delayMs);
    if (jitterMs > 0) {
        // The + 1 makes the full jitter possible: with 2000 the extra is 0 to 2000 ms.
        delay += static_cast<std::int64_t>(random_() % static_cast<std::uint64_t>(jitterMs + 1));
    }
    return delay;
}

// Expects mobile, lock and rentedMs to be filled in already, and the caller to hold mutex_.
void TDemoModel::ScheduleSms(TDemoRental& rental, const TDemoProject& project) {
    if (project.type == 1) {
        return; // numbers of sending projects only send
    }
    std::vector<std::string> texts;
    auto scripted = data_.scriptedSms.find(rental.mobile);
    if (scripted != data_.scriptedSms.end()) {
        texts = scripted->second;
    }
    const std::size_t wanted = rental.lock ? 2 : 1;
    // Scripted texts come first and generated ones fill the gap; scripted texts beyond the wanted
    // number are ignored.
    while (texts.size() < wanted) {
        texts.push_back(MakeDemoSms(project.name, random_));
    }
    std::int64_t due = rental.rentedMs + DelayWithJitter(timing_.smsDelayMs, timing_.smsJitterMs);
    for (std::size_t i = 0; i < wanted; ++i) {
        if (i > 0) {
            // The second SMS is timed from the first, not from the rental. With delays of 5000 and
            // 8000 and no jitter, a rental at 1000 gets them at 6000 and 14000.
            due += DelayWithJitter(timing_.secondSmsDelayMs, timing_.smsJitterMs);
        }
        rental.sms.push_back(TDemoSms{texts[i], due, false, false});
    }
}

// The pointer leads into data_.rentals, so it is valid only under the lock and until a rental is
// added or erased. Call AdvanceLocked before this, not after.
TDemoRental* TDemoModel::FindRental(const std::string& user, int pid, const std::string& mobile) {
    for (TDemoRental& rental : data_.rentals) {
        if (rental.user == user && rental.pid == pid && rental.mobile == mobile) {
            return &rental;
        }
    }
    return nullptr;
}

void TDemoModel::EndRental(std::vector<TDemoRental>::iterator rental) {
    auto account = data_.accounts.find(rental->user);
    if (account != data_.accounts.end()) {
        // Gives back what is still held, which is nothing after a final charge. The floor at zero
        // guards against a rounding remainder or an account that was replaced meanwhile.
        account->second.lockedAmount = std::max(0.0, Money(account->second.lockedAmount - rental->held));
    }
    // Erasing invalidates the iterator, so loops that go on afterwards rebuild theirs from the
    // index.
    data_.rentals.erase(rental);
}

// Checks the request, chooses numbers and books them under a single lock, so two customers cannot
// get the same number. Nothing is changed before the checks pass, apart from the advance. Fewer
// numbers than asked for may come back.
TDemoRentResult TDemoModel::Rent(const std::string& user, const TDemoRentRequest& request) {
    std::lock_guard lock(mutex_);
    const std::int64_t now = Now();
    // Expired rentals must go first, or they would still occupy numbers, the limit and held money.
    AdvanceLocked(now);
    TDemoRentResult result;
    auto account = data_.accounts.find(user);
    const std::optional<TDemoProject> project = FindProject(request.pid);
    if (account == data_.accounts.end() || !project) {
        result.kind = TDemoRentResult::UnknownProject;
        return result;
    }
    if (project->status == 1) {
        result.kind = TDemoRentResult::Refused;
        result.message = "该项目正在审核中，暂时不能获取号码";
        return result;
    }

    std::vector<const TDemoNumber*> candidates;
    if (!request.mobile.empty()) {
        auto number = std::find_if(data_.numbers.begin(), data_.numbers.end(),
                                   [&](const TDemoNumber& n) { return n.mobile == request.mobile; });
        if (number == data_.numbers.end()) {
            result.kind = TDemoRentResult::UnknownNumber;
            return result;
        }
        if (data_.blacklist.count({user, request.pid, request.mobile}) > 0) {
            result.kind = TDemoRentResult::Refused;
            result.message = "该号码已被您加入此项目的黑名单";
            return result;
        }
        // A number serves one customer at a time, and one customer once per project.
        const bool taken = std::any_of(data_.rentals.begin(), data_.rentals.end(), [&](const TDemoRental& r) {
            // The same customer may name a number already rented for another project. The random
            // choice below is stricter and skips a number with any rental.
            return r.mobile == request.mobile && (r.user != user || r.pid == request.pid);
        });
        if (number->busy || taken) {
            result.kind = TDemoRentResult::BusyNumber;
            return result;
        }
        candidates.push_back(&*number);
    }

    // Counts rentals over all projects, and a number rented for two projects counts twice.
    const int held = static_cast<int>(std::count_if(data_.rentals.begin(), data_.rentals.end(),
                                                    [&](const TDemoRental& r) { return r.user == user; }));
    if (held >= account->second.numberLimit) {
        result.kind = TDemoRentResult::LimitReached;
        return result;
    }
    const double price = PriceFor(account->second, *project);
    const double available = Money(account->second.balance - account->second.lockedAmount);
    if (available < price) {
        result.kind = TDemoRentResult::Refused;
        result.message = "余额不足：可用余额 " + FormatDemoNumber(available) + " 元，单价 " + FormatDemoNumber(price) +
                         " 元，请充值后再获取号码";
        return result;
    }
    // The smallest of request, free limit and affordable amount wins. With 24.3 available at
    // 0.475, the money would do for 51 numbers, but a limit of 20 with none held allows 20.
    int capacity = std::min(request.mobile.empty() ? request.size : 1, account->second.numberLimit - held);
    if (price > 0) {
        // The small addition corrects division results just under a whole number: 0.3 / 0.1 gives
        // 2.9999999999999996, which would be cut to 2 instead of 3.
        capacity = std::min(capacity, static_cast<int>(std::floor(available / price + 1e-9)));
    }

    if (request.mobile.empty()) {
        for (const TDemoNumber& number : data_.numbers) {
            if (number.busy || (request.carrier != 0 && number.carrier != request.carrier)) {
                continue;
            }
            bool inRegion = true;
            // A city takes precedence, and the province is then not looked at.
            if (request.city != 0) {
                inRegion = number.city == request.city;
            } else if (request.province != 0) {
                inRegion = number.province == request.province;
            }
            const bool regionGiven = request.city != 0 || request.province != 0;
            // Skips numbers outside the region, or with exclude those inside it. Without a region,
            // exclude has no effect; otherwise it would reject the entire pool.
            if (regionGiven && inRegion == request.exclude) {
                continue;
            }
            if (data_.blacklist.count({user, request.pid, number.mobile}) > 0) {
                continue;
            }
            const bool rented = std::any_of(data_.rentals.begin(), data_.rentals.end(),
                                            [&](const TDemoRental& r) { return r.mobile == number.mobile; });
            if (!rented) {
                candidates.push_back(&number);
            }
        }
        if (candidates.empty()) {
            result.kind = TDemoRentResult::NoNumbers;
            return result;
        }
        // A random draw, so that two customers with the same filters see different numbers.
        const std::size_t take = std::min(candidates.size(), static_cast<std::size_t>(capacity));
        // A partial shuffle: each step fills slot i from the slots not yet fixed, so the chosen
        // numbers are distinct and only as many draws are made as needed.
        for (std::size_t i = 0; i < take; ++i) {
            std::swap(candidates[i], candidates[i + random_() % (candidates.size() - i)]);
        }
        candidates.resize(take);
    }

    for (const TDemoNumber* number : candidates) {
        TDemoRental rental;
        rental.user = user;
        rental.mobile = number->mobile;
        rental.pid = request.pid;
        rental.lock = request.lock;
        rental.price = price;
        // price stays for later charges, while held is the part currently counted in lockedAmount
        // and drops to 0 once charged.
        rental.held = price;
        rental.rentedMs = now;
        ScheduleSms(rental, *project);
        account->second.lockedAmount = Money(account->second.lockedAmount + price);
        // Must come before the move below, which may leave rental.mobile empty.
        result.mobiles.push_back(rental.mobile);
        data_.rentals.push_back(std::move(rental));
    }
    result.kind = TDemoRentResult::Rented;
    return result;
}

// The caller must hold mutex_. Rentals may be erased here, so pointers and iterators into the list
// do not survive the call.
void TDemoModel::AdvanceLocked(std::int64_t now) {
    for (auto rental = data_.rentals.begin(); rental != data_.rentals.end();) {
        // Expiry is checked first, so a rental at the end of its lifetime is dropped and its hold
        // returned before its SMS are looked at.
        if (now - rental->rentedMs >= timing_.rentalLifetimeMs) {
            const auto index = rental - data_.rentals.begin();
            EndRental(rental);
            // The next rental has moved into this position, so the index is not raised.
            rental = data_.rentals.begin() + index;
            continue;
        }
        auto account = data_.accounts.find(rental->user);
        if (account == data_.accounts.end()) {
            ++rental;
            continue;
        }
        TDemoAccount& owner = account->second;
        // Turns the hold into a payment: at a price of 0.475, a balance of 25.5 with 1.675 locked
        // becomes 25.025 with 1.2 locked. Setting held to 0 keeps EndRental from returning the
        // same money again.
        auto charge = [&] {
            owner.balance = Money(owner.balance - rental->price);
            owner.lockedAmount = std::max(0.0, Money(owner.lockedAmount - rental->held));
            rental->held = 0;
            rental->charged = true;
        };
        for (std::size_t i = 0; i < rental->sms.size(); ++i) {
            TDemoSms& sms = rental->sms[i];
            if (sms.arrived || sms.dueMs > now) {
                continue;
            }
            sms.arrived = true;
            // Without lock mode a number is paid for once; in lock mode every SMS is.
            if (rental->lock || !rental->charged) {
                charge();
            }
            // In lock mode the charge has used up the hold, so the price is held again for the
            // next SMS. After the last one there is nothing to hold for.
            if (rental->lock && i + 1 < rental->sms.size()) {
                if (Money(owner.balance - owner.lockedAmount) >= rental->price) {
                    rental->held = rental->price;
                    owner.lockedAmount = Money(owner.lockedAmount + rental->price);
                } else {
                    rental->sms.resize(i + 1); // nothing left to pay for more SMS with
                }
            }
        }
        if (rental->sent && !rental->sent->finished && now - rental->sent->sentMs >= timing_.sendDelayMs) {
            rental->sent->finished = true;
            // A failed send costs nothing and leaves the hold in place. Where a project both
            // receives and sends, whichever completes first pays and a later send is free.
            if (!rental->sent->fails && !rental->charged) {
                charge();
            }
        }
        ++rental;
    }
}

void TDemoModel::Advance() {
    std::lock_guard lock(mutex_);
    AdvanceLocked(Now());
}

// Hands out one text per call in order of arrival, marking it fetched so that it is not returned
// twice. If two have arrived, two calls are needed; after that the answer is Waiting until the
// rental ends.
TDemoPollResult TDemoModel::Poll(const std::string& user, int pid, const std::string& mobile) {
    std::lock_guard lock(mutex_);
    AdvanceLocked(Now());
    TDemoPollResult result;
    TDemoRental* rental = FindRental(user, pid, mobile);
    if (rental == nullptr) {
        return result;
    }
    result.kind = TDemoPollResult::Waiting;
    for (TDemoSms& sms : rental->sms) {
        if (sms.arrived && !sms.fetched) {
            sms.fetched = true;
            result.kind = TDemoPollResult::Arrived;
            result.text = sms.text;
            break;
        }
    }
    return result;
}

TDemoSendResult TDemoModel::SendSms(const std::string& user, int pid, const std::string& mobile,
                                    const std::string& receiver, const std::string& content) {
    std::lock_guard lock(mutex_);
    const std::int64_t now = Now();
    AdvanceLocked(now);
    TDemoRental* rental = FindRental(user, pid, mobile);
    if (rental == nullptr) {
        return TDemoSendResult::NotHeld;
    }
    const std::optional<TDemoProject> project = FindProject(pid);
    if (!project || project->type == 0) {
        return TDemoSendResult::NotSendingProject;
    }
    const std::vector<std::string> receivers = SplitReceivers(project->receivers);
    std::string to = receiver;
    // No receiver given means the project's first one. A project without receivers ends in
    // BadReceiver either way.
    if (to.empty() && !receivers.empty()) {
        to = receivers.front();
    }
    if (std::find(receivers.begin(), receivers.end(), to) == receivers.end()) {
        return TDemoSendResult::BadReceiver;
    }
    TDemoSentSms sent;
    sent.receiver = to;
    sent.content = content;
    sent.sentMs = now;
    sent.fails = data_.failingSends.count(mobile) > 0;
    // One sent SMS is remembered per rental, so sending again replaces the earlier one and its
    // state, and restarts the send delay.
    rental->sent = sent;
    return TDemoSendResult::Submitted;
}

TDemoSendState TDemoModel::SendState(const std::string& user, int pid, const std::string& mobile) {
    std::lock_guard lock(mutex_);
    AdvanceLocked(Now());
    const TDemoRental* rental = FindRental(user, pid, mobile);
    // A number that is not held and one that has sent nothing give the same answer.
    if (rental == nullptr || !rental->sent) {
        return TDemoSendState::None;
    }
    if (!rental->sent->finished) {
        return TDemoSendState::Sending;
    }
    return rental->sent->fails ? TDemoSendState::Failed : TDemoSendState::Succeeded;
}

// An empty mobile releases all of the user's rentals; otherwise the number is released for each
// project it is rented for. Held money is returned, charges already made stay.
int TDemoModel::Release(const std::string& user, const std::string& mobile) {
    std::lock_guard lock(mutex_);
    AdvanceLocked(Now());
    int released = 0;
    for (auto rental = data_.rentals.begin(); rental != data_.rentals.end();) {
        if (rental->user == user && (mobile.empty() || rental->mobile == mobile)) {
            const auto index = rental - data_.rentals.begin();
            EndRental(rental);
            rental = data_.rentals.begin() + index;
            ++released;
        } else {
            ++rental;
        }
    }
    return released;
}

// The entry applies to this user and project only, so the number stays available to others.
// Numbers need not be rented or in the pool, just well-formed by IsDemoMobile.
int TDemoModel::Blacklist(const std::string& user, int pid, const std::vector<std::string>& mobiles) {
    std::lock_guard lock(mutex_);
    AdvanceLocked(Now());
    int added = 0;
    for (const std::string& mobile : mobiles) {
        if (!IsDemoMobile(mobile)) {
            continue;
        }
        // Repeats are not counted, but a matching rental is still ended below.
        if (data_.blacklist.insert({user, pid, mobile}).second) {
            ++added;
        }
        auto rental = std::find_if(data_.rentals.begin(), data_.rentals.end(), [&](const TDemoRental& r) {
            return r.user == user && r.pid == pid && r.mobile == mobile;
        });
        if (rental != data_.rentals.end()) {
            EndRental(rental);
        }
    }
    return added;
}

// Returns copies as of the last advance. Being const it does not move time on, so call Advance
// first if expiries and arrivals must be current.
std::vector<TDemoRental> TDemoModel::Rentals(const std::string& user) const {
    std::lock_guard lock(mutex_);
    std::vector<TDemoRental> rentals;
    for (const TDemoRental& rental : data_.rentals) {
        if (rental.user == user) {
            rentals.push_back(rental);
        }
    }
    return rentals;
}

// Searches the pool whether or not the number is busy or rented, and returns a copy.
std::optional<TDemoNumber> TDemoModel::FindNumber(const std::string& mobile) const {
    std::lock_guard lock(mutex_);
    for (const TDemoNumber& number : data_.numbers) {
        if (number.mobile == mobile) {
            return number;
        }
    }
    return std::nullopt;
}
