/*
 * Holds the process-wide client settings and a version text that replaces the built-in one while
 * it is not empty.
 */
#include "core/AppGlobals.h"

TClientSettings ClientSettings;

namespace {
QString& VersionOverride() {
    static QString version;
    return version;
}
} // namespace

QString ClientVersionText() {
    const QString& version = VersionOverride();
    return version.isEmpty() ? QLatin1String(ClientVersion) : version;
}

void SetClientVersion(const QString& version) {
    VersionOverride() = version;
}
