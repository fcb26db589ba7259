#include "core/AppPaths.h"

#include "core/Global.h"

QString ConfigDir() { return AppDir(); }

QString DataDir() { return AppDir(); }

namespace {
std::optional<bool> packageManagedOverride;
} // namespace

bool PackageManagedInstall() { return packageManagedOverride.value_or(false); }

void SetPackageManagedInstallOverride(std::optional<bool> packageManaged) { packageManagedOverride = packageManaged; }
