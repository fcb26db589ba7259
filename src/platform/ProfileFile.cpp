#include "platform/ProfileFile.h"

#include "platform/AnsiCodec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <limits>
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

bool IsBlank(QChar c) {
    return c.unicode() <= 32;
}

QString Trim(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool AsciiEqualsNoCase(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - u'a' + u'A');
        if (x != y)
            return false;
    }
    return true;
}

qsizetype UnitSize(TProfileEncoding e) {
    return e == TProfileEncoding::Utf16LE || e == TProfileEncoding::Utf16BE ? 2 : 1;
}

// Code unit at byte offset at; plain bytes for the 8-bit encodings.
char16_t UnitAt(const QByteArray& bytes, qsizetype at, TProfileEncoding e) {
    const auto b = [&](qsizetype i) { return static_cast<char16_t>(static_cast<quint8>(bytes[i])); };
    switch (e) {
    case TProfileEncoding::Utf16LE:
        return static_cast<char16_t>(b(at) | (b(at + 1) << 8));
    case TProfileEncoding::Utf16BE:
        return static_cast<char16_t>((b(at) << 8) | b(at + 1));
    default:
        return b(at);
    }
}

QString Decode(const QByteArray& bytes, TProfileEncoding e) {
    switch (e) {
    case TProfileEncoding::Ansi:
        return FromAnsi(bytes);
    case TProfileEncoding::Utf8: {
        // The file's own byte-order mark is already gone; a U+FEFF that starts a line is text.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return decoder.decode(bytes);
    }
    default: {
        // Unit for unit, so even stray surrogates survive a rewrite unchanged.
        QString text(bytes.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(UnitAt(bytes, i * 2, e));
        return text;
    }
    }
}

QByteArray Encode(const QString& text, TProfileEncoding e, bool* exact) {
    *exact = true;
    switch (e) {
    case TProfileEncoding::Ansi:
        return ToAnsi(text, exact);
    case TProfileEncoding::Utf8:
        // An unpaired surrogate has no UTF-8 form and comes out as "?".
        *exact = !HasUnpairedSurrogate(text);
        return text.toUtf8();
    default: {
        QByteArray bytes(text.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text[i].unicode();
            const char hi = static_cast<char>(u >> 8);
            const char lo = static_cast<char>(u & 0xFF);
            bytes[i * 2] = e == TProfileEncoding::Utf16LE ? lo : hi;
            bytes[i * 2 + 1] = e == TProfileEncoding::Utf16LE ? hi : lo;
        }
        return bytes;
    }
    }
}

// Whether text has an exact form in encoding e.
bool Encodable(const QString& text, TProfileEncoding e) {
    bool exact = true;
    Encode(text, e, &exact);
    return exact;
}

// The line break a line's bytes end with: CR LF, LF, CR or none.
QString LineBreakOf(const TProfileLine& line, TProfileEncoding e) {
    const qsizetype unit = UnitSize(e);
    const qsizetype units = line.raw.size() / unit;
    const auto at = [&](qsizetype fromEnd) { return UnitAt(line.raw, (units - fromEnd) * unit, e); };
    if (units >= 2 && at(2) == u'\r' && at(1) == u'\n')
        return QStringLiteral("\r\n");
    if (units >= 1 && (at(1) == u'\n' || at(1) == u'\r'))
        return QString(QChar(at(1)));
    return {};
}

// Writes every line of the document in encoding e, with that encoding's byte-order mark. A line keeps its text as
// read and its line break; only bytes that never read as text in the old encoding are lost.
void ConvertProfile(TProfileDocument& document, TProfileEncoding e) {
    for (TProfileLine& line : document.lines) {
        bool exact = true;
        line.raw = Encode(line.text + LineBreakOf(line, document.encoding), e, &exact);
    }
    document.encoding = e;
    document.bom = e == TProfileEncoding::Utf16LE ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
}

enum class TLineKind { Other, Section, Key };

struct TLineInfo {
    TLineKind kind = TLineKind::Other;
    QString name;  // section or key name, trimmed
    QString value; // trimmed, quotes removed
};

TLineInfo Classify(const QString& text) {
    const QString line = Trim(text);
    TLineInfo info;
    if (line.startsWith(u'[')) {
        info.kind = TLineKind::Section;
        const qsizetype close = line.indexOf(u']');
        info.name = Trim(close < 0 ? line.mid(1) : line.mid(1, close - 1));
        return info;
    }
    if (line.startsWith(u';'))
        return info;
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
        return info;
    info.kind = TLineKind::Key;
    info.name = Trim(line.left(eq));
    info.value = Trim(line.mid(eq + 1));
    if (info.value.size() >= 2 && info.value.startsWith(u'"') && info.value.endsWith(u'"'))
        info.value = info.value.mid(1, info.value.size() - 2);
    return info;
}

struct TLocation {
    qsizetype section = -1;    // index of the section's header line
    qsizetype key = -1;        // index of the key's line
    qsizetype lastFilled = -1; // last non-blank line of the section
};

TLocation Locate(const TProfileDocument& doc, const QString& section, const QString& key) {
    TLocation at;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const TLineInfo info = Classify(doc.lines[i].text);
        if (at.section < 0) {
            if (info.kind == TLineKind::Section && AsciiEqualsNoCase(info.name, section)) {
                at.section = i;
                at.lastFilled = i;
            }
            continue;
        }
        if (info.kind == TLineKind::Section)
            break;
        if (!Trim(doc.lines[i].text).isEmpty())
            at.lastFilled = i;
        if (info.kind == TLineKind::Key && AsciiEqualsNoCase(info.name, key)) {
            at.key = i;
            break;
        }
    }
    return at;
}

