#pragma once

#include <QString>
#include <optional>

// The token a "loginIn" reply hands out: the second field of its loose split at "|". A reply without "|" (a
// token such as "no_user", an error page of the web server) or with an empty token gives none, so it never
// counts as a login.
std::optional<QString> ParseLoginReply(const QString& reply);
