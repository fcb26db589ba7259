// What the process calls decide the same way on every system; the system calls are in Processes.cpp or
// Processes_win.cpp.
#include "platform/Processes.h"

#include <QDir>

namespace {

QString AsciiUpper(const QString& text) {
    QString upper = text;
    for (QChar& c : upper) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return upper;
}

} // namespace

bool ExeNameMatches(const TProcessEntry& process, const QString& name) {
    if (name.isEmpty())
        return false;
    // The process list gives paths with "/" on Windows too.
    const QString wanted = AsciiUpper(QDir::fromNativeSeparators(name));
    return AsciiUpper(process.exeName) == wanted ||
           (!process.exePath.isEmpty() && AsciiUpper(process.exePath) == wanted);
}
