#pragma once

#include <QString>

// What a task's poll reply says about the service itself, apart from any SMS.
enum class TPollState {
    Answered,       // a reply that is none of the common error tokens
    NoReply,        // a failed request, not yet enough of them in a row to call the service unreachable
    LoginError,     // "login_error": the token is no longer valid, e.g. after a login elsewhere
    AccountLocked,  // "account_is_locked"
    ParameterError, // "parameter_error"
    Unreachable,    // several failed requests in a row
    ProxyFault      // several failed requests in a row, the last of them at the proxy
};

// Failed polls in a row after which the service counts as unreachable.
inline constexpr int UnreachableAfter = 3;

struct TPollCheck {
    TPollState State = TPollState::Answered;
    // Failed polls in a row, this one included, counted up to UnreachableAfter; any reply starts it again from 0.
    int FailedInRow = 0;
};

// Classifies one poll reply; failedInRow is the count the previous reply left. The tokens count only as the whole
// reply, as everywhere else.
// atProxy: the request failed at the proxy, not at the service.
TPollCheck CheckPollReply(const QString& reply, int failedInRow, bool atProxy = false);

// What the code tab shows for a state; empty for the states that show nothing. A fault at the proxy is told as the
// last request that met it said it, naming the proxy.
QString PollStateText(TPollState state);
// The same in the few characters a task's poll link has room for.
QString PollStateCaption(TPollState state);
