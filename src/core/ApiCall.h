#pragma once

#include <QString>
#include <QStringList>

// What a request of the main window was for, fixed when it is sent: its reply is settled against this request alone,
// whatever was sent, answered, cancelled or logged in since.
struct TApiCall {
    // Unique within a run; 0 for a request that was never sent.
    quint64 Id = 0;
    QString Action;
    // The session it was signed for: the account's name and token, and the server it went to. A login carries the
    // name it tries and no token.
    QString User;
    QString Token;
    QString Server;
    // What it is about: the numbers of a release or blacklisting (none releases every number of the account), and
    // the count of a rent.
    QStringList Mobiles;
    int Count = 0;
    // Sent without the busy display: nothing of the window waits for it.
    bool Quiet = false;
};