bool HasLineBreak(const QString& text) {
    return text.contains(u'\r') || text.contains(u'\n');
}

QString UpToNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

bool LineEnded(const TProfileLine& line, TProfileEncoding e) {
    if (line.raw.size() < UnitSize(e))
        return false;
    const char16_t last = UnitAt(line.raw, line.raw.size() - UnitSize(e), e);
    return last == u'\n' || last == u'\r';
}

// Whether the folder of path refuses new files to this process, as a read-only folder does.
bool FolderRefusesNewFiles(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
#ifdef Q_OS_UNIX
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
#else
    return !QFileInfo(folder).isWritable();
#endif
}

// Writes over the existing file and then cuts it to length: a file that shrinks or keeps its size
// needs no new disk space, so a full disk cannot leave it emptied.
bool OverwriteInPlace(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.resize(bytes.size()))
        return false;
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0)
        return false;
#endif
    file.close();
    return file.error() == QFileDevice::NoError;
}

std::optional<int> ParseInteger(const QString& text) {
    if (text.isEmpty() || text.size() > 12)
        return std::nullopt;
    qsizetype p = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        ++p;
    }
    if (p == text.size())
        return std::nullopt;
    qint64 n = 0;
    for (; p < text.size(); ++p) {
        const char16_t c = text[p].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c - u'0');
    }
    if (negative)
        n = -n;
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(n);
}

} // namespace

