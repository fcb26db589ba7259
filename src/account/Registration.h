#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QString>

// What the registration window holds, as typed.
struct TRegInput {
    QString user;
    QString pwd;
    QString again;
    QString safepwd;
    QString safeagain;
    QString qq;
    QString mobile;
    QString email;
};

// The message of the first check that fails, in the window's order; empty when every field passes. Besides being
// filled in, the name must be writable in the settings file's code page, the mobile number eleven digits starting
// with 1 and the e-mail address name@domain.part. Only the emptiness tests trim; the texts are sent as typed.
QString CheckRegInput(const TRegInput& input);

// The JSON body of the registration POST: one line, no blanks between tokens, members in the server's order,
// every value a string, UTF-8.
QByteArray RegisterBody(const TRegInput& input, const QString& regcode);

// The POST of body to baseUrl + "WebService.asmx/UserRegiste" with the JSON headers, a fresh connection (an
// account must never be created twice by a silent re-send), the usual connect time-out and the given stall
// limit.
THttpRequest RegisterRequest(const QString& baseUrl, const QByteArray& body, int stallTimeoutMs);

// No byte for this long ends a registration POST as failed.
inline constexpr int RegisterStallMs = 120000;

struct TRegisterReply {
    // "d" as an integer: 1 created, -2 the name is taken; -1 when the reply is not a JSON object or "d" is
    // missing, not a string or not an integer.
    int Result = -1;
    bool bSuccess = false;
    // The information box the user sees.
    QString Message;
};

// The reply body of a registration POST that completed.
TRegisterReply ParseRegisterReply(const QString& reply);

// The reply of a finished exchange: a transport failure (no connection, no answer within the limits, an HTTP
// error status) says so together with the reason, instead of passing for an empty reply.
TRegisterReply RegisterOutcome(const THttpResponse& response);
