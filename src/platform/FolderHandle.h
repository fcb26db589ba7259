#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <optional>

// A folder opened once and never by path again: every read, write, rename and removal below it goes through
// the handle, one name at a time, and no name is followed when it is a link. A folder swapped for a link after
// it was opened is then never reached. The OS calls live in FolderHandle.cpp (FolderHandle_win.cpp on Windows).
class TFolder final {
public:
#ifdef _WIN32
    using THandle = void*; // a Windows handle
    static constexpr THandle NoHandle = nullptr;
#else
    using THandle = int; // a file descriptor
    static constexpr THandle NoHandle = -1;
#endif
    enum class TKind { None, File, Folder, Link, Other };
    struct TEntry {
        TKind kind = TKind::None;
        qint64 size = 0;
        quint32 mode = 0; // permission bits
        quint64 links = 0;
    };

    TFolder() = default;
    ~TFolder();
    TFolder(TFolder&& other) noexcept;
    TFolder& operator=(TFolder&& other) noexcept;
    Q_DISABLE_COPY(TFolder)

    // The folder at an absolute path; the path is followed as given, once.
    static TFolder Open(const QString& path);
    bool IsOpen() const { return fd != NoHandle; }
    // A second handle of the same folder.
    TFolder Duplicate() const;

    // A folder inside, never through a link; with create it is made (mode 0755) when missing.
    TFolder Sub(const QString& name, bool create = false) const;

    TEntry Stat(const QString& name) const;
    // The whole of a regular file when it is no larger than maxBytes; never blocks on a pipe, never follows a link.
    std::optional<QByteArray> Read(const QString& name, qint64 maxBytes) const;
    // Writes a new file (an old one of the name goes first) with the permission bits, synced to the disk.
    bool WriteFile(const QString& name, const QByteArray& bytes, quint32 mode = 0644) const;
    // Copies a regular file of this folder to a new file of another, synced; false for anything but a file.
    bool CopyFile(const QString& name, const TFolder& to, const QString& toName) const;
    // Writes under a temporary name, syncs, and renames over name, so name holds the old or the new bytes.
    bool ReplaceFile(const QString& name, const QByteArray& bytes, quint32 mode = 0644) const;
    bool Rename(const QString& from, const TFolder& to, const QString& toName) const;
    bool HardLink(const QString& from, const QString& to) const;
    bool SetMode(const QString& name, quint32 mode) const;
    // Removes a file or a link (never what it points to); true when the name is free afterwards.
    bool Remove(const QString& name) const;
    bool RemoveFolder(const QString& name) const;
    // Removes a folder and everything beneath it, through handles; a link inside is removed, not followed.
    bool RemoveTree(const QString& name) const;
    // Names inside, without "." and "..".
    QStringList List() const;
    // Makes the folder's entries (renames, new names, removals) durable.
    bool Sync() const;
    // Opens a regular file with a single link for appending, creating it: a C library descriptor, -1 for a link, a
    // pipe or a file linked elsewhere.
    int OpenLog(const QString& name) const;

    THandle Descriptor() const { return fd; }

private:
    explicit TFolder(THandle descriptor) : fd(descriptor) {}
    THandle fd = NoHandle;
};

// A new file being written inside a folder; on Finish it gets its permission bits and is synced.
class TNewFile final {
public:
    // An old file of the name goes first; never through a link.
    TNewFile(const TFolder& folder, const QString& name);
    ~TNewFile();
    Q_DISABLE_COPY_MOVE(TNewFile)

    bool IsOpen() const { return fd != TFolder::NoHandle; }
    bool Write(const char* data, qint64 size);
    bool Finish(quint32 mode);

private:
    TFolder::THandle fd = TFolder::NoHandle;
};

// SHA-256 of bytes, as 64 lower-case hexadecimal digits.
QString Sha256Hex(const QByteArray& bytes);
