#pragma once

#include <QString>

// The user's desktop folder (XDG_DESKTOP_DIR, the user-dirs file, else ~/Desktop), or empty
// when there is none on this machine.
QString DesktopFolder();

// Writes a desktop launcher for target into linkFile (a ".desktop" file), replacing any file of
// that name. Returns false when nothing was written.
bool WriteDesktopLauncher(const QString& target, const QString& arguments, const QString& linkFile,
                          const QString& description);

// Quotes one argument for the Exec key of a desktop entry.
QString DesktopExecQuote(const QString& argument);
