#pragma once

#include "platform/ProfileFile.h"

#include <QStringList>

// The disk, with every open for reading and every replacement of a file counted; replacements
// can be refused, as a full disk or a locked file would.
class TCountingStorage final : public TProfileStorage {
public:
    TCountingStorage() = default;
    Q_DISABLE_COPY_MOVE(TCountingStorage)

    std::optional<QByteArray> Load(const QString& path, qint64 maxSize, bool* missing) override {
        ++loads;
        return TProfileStorage::Load(path, maxSize, missing);
    }
    bool Store(const QString& path, const QByteArray& bytes) override {
        ++stores;
        return refuseStores ? false : TProfileStorage::Store(path, bytes);
    }

    int loads = 0;
    int stores = 0;
    bool refuseStores = false;
};
