#pragma once

class QCoreApplication;

// Reads the client's command line (--servers, --settings-key, --web-key, --reg-code, --app-dir)
// into ClientSettings and the application folder; --help and --version end the process.
void ApplyClientOptions(const QCoreApplication& app);
