#pragma once

#include <QString>
#include <QStringList>

// The client version shown in the caption and reported to the update check.
inline constexpr auto ClientVersion = "1.3";
// The version this build reports: ClientVersion unless the program entry was built with another one
// (the demo service's update package is this tree built with a higher version).
QString ClientVersionText();
void SetClientVersion(const QString& version);

// Fixed values that are settings of the client, given on the command line.
struct TClientSettings {
    QString servers = QStringLiteral("sms1.orvane.example|sms2.orvane.example|sms3.orvane.example:8000");
    QString settingsKey = QStringLiteral("qwmz7318");
    QString webKey = QStringLiteral("lorem93k");
    // Seven characters, digits and lower-case letters; the server in use expects the same.
    QString regCode = QStringLiteral("orv2026");
    // Public key that update packages must be signed with; empty: updates are announced, never installed.
    QString updateKey;
    // The options a desktop launcher made by this client repeats, so that it starts with the same folder and servers:
    // --app-dir and --servers as the command line gave them, never a key.
    QStringList launchArguments;
};

// Set once from the command line before any window exists and only read afterwards, also by the update threads
// and the process-wide helpers that have no context at hand; so it stays a process setting.
extern TClientSettings ClientSettings;
