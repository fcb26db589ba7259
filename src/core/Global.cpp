/*
 * Gives the rest of the program its user messages, its own location, and small helpers for text,
 * files and processes. Messages, tips and addresses go to whichever presenter is installed; with
 * none they are dropped, and a question is answered as cancelled. The program folder comes from
 * the override if one is set, then from Qt, and before the application object exists from the
 * platform's own lookup. The presenter pointer is atomic and the override sits behind a mutex.
 */
#include "core/Global.h"

#include "platform/FileSystem.h"
#include "platform/PeVersion.h"
#include "platform/Processes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace {

// Atomic for the pointer alone: a caller may still be using the object it loaded, so a presenter
// must outlive such calls.
std::atomic<TPresenter*> GPresenter{nullptr};

std::mutex& AppDirLock() {
    static std::mutex lock;
    return lock;
}

QString& AppDirOverride() {
    static QString dir;
    return dir;
}

#ifdef Q_OS_WIN
constexpr char16_t kSeparator = u'\\';
#else
constexpr char16_t kSeparator = u'/';
#endif

// Blank means no code unit above 32, so empty text counts as blank too.
bool IsBlankText(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() > 32)
            return false;
    }
    return true;
}

} // namespace

void SetPresenter(TPresenter* presenter) {
    GPresenter.store(presenter);
}

TPresenter* Presenter() {
    return GPresenter.load();
}

int ShowMsg(const QString& text, const QString& caption, int kind) {
    // A kind outside 1 to 4 never reaches the presenter.
    if (kind < MsgInfo || kind > MsgQuestion)
        return MsgNoAnswer;
    if (TPresenter* presenter = Presenter())
        return presenter->ShowMsg(text, caption, kind);
    // Nobody to ask: a question counts as cancelled.
    return kind == MsgQuestion ? MsgAnswerCancel : MsgNoAnswer;
}

void ShowTipWithoutPlugin(const QString& text, bool center, int ms) {
    if (TPresenter* presenter = Presenter())
        presenter->ShowTip(text, center, ms);
}

void OpenUrl(const QString& url) {
    if (TPresenter* presenter = Presenter())
        presenter->OpenUrl(url);
}

QString AppExePath() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    const QString exe = OwnExecutablePath();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absoluteFilePath();
}

void SetAppDirOverride(const QString& dir) {
    const std::lock_guard guard(AppDirLock());
    AppDirOverride() = dir;
}

QString AppDir() {
    {
        // The lock covers only the override; the Qt and platform lookups below run without it.
        const std::lock_guard guard(AppDirLock());
        if (!AppDirOverride().isEmpty())
            return WithTrailingBackslash(AppDirOverride());
    }
    if (QCoreApplication::instance())
        return WithTrailingBackslash(QCoreApplication::applicationDirPath());
    const QString exe = AppExePath();
    return exe.isEmpty() ? QString() : WithTrailingBackslash(QFileInfo(exe).absolutePath());
}

QString AppFileName() {
    return QFileInfo(AppExePath()).fileName();
}

// Blank input comes back unchanged: a separator added to an empty path would name the root folder.
QString WithTrailingBackslash(const QString& path) {
    // Qt's own paths use "/" on Windows too: either ends a folder there.
    if (IsBlankText(path) || path.endsWith(kSeparator) || path.endsWith(u'/'))
        return path;
    return path + kSeparator;
}

QString TextBeforeLast(const QString& text, QChar c) {
    const qsizetype at = text.lastIndexOf(c);
    return at < 0 ? text : text.left(at);
}

// The default is for a missing c only: with '.', "a.b" gives "b", while "a." gives an empty
// string.
QString TextAfterLast(const QString& text, QChar c, const QString& defaultText) {
    const qsizetype at = text.lastIndexOf(c);
    return at < 0 ? defaultText : text.mid(at + 1);
}

// Splits at the first match: "a=b=c" with "=" gives left "a" and right "b=c". Without a match the
// whole text lands in right. text must not be the same object as left or right, which are cleared
// before it is read.
void SplitAt(const QString& text, const QString& separator, QString& left, QString& right) {
    left.clear();
    right.clear();
    if (text.isEmpty())
        return;
    // An empty separator is never found, as with a position search that yields 0.
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    if (at < 0) {
        right = text;
        return;
    }
    left = text.left(at);
    right = text.mid(at + 1);
}

// Changes accumulator in place and also returns its new value. An empty first item leaves it
// empty, so the next item gets no separator before it.
QString AppendWithSeparator(QString& accumulator, const QString& item, const QString& separator) {
    if (accumulator.isEmpty())
        accumulator = item;
    else
        accumulator += separator + item;
    return accumulator;
}

QString FormUrlEncode(const QByteArray& bytes, bool spaceAsPlus) {
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // The first range ends at ':', the character after '9' in ASCII, so a colon stays bare.
        const bool plain = (b >= '0' && b <= ':') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' ||
                           b == '.' || b == '/' || b == '_';
        if (plain) {
            out += QChar(b);
        } else if (b == ' ') {
            out += spaceAsPlus ? QStringLiteral("+") : QStringLiteral("%20");
        } else {
            out += u'%';
            // High four bits first: byte 0xE4 becomes "%E4".
            out += QChar(hex[b >> 4]);
            out += QChar(hex[b & 0xF]);
        }
    }
    return out;
}

// A missing file, a folder and an empty file all give 0.
quint32 FileSizeOf(const QString& fileName) {
    if (fileName.isEmpty())
        return 0;
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir())
        return 0;
    return static_cast<quint32>(static_cast<quint64>(info.size()) & 0xFFFFFFFFu);
}

QString FileVersionText(const QString& fileName) {
    const auto version = ReadPeFileVersion(fileName);
    if (!version)
        return QStringLiteral("1.0.0.0");
    return QStringLiteral("%1.%2.%3.%4").arg((*version)[0]).arg((*version)[1]).arg((*version)[2]).arg((*version)[3]);
}

int KillProcessByName(const QString& name) {
    return KillProcessesByName(name);
}
