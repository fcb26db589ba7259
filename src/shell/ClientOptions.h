#pragma once

#include <QStringList>

// Reads the client's command line (the program's name first, then --servers, --settings-key,
// --web-key, --reg-code, --app-dir, --update-key) into ClientSettings and the application folder; --help and
// --version end the process.
void ApplyClientOptions(const QStringList& arguments);
