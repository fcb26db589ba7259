/*
 * Turns the command line into an action with its text, then either lets the client start or prints
 * and ends the process. Parsing collects everything in a local parser first and writes to
 * ClientSettings and the application folder only after each check has passed, so a rejected line
 * leaves them untouched. Reporting maps the action to an exit code, with a negative value meaning
 * that the start goes on. The present ClientSettings values serve as option defaults, so they must
 * be in place before parsing.
 */
#include "shell/ClientOptions.h"

#include "core/AppGlobals.h"
#include "core/Global.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

// Converts to the locale's encoding for the terminal and flushes at once, so the text is out
// before the process goes on or ends.
void Print(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Gives "client" for "/opt/x/client"; an empty list or a path without a file name falls back to
// the fixed name.
QString ProgramName(const QStringList& arguments) {
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.front()).fileName();
    return name.isEmpty() ? QStringLiteral("orvane") : name;
}

} // namespace

bool IsRegCode(const QString& code) {
    if (code.size() != 7)
        return false;
    for (const QChar c : code) {
        // Compares explicit ASCII ranges, because QChar's own digit and letter tests would also
        // accept characters of other scripts. "abc1234" passes, "ABC1234" does not.
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'z'))
            return false;
    }
    return true;
}

TClientCommandLine ParseClientOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Orvane client"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    // An absent option yields its default from value(), so writing the result back later leaves
    // the setting as it was.
    const QCommandLineOption servers(QStringLiteral("servers"),
                                     QStringLiteral("Candidate servers, host[:port] separated by |."),
                                     QStringLiteral("list"), ClientSettings.servers);
    const QCommandLineOption settingsKey(QStringLiteral("settings-key"), QStringLiteral("Key of the stored password."),
                                         QStringLiteral("key"), ClientSettings.settingsKey);
    const QCommandLineOption webKey(QStringLiteral("web-key"), QStringLiteral("Key of the web-login link."),
                                    QStringLiteral("key"), ClientSettings.webKey);
    // This default goes through the form check too when the option is absent, so it must itself be
    // a valid code.
    const QCommandLineOption regCode(QStringLiteral("reg-code"),
                                     QStringLiteral("Registration code: seven digits or lower-case letters."),
                                     QStringLiteral("code"), ClientSettings.regCode);
    // Has no default: only isSet() tells whether the folder is to be overridden.
    const QCommandLineOption appDir(QStringLiteral("app-dir"),
                                    QStringLiteral("Folder for client.cfg, the plug-in and the update files."),
                                    QStringLiteral("dir"));
    const QCommandLineOption updateKey(
        QStringLiteral("update-key"),
        QStringLiteral("Public key (64 hex digits) that update packages must be signed with; "
                       "without one, updates are only announced."),
        QStringLiteral("hex"), ClientSettings.updateKey);
    parser.addOptions({help, version, servers, settingsKey, webKey, regCode, appDir, updateKey});

    TClientCommandLine line;
    // parse() returns false on an error instead of ending the process as process() would. Options
    // it did recognise remain set, which lets help and version be answered before the error is
    // looked at.
    const bool parsed = parser.parse(arguments);
    const QString program = ProgramName(arguments);
    if (parser.isSet(help)) {
        line.action = TClientCommandLine::TAction::Help;
        // The usage line names the program as it was started, also before an application object exists.
        QString text = parser.helpText();
        const qsizetype usageEnd = text.indexOf(u'\n');
        text.replace(0, usageEnd, QStringLiteral("Usage: %1 [options]").arg(program));
        line.text = text;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = TClientCommandLine::TAction::Version;
        line.text = QStringLiteral("%1 %2\n").arg(program, ClientVersionText());
        return line;
    }
    if (!parsed) {
        line.action = TClientCommandLine::TAction::Error;
        line.text = parser.errorText();
        return line;
    }
    // A code of another form is refused by every server, so the mistake is told now instead of at a registration.
    if (!IsRegCode(parser.value(regCode))) {
        line.action = TClientCommandLine::TAction::Error;
        line.text = QStringLiteral("The registration code must be seven characters, digits and lower-case letters "
                                   "(a-z, 0-9): '%1'.")
                        .arg(parser.value(regCode));
        return line;
    }

    // From here on the line is accepted and global state changes; a new check that can reject it
    // belongs above. For an option given more than once, value() returns the last one.
    ClientSettings.servers = parser.value(servers);
    ClientSettings.settingsKey = parser.value(settingsKey);
    ClientSettings.webKey = parser.value(webKey);
    ClientSettings.regCode = parser.value(regCode);
    ClientSettings.updateKey = parser.value(updateKey).trimmed();
    // Rebuilt from nothing, so parsing a second time does not pile up arguments. Only the folder
    // and the server list are recorded here.
    ClientSettings.launchArguments.clear();
    if (parser.isSet(appDir)) {
        // Made absolute against the current directory, so the recorded argument names the same
        // folder when used from another one.
        const QString dir = QDir(parser.value(appDir)).absolutePath();
        QDir().mkpath(dir);
        SetAppDirOverride(dir);
        ClientSettings.launchArguments << QStringLiteral("--app-dir") << dir;
    }
    // Tests isSet() rather than the value, so a server list that is merely the default is not
    // recorded as if it had been given.
    if (parser.isSet(servers))
        ClientSettings.launchArguments << QStringLiteral("--servers") << ClientSettings.servers;
    return line;
}

int ReportClientOptions(const TClientCommandLine& line) {
    switch (line.action) {
    case TClientCommandLine::TAction::Run:
        // Negative, so it can't be mistaken for an exit code; the caller tests for 0 or above.
        return -1;
    case TClientCommandLine::TAction::Help:
    case TClientCommandLine::TAction::Version:
        Print(stdout, line.text);
        return 0;
    case TClientCommandLine::TAction::Error:
        // Leaves the switch for the error print below, which also ends the function for a value
        // outside the enumeration.
        break;
    }
    Print(stderr, QStringLiteral("orvane: %1\nTry 'orvane --help' for the options.\n").arg(line.text));
    return CommandLineErrorExit;
}

void ApplyClientOptions(const QStringList& arguments) {
    const int code = ReportClientOptions(ParseClientOptions(arguments));
    // For Run the function simply returns to its caller. Otherwise std::exit runs static
    // destructors and exit handlers but does not unwind the stack, so local objects of the callers
    // are not destroyed.
    if (code >= 0)
        std::exit(code);
}
