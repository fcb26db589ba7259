#pragma once

#include "platform/FolderHandle.h"

#include <QString>
#include <QtGlobal>

// The updater's record of one run, appended to a file of the application folder that never grows past a bound:
// each line is written and closed at once, so a crash keeps what came before it. Every line also goes to standard
// error, which is all there is when the folder cannot be written or the log's name is taken by anything but a
// regular file of one link (a link is never followed, a file linked from elsewhere never written).
class TUpdaterLog final {
public:
    static constexpr qint64 DefaultMaxBytes = 64 * 1024;

    TUpdaterLog(TFolder folder, QString name, qint64 maxBytes = DefaultMaxBytes);
    Q_DISABLE_COPY_MOVE(TUpdaterLog)

    void Write(const QString& line);

private:
    void Trim(int fd, qint64 size) const;

    TFolder FFolder;
    QString FName;
    qint64 FMaxBytes;
};
