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
