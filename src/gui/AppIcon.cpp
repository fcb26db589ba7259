/*
 * Builds the program's icon from one embedded picture per size, falling back to the desktop theme.
 */
#include "gui/AppIcon.h"

#include <QFile>

const QList<int>& AppIconSizes() {
    static const QList<int> sizes{16, 22, 24, 32, 48, 64, 128, 256};
    return sizes;
}

QIcon AppIcon() {
    QIcon icon;
    for (int n : AppIconSizes()) {
        const QString path = QStringLiteral(":/icons/hicolor/%1x%1/apps/orvane.png").arg(n);
        // QIcon counts as non-null once it holds a file name, even of a missing file, which would
        // block the fallback.
        if (QFile::exists(path))
            icon.addFile(path, QSize(n, n));
    }
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("orvane"));
    return icon;
}
