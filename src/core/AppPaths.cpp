#include "core/AppPaths.h"

#include "core/Global.h"

QString ConfigDir() { return AppDir(); }

QString DataDir() { return AppDir(); }

bool PackageManagedInstall() { return false; }
