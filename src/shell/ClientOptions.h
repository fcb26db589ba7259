#pragma once

#include <QString>
#include <QStringList>

// What a command line asks for: start the client, or only print the help, the version or what is wrong with it.
struct TClientCommandLine {
    enum class TAction { Run, Help, Version, Error };
    TAction action = TAction::Run;
    // The help text, the version line or the error message; empty for Run.
    QString text;
};

// Exit code of a command line the client cannot start with.
inline constexpr int CommandLineErrorExit = 2;

// A registration code has seven characters, each a digit or a lower-case ASCII letter.
bool IsRegCode(const QString& code);

// Reads the client's command line (the program's name first, then --servers, --settings-key, --web-key, --reg-code,
// --app-dir, --update-key). Only a line that starts the client (Run) changes ClientSettings and the application
// folder; --help and --version win over any error. A registration code of another form is an error.
TClientCommandLine ParseClientOptions(const QStringList& arguments);

// Prints the help or version on stdout, or the error on stderr with a pointer to --help, and gives the exit code:
// 0, or CommandLineErrorExit for an error. Nothing is printed for Run, which gives -1.
int ReportClientOptions(const TClientCommandLine& line);

// ParseClientOptions; a line that does not start the client is reported and ends the process with its exit code.
void ApplyClientOptions(const QStringList& arguments);
