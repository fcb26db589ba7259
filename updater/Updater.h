#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What the client hands the updater on its command line:
//   update --app-dir DIR --exe NAME --update-key HEX [--wait-seconds N] -- <client args...>
struct TUpdaterOptions {
    QString appDir;         // the application folder, absolute
    QString exeName;        // the client's executable file name inside appDir
    QByteArray updateKey;   // 32 bytes
    int waitSeconds = 30;   // how long the client may take to end, and the new client to say it started
    QStringList clientArgs; // the client is started again with these
};

struct TUpdaterArgs {
    std::optional<TUpdaterOptions> options; // set when every argument was valid
    QString error;                          // why not, for the usage message
    // What could be read of the folder and the client even when another argument was wrong, so the user
    // still gets the client back.
    QString appDir;
    QString exeName;
    QStringList clientArgs;
};

TUpdaterArgs ParseUpdaterArgs(const QStringList& arguments);
QString UpdaterUsage();

// Process exit codes; the log says why.
enum TUpdaterExit : int {
    UpdaterOk = 0,
    UpdaterFailed = 1, // the new client could not be started, the old one is back
    UpdaterUsageError = 2,
    UpdaterBadSignature = 3,  // update.zip missing, unsigned or signed with another key
    UpdaterBadArchive = 4,    // update.zip refused by the archive check
    UpdaterInstallFailed = 5, // the folder could not be written or the install failed; the old files are back
    UpdaterClientRunning = 6, // the client did not end in time; nothing was changed
    UpdaterNotNewer = 7,      // the package's signed version is not newer than the installed one; it is removed
};

// Runs the whole update with its log in the application folder and returns the exit code.
int RunUpdater(const TUpdaterOptions& options);
// Starts the old client after an argument error and logs it, when the folder and name are known.
void RestartAfterUsageError(const TUpdaterArgs& args);
