#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>
#include <optional>

// The text encodings a profile file can be in; the byte-order mark at its start decides.
enum class TProfileEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// One line as read: its exact bytes (line break included), so that a write leaves every line it
// does not change byte for byte as it was, and its decoded text without the line break.
struct TProfileLine {
    QByteArray raw;
    QString text;
};

// A profile file's contents, read once; its reads follow the same rules as TProfileFile's.
struct TProfileDocument {
    TProfileEncoding encoding = TProfileEncoding::Ansi;
    QByteArray bom;
    QList<TProfileLine> lines;

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
};

// Splits file contents into lines (ending at CR LF, LF or CR) in the encoding its byte-order mark
// names, the ANSI code page without one. Never fails: damaged input just gives odd lines.
TProfileDocument ParseProfile(const QByteArray& bytes);
QByteArray SerializeProfile(const TProfileDocument& document);

// The value of key in section (names compared without regard to ASCII case, the first occurrence
// counts), trimmed of blanks and stripped of one pair of enclosing double quotes.
std::optional<QString> ProfileValue(const TProfileDocument& document, const QString& section, const QString& key);

enum class TProfileSetResult {
    Exact,       // stored as given
    Substituted, // stored, but some characters had no form in the file's code page
    Refused,     // names or value cannot form a line (line breaks, "=" in a key, "]" in a section)
};

// Rewrites the key's line, or adds the key at the end of its section, or adds the section at the
// end of the document. A value that would lose blanks or quotes on reading is written quoted. When the
// document's encoding cannot carry the names or the value, the whole document is first turned into
// UTF-16 (little-endian, with its byte-order mark), so that no character becomes "?".
TProfileSetResult SetProfileValue(TProfileDocument& document, const QString& section, const QString& key,
                                  const QString& value);

// Where a profile file's bytes come from and go to: the disk, unless a test puts in its own to
// count or refuse the operations.
class TProfileStorage {
public:
    TProfileStorage() = default;
    virtual ~TProfileStorage() = default;
    Q_DISABLE_COPY_MOVE(TProfileStorage)

    // The whole file through one open. A missing file gives no bytes and sets *missing; a file that
    // cannot be read whole, or is larger than maxSize, gives nullopt.
    virtual std::optional<QByteArray> Load(const QString& path, qint64 maxSize, bool* missing);
    // Puts bytes in the file's place in one replacement: a temporary file renamed over it, or, when
    // the folder admits no new file but the file itself is writable, the file overwritten in place.
    virtual bool Store(const QString& path, const QByteArray& bytes);
    // Removes the temporary files ("<file name>.XXXXXX") that a replacement cut short by the end of the
    // process left beside the file, when unchanged for at least minAgeMs: a younger one may be another
    // process's write in flight. Returns how many were removed.
    virtual int RemoveStaleTemporaries(const QString& path, qint64 minAgeMs);

    static TProfileStorage& Disk();
};

// An INI file read and written the way the settings file has always been: created on the first
// write, only the written lines changed, other lines and comments kept, text in the ANSI code page
// unless the file starts with a UTF-16 (or UTF-8) byte-order mark. A write of text the code page
// cannot hold turns the file into UTF-16 with a byte-order mark. Every read reads the file afresh;
// every write replaces the file at once, so it is never left with some of its keys written.
class TProfileFile final {
public:
    explicit TProfileFile(QString path, TProfileStorage& storage = TProfileStorage::Disk());

    const QString& Path() const { return FPath; }

    // The file in one read, for reading several keys; empty when missing or unreadable.
    TProfileDocument Read() const;

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // A value that is not a decimal integer in range, or a missing key, gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // Any integer other than 0 is true; anything that is not an integer gives the default.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    // False when the file could not be written, or when the value was written with characters
    // the file's code page could not hold.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);
    // Sets every key of the list, in its order, in one replacement of the file. False when the file
    // could not be written, or when any value was refused or stored with substituted characters;
    // the other values are written all the same.
    bool WriteValues(const QString& section, const QList<QPair<QString, QString>>& values);

    // Temporary files of interrupted writes (TProfileStorage::RemoveStaleTemporaries); a write of the
    // largest file takes far less than this.
    int RemoveStaleTemporaries() { return FStorage->RemoveStaleTemporaries(FPath, StaleTemporaryAgeMs); }

    // Files beyond this size are not settings files: reads give defaults, writes fail.
    static constexpr qint64 MaxFileSize = 16 * 1024 * 1024;
    static constexpr qint64 StaleTemporaryAgeMs = 5000;

private:
    QString FPath;
    TProfileStorage* FStorage;
};
