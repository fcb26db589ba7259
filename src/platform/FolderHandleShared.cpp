// What folder handles do the same way on every system, through the calls of FolderHandle.cpp or
// FolderHandle_win.cpp.
#include "platform/FolderHandle.h"

#include <QCryptographicHash>

bool TFolder::CopyFile(const QString& name, const TFolder& to, const QString& toName) const {
    const TEntry entry = Stat(name);
    if (entry.kind != TKind::File)
        return false;
    // The size Stat saw is the cap for Read, so on Windows a file that has grown since then fails
    // the copy instead of arriving cut short.
    const std::optional<QByteArray> bytes = Read(name, entry.size);
    return bytes && to.WriteFile(toName, *bytes, entry.mode & 0777);
}

bool TFolder::ReplaceFile(const QString& name, const QByteArray& bytes, quint32 mode) const {
    const QString temp = u'.' + name + QStringLiteral(".tmp");
    // The rename runs only after the whole write succeeded, so a failed write leaves the old file
    // as it was.
    return WriteFile(temp, bytes, mode) && Rename(temp, *this, name) && Sync();
}

bool TFolder::RemoveTree(const QString& name) const {
    const TEntry entry = Stat(name);
    if (entry.kind == TKind::None)
        return true;
    if (entry.kind != TKind::Folder)
        return Remove(name);
    {
        const TFolder inside = Sub(name);
        if (!inside.IsOpen())
            return false;
        // Results of single children are not checked: whatever stays behind makes RemoveFolder
        // fail below, because a folder must be empty to go.
        for (const QString& child : inside.List())
            inside.RemoveTree(child);
    }
    return RemoveFolder(name);
}

QString Sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
