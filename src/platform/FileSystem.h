#pragma once

#include <QString>

// The file-system calls that differ between the systems the client runs on.

// Whether this process may create files in dir.
bool FolderWritable(const QString& dir);

// Creates one folder readable by this user alone; false when it could not (it may exist already).
bool MakePrivateFolder(const QString& dir);

// Where a user's own settings and data go when the program's folder is not theirs.
struct TUserFolders {
    QString configHome; // XDG_CONFIG_HOME on Linux, %APPDATA% on Windows; empty when unset
    QString dataHome;   // XDG_DATA_HOME on Linux, %APPDATA% on Windows; empty when unset
    QString home;       // $HOME, else the password database's home (%USERPROFILE% on Windows); may be empty
};
TUserFolders CurrentUserFolders();

// The running program's own file, without asking Qt (no application object may exist yet); empty when unknown.
QString OwnExecutablePath();