TProfileDocument ParseProfile(const QByteArray& bytes) {
    TProfileDocument doc;
    if (bytes.startsWith("\xFF\xFE")) {
        doc.encoding = TProfileEncoding::Utf16LE;
        doc.bom = bytes.left(2);
    } else if (bytes.startsWith("\xFE\xFF")) {
        doc.encoding = TProfileEncoding::Utf16BE;
        doc.bom = bytes.left(2);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        doc.encoding = TProfileEncoding::Utf8;
        doc.bom = bytes.left(3);
    }
    const qsizetype unit = UnitSize(doc.encoding);
    const qsizetype begin = doc.bom.size();
    // A half code unit at the end of a UTF-16 file is dropped.
    const qsizetype end = begin + (bytes.size() - begin) / unit * unit;

    qsizetype start = begin;
    qsizetype p = begin;
    while (p < end) {
        const char16_t c = UnitAt(bytes, p, doc.encoding);
        if (c != u'\r' && c != u'\n') {
            p += unit;
            continue;
        }
        const qsizetype contentEnd = p;
        p += unit;
        if (c == u'\r' && p < end && UnitAt(bytes, p, doc.encoding) == u'\n')
            p += unit;
        doc.lines << TProfileLine{bytes.mid(start, p - start),
                                  Decode(bytes.mid(start, contentEnd - start), doc.encoding)};
        start = p;
    }
    if (start < end)
        doc.lines << TProfileLine{bytes.mid(start, end - start), Decode(bytes.mid(start, end - start), doc.encoding)};
    return doc;
}

QByteArray SerializeProfile(const TProfileDocument& document) {
    QByteArray bytes = document.bom;
    for (const TProfileLine& line : document.lines)
        bytes += line.raw;
    return bytes;
}

std::optional<QString> ProfileValue(const TProfileDocument& document, const QString& section, const QString& key) {
    const QString s = Trim(UpToNul(section));
    const QString k = Trim(UpToNul(key));
    if (k.isEmpty())
        return std::nullopt;
    const TLocation at = Locate(document, s, k);
    if (at.key < 0)
        return std::nullopt;
    return Classify(document.lines[at.key].text).value;
}

TProfileSetResult SetProfileValue(TProfileDocument& document, const QString& section, const QString& key,
                                  const QString& value) {
    // Text after a NUL never reached the file in the system this replaces.
    const QString s = Trim(UpToNul(section));
    const QString k = Trim(UpToNul(key));
    QString v = UpToNul(value);
    // A line break in any part would split the line and plant keys of its own.
    if (HasLineBreak(s) || HasLineBreak(k) || HasLineBreak(v) || s.contains(u']') || k.isEmpty() || k.contains(u'=') ||
        k.startsWith(u'[') || k.startsWith(u';'))
        return TProfileSetResult::Refused;
    if (!v.isEmpty() &&
        (IsBlank(v.front()) || IsBlank(v.back()) || (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))))
        v = u'"' + v + u'"';

    // Text the file's encoding cannot carry turns the whole file into UTF-16, which carries every character (and
    // which the reader takes by its byte-order mark), rather than into question marks.
    if (document.encoding != TProfileEncoding::Utf16LE && document.encoding != TProfileEncoding::Utf16BE &&
        !Encodable(s + k + v, document.encoding))
        ConvertProfile(document, TProfileEncoding::Utf16LE);
    const TProfileEncoding e = document.encoding;
    // A value cut at a NUL is stored, but not as given.
    bool exact = !value.contains(QChar(u'\0'));
    const auto makeLine = [&](const QString& text) {
        bool ok = true;
        TProfileLine line{Encode(text + QStringLiteral("\r\n"), e, &ok), text};
        exact = exact && ok;
        return line;
    };
    const auto endLine = [&](qsizetype index) {
        if (index >= 0 && !LineEnded(document.lines[index], e)) {
            bool ok = true;
            document.lines[index].raw += Encode(QStringLiteral("\r\n"), e, &ok);
        }
    };

    const TLocation at = Locate(document, s, k);
    if (at.key >= 0) {
        // The key keeps its spelling in the file; only its value changes.
        const QString name = Classify(document.lines[at.key].text).name;
        const bool ended = LineEnded(document.lines[at.key], e);
        document.lines[at.key] = makeLine(name + u'=' + v);
        if (!ended && at.key == document.lines.size() - 1) {
            // Keep a file that ended without a line break ending the same way.
            document.lines[at.key].raw.chop(2 * UnitSize(e));
        }
    } else if (at.section >= 0) {
        endLine(at.lastFilled);
        document.lines.insert(at.lastFilled + 1, makeLine(k + u'=' + v));
    } else {
        endLine(document.lines.size() - 1);
        document.lines << makeLine(u'[' + s + u']') << makeLine(k + u'=' + v);
    }
    return exact ? TProfileSetResult::Exact : TProfileSetResult::Substituted;
}

