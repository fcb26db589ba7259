#pragma once

#include <QString>

// The file-system calls that differ between the systems the client runs on.

// True when path itself is a symbolic link, or on Windows any reparse point (a junction, a mount point, a
// link): something that leads elsewhere and that nothing is written or read through.
bool IsLinkOrReparsePoint(const QString& path);

// Renames from over to in one step, replacing a file that is there; false when it could not.
bool RenameOver(const QString& from, const QString& to);

// Gives the file existing a second name link in the same folder tree; false when the file system cannot.
bool MakeHardLink(const QString& existing, const QString& link);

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
