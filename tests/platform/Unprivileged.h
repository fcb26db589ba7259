#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

// Permission sets the permission tests give files and folders.
inline constexpr auto ReadOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
inline constexpr auto ReadOnlyFolder = ReadOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
inline constexpr auto Writable = ReadOnly | QFileDevice::WriteOwner;
inline constexpr auto WritableFolder = ReadOnlyFolder | QFileDevice::WriteOwner;

// Runs a stretch of a test as an ordinary user, so that file permissions apply as they do to the
// people who run the client: the superuser ignores them. The identity comes back on destruction.
class TUnprivileged final {
public:
    // The account a superuser's test steps down to.
    static constexpr uid_t NobodyId = 65534;

    TUnprivileged() {
        if (::geteuid() != 0) {
            FActive = true;
            return;
        }
        FSwitched = ::setresgid(NobodyId, NobodyId, 0) == 0 && ::setresuid(NobodyId, NobodyId, 0) == 0;
        FActive = FSwitched;
        if (!FSwitched)
            Restore();
    }
    ~TUnprivileged() {
        if (FSwitched)
            Restore();
    }
    TUnprivileged(const TUnprivileged&) = delete;
    TUnprivileged& operator=(const TUnprivileged&) = delete;

    // False when a superuser could not step down; the test must then skip.
    bool Active() const { return FActive; }

    // Hands a file or folder that the test made to the user it will run as.
    static bool GiveAway(const QString& path) {
        if (::geteuid() != 0)
            return true;
        return ::chown(QFile::encodeName(path).constData(), NobodyId, NobodyId) == 0;
    }

private:
    static void Restore() {
        // The saved identity is still the superuser's, so both calls may take it back.
        [[maybe_unused]] const int u = ::setresuid(0, 0, 0);
        [[maybe_unused]] const int g = ::setresgid(0, 0, 0);
    }

    bool FActive = false;
    bool FSwitched = false;
};
