#pragma once

#include <QString>
#include <QStringList>

// The user's desktop folder (XDG_DESKTOP_DIR, the user-dirs file, else ~/Desktop; the shell's Desktop folder on
// Windows), or empty when there is none on this machine.
QString DesktopFolder();

// The file name ending of a desktop launcher here: ".desktop", or ".lnk" for a Windows shortcut.
QString DesktopLauncherSuffix();

// Writes a desktop launcher that starts target with arguments into linkFile (a file ending in
// DesktopLauncherSuffix()), replacing any file of that name. Returns false when nothing was written.
bool WriteDesktopLauncher(const QString& target, const QStringList& arguments, const QString& linkFile,
                          const QString& description);

// Quotes one argument for the Exec key of a desktop entry (before the key's value is escaped as every value is).
QString DesktopExecQuote(const QString& argument);
