#include "shell/ClientOptions.h"

#include "core/AppGlobals.h"
#include "core/Global.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

void ApplyClientOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Orvane client"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption servers(QStringLiteral("servers"),
                                     QStringLiteral("Candidate servers, host[:port] separated by |."),
                                     QStringLiteral("list"), ClientSettings.servers);
    const QCommandLineOption settingsKey(QStringLiteral("settings-key"), QStringLiteral("Key of the stored password."),
                                         QStringLiteral("key"), ClientSettings.settingsKey);
    const QCommandLineOption webKey(QStringLiteral("web-key"), QStringLiteral("Key of the web-login link."),
                                    QStringLiteral("key"), ClientSettings.webKey);
    const QCommandLineOption regCode(QStringLiteral("reg-code"), QStringLiteral("Registration code."),
                                     QStringLiteral("code"), ClientSettings.regCode);
    const QCommandLineOption appDir(QStringLiteral("app-dir"),
                                    QStringLiteral("Folder for client.cfg, the plug-in and the update files."),
                                    QStringLiteral("dir"));
    const QCommandLineOption updateKey(QStringLiteral("update-key"),
                                       QStringLiteral("Public key (64 hex digits) that update packages must be signed with; "
                                                      "without one, updates are only announced."),
                                       QStringLiteral("hex"), ClientSettings.updateKey);
    parser.addOptions({servers, settingsKey, webKey, regCode, appDir, updateKey});
    parser.process(arguments);

    ClientSettings.servers = parser.value(servers);
    ClientSettings.settingsKey = parser.value(settingsKey);
    ClientSettings.webKey = parser.value(webKey);
    ClientSettings.regCode = parser.value(regCode);
    ClientSettings.updateKey = parser.value(updateKey).trimmed();
    if (parser.isSet(appDir)) {
        const QString dir = QDir(parser.value(appDir)).absolutePath();
        QDir().mkpath(dir);
        SetAppDirOverride(dir);
    }
}
