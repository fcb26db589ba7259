#include "UpdaterLog.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

TUpdaterLog::TUpdaterLog(QString path, qint64 maxBytes) : FPath(std::move(path)), FMaxBytes(maxBytes) {}

void TUpdaterLog::Write(const QString& line) {
    const QByteArray text = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
    QFile file(FPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(text);
    const bool tooLarge = file.size() > FMaxBytes;
    file.close();
    if (tooLarge)
        Trim();
}

void TUpdaterLog::Trim() {
    QFile file(FPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const qint64 size = file.size();
    // Keep whole lines only: the tail starts after the first line break within the last FMaxBytes.
    file.seek(size - FMaxBytes);
    QByteArray tail = file.readAll();
    file.close();
    const qsizetype lineStart = tail.indexOf('\n');
    tail = lineStart < 0 ? QByteArray() : tail.mid(lineStart + 1);
    QSaveFile out(FPath);
    if (out.open(QIODevice::WriteOnly) && out.write(tail) == tail.size())
        out.commit();
}
