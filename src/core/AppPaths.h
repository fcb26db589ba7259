#pragma once

#include <QString>

#include <optional>

// Where the program keeps what it writes. A portable application folder (writable, as the build makes it)
// keeps everything beside the executable; a package-managed install keeps it in the user's XDG folders.
// Every part of the program asks here, so all of them agree.

// Folder of client.cfg, with a trailing separator.
QString ConfigDir();
// Folder of the plug-in's state and the update files, with a trailing separator.
QString DataDir();
// True when the program runs from a folder that belongs to the package manager: it is never written there.
bool PackageManagedInstall();
// Tests choose the kind of install instead of the folder deciding it; nothing restores the real answer.
void SetPackageManagedInstallOverride(std::optional<bool> packageManaged);

// The file the install step lays beside the executable. Root can write a system folder, so its presence,
// not the folder's permissions alone, marks an install that belongs to the package manager.
QString PackageMarkerName();
// The name of the program's own folder inside the XDG configuration and data folders.
QString XdgFolderName();

// Everything the decision depends on, gathered from the process by CurrentAppPathInputs().
struct TAppPathInputs {
    QString appDir;            // the application folder, trailing separator
    bool appDirChosen = false; // --app-dir named a folder other than the executable's
    bool markerPresent = false;
    bool appDirWritable = true;
    QString xdgConfigHome; // the variables as set; empty when unset
    QString xdgDataHome;
    QString home; // $HOME, else the password database's home; empty when neither is known
    std::optional<bool> packageManagedOverride;
};

struct TAppPaths {
    QString configDir; // trailing separator
    QString dataDir;   // trailing separator
    bool packageManaged = false;
};

// The decision without touching the file system: --app-dir keeps everything in the chosen folder; a marked
// or unwritable folder sends the files to the XDG folders; any other folder keeps them beside the program.
TAppPaths ResolveAppPaths(const TAppPathInputs& inputs);
TAppPathInputs CurrentAppPathInputs();
