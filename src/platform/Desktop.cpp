/*
 * Finds the user's desktop folder and writes launcher files for it in the freedesktop desktop
 * entry format. The folder is looked up in the environment first, then in the user-dirs file, then
 * under the home folder, and only a folder that exists is returned. A launcher's command line
 * passes through two layers of escaping in a fixed order: DesktopExecQuote for the Exec quoting
 * rules, then EntryValue for the rules of any entry value.
 */
#include "platform/Desktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace {

QString ExpandHome(QString path) {
    const QString home = QDir::homePath();
    if (path.startsWith(QStringLiteral("$HOME")))
        path.replace(0, 5, home);
    else if (path.startsWith(u'~'))
        path.replace(0, 1, home);
    return path;
}

// Yields the value of the first XDG_DESKTOP_DIR line, or an empty string when the file can't be
// opened or has no such line.
QString FromUserDirsFile() {
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    QFile file(configHome + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.startsWith(QStringLiteral("XDG_DESKTOP_DIR=")))
            continue;
        // The key with its equals sign is 16 characters long, so "$HOME/Desk" in quotes is what
        // remains of XDG_DESKTOP_DIR="$HOME/Desk" before the quotes are taken off.
        QString value = line.mid(16).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        return ExpandHome(value);
    }
    return {};
}

// Desktop entries treat these characters specially inside a quoted Exec argument; a percent sign would start a
// field code that the desktop replaces.
QString EscapeExecChars(const QString& s) {
    QString out;
    for (QChar c : s) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        else if (c == u'%')
            out += u'%';
        out += c;
    }
    return out;
}

// Values of a desktop entry may not hold raw line breaks.
QString EntryValue(QString s) {
    // Backslashes go first: done later, this would double the ones the next replacements put in,
    // and a line break would be read back as a backslash and an n.
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'\n', QStringLiteral("\\n"));
    s.replace(u'\r', QStringLiteral("\\r"));
    s.replace(u'\t', QStringLiteral("\\t"));
    return s;
}

} // namespace

QString DesktopFolder() {
    QStringList candidates;
    const QString env = qEnvironmentVariable("XDG_DESKTOP_DIR");
    // A set variable is the sole candidate: when it names no existing folder, the result is empty
    // and neither the file nor ~/Desktop is tried.
    if (!env.isEmpty())
        candidates << ExpandHome(env);
    else {
        const QString fromFile = FromUserDirsFile();
        if (!fromFile.isEmpty())
            candidates << fromFile;
        candidates << QDir::homePath() + QStringLiteral("/Desktop");
    }
    for (const QString& c : candidates)
        if (QFileInfo(c).isDir())
            return QDir::cleanPath(c);
    return {};
}

QString DesktopLauncherSuffix() { return QStringLiteral(".desktop"); }

QString DesktopExecQuote(const QString& argument) { return u'"' + EscapeExecChars(argument) + u'"'; }

bool WriteDesktopLauncher(const QString& target, const QStringList& arguments, const QString& linkFile,
                          const QString& description) {
    if (!linkFile.endsWith(DesktopLauncherSuffix(), Qt::CaseInsensitive))
        return false;
    // Both layers apply, since a reader undoes the value escapes before it splits the arguments.
    // An argument a$b becomes "a\$b" after quoting and "a\\$b" in the file; 50% becomes "50%%".
    QString exec = EntryValue(DesktopExecQuote(target));
    for (const QString& argument : arguments)
        exec += u' ' + EntryValue(DesktopExecQuote(argument));
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + EntryValue(description) + u'\n';
    text += QStringLiteral("Comment=") + EntryValue(description) + u'\n';
    text += QStringLiteral("Exec=") + exec + u'\n';
    text += QStringLiteral("Path=") + EntryValue(QFileInfo(target).absolutePath()) + u'\n';
    text += QStringLiteral("Terminal=false\n");
    QSaveFile file(linkFile);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    // QSaveFile collects the text in a temporary file and renames it here. An earlier failed write
    // makes commit fail too, so an existing launcher stays as it was.
    if (!file.commit())
        return false;
    // Desktops only start launchers that are marked executable.
    QFile::setPermissions(linkFile, QFile::permissions(linkFile) | QFile::ExeOwner | QFile::ExeUser);
    return true;
}