QString TProfileDocument::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    return ProfileValue(*this, section, key).value_or(defaultValue);
}

int TProfileDocument::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    const auto text = ProfileValue(*this, section, key);
    if (!text)
        return defaultValue;
    return ParseInteger(*text).value_or(defaultValue);
}

bool TProfileDocument::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::optional<QByteArray> TProfileStorage::Load(const QString& path, qint64 maxSize, bool* missing) {
    QFile file(path);
    *missing = !file.exists();
    if (*missing)
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(maxSize + 1);
    if (bytes.size() > maxSize || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool TProfileStorage::Store(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly))
        return file.write(bytes) == bytes.size() && file.commit();
    // A temporary file needs a writable folder; a writable file in a read-only folder is still
    // written, in place, rather than never saved at all.
    return QFileInfo::exists(path) && FolderRefusesNewFiles(path) && OverwriteInPlace(path, bytes);
}

int TProfileStorage::RemoveStaleTemporaries(const QString& path, qint64 minAgeMs) {
    const QFileInfo target(path);
    QDir folder = target.absoluteDir();
    const QString prefix = target.fileName() + u'.';
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int removed = 0;
    const QFileInfoList candidates = folder.entryInfoList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : candidates) {
        const QString suffix = file.fileName().mid(prefix.size());
        const bool tempName = std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        });
        if (!tempName || file.isSymLink() || file.lastModified().toUTC().msecsTo(now) < minAgeMs)
            continue;
        if (folder.remove(file.fileName()))
            ++removed;
    }
    return removed;
}

TProfileStorage& TProfileStorage::Disk() {
    static TProfileStorage disk;
    return disk;
}

TProfileFile::TProfileFile(QString path, TProfileStorage& storage) : FPath(std::move(path)), FStorage(&storage) {}

TProfileDocument TProfileFile::Read() const {
    bool missing = false;
    const auto bytes = FStorage->Load(FPath, MaxFileSize, &missing);
    return bytes ? ParseProfile(*bytes) : TProfileDocument();
}

QString TProfileFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    return Read().ReadString(section, key, defaultValue);
}

int TProfileFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    return Read().ReadInteger(section, key, defaultValue);
}

bool TProfileFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    return Read().ReadBool(section, key, defaultValue);
}

bool TProfileFile::WriteString(const QString& section, const QString& key, const QString& value) {
    return WriteValues(section, {{key, value}});
}

bool TProfileFile::WriteValues(const QString& section, const QList<QPair<QString, QString>>& values) {
    bool missing = false;
    // A file that cannot be read whole is never replaced: that would lose what it holds.
    const auto bytes = FStorage->Load(FPath, MaxFileSize, &missing);
    if (!bytes)
        return false;
    TProfileDocument doc = ParseProfile(*bytes);
    bool exact = true;
    bool changed = false;
    for (const auto& [key, value] : values) {
        const TProfileSetResult result = SetProfileValue(doc, section, key, value);
        exact = exact && result == TProfileSetResult::Exact;
        changed = changed || result != TProfileSetResult::Refused;
    }
    if (!changed)
        return values.isEmpty();
    const QByteArray updated = SerializeProfile(doc);
    if ((missing || updated != *bytes) && !FStorage->Store(FPath, updated))
        return false;
    return exact;
}

bool TProfileFile::WriteInteger(const QString& section, const QString& key, int value) {
    return WriteString(section, key, QString::number(value));
}

bool TProfileFile::WriteBool(const QString& section, const QString& key, bool value) {
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
