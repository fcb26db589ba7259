/*
 * Keeps a user's number tasks on disk as one indented JSON file per pair of user and server, named
 * by a hash of the two. A store must be opened before it can save: opening takes a lock file,
 * reads and checks the JSON, and either hands back the tasks, takes them over from a file under an
 * older name, or moves an unusable file aside. The lock is the shared state everything hangs on,
 * since saving refuses without it. Parsing and serializing touch no disk and mirror each other, so
 * a field added to one needs its counterpart in the other.
 */
#include "numbers/TaskStore.h"

#include "platform/ProfileFile.h"
#include "platform/SplitText.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

#include <algorithm>
#include <optional>

namespace {

// Marks the file as this program's task file, so a foreign JSON file is never read as one.
const QString FormatName = QStringLiteral("orvane-number-tasks");
// Far larger than any real list of open tasks; a bigger file is not read into memory.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

QJsonArray ToArray(const QStringList& list) {
    QJsonArray array;
    for (const QString& s : list)
        array.append(s);
    return array;
}

// A value that is not an array gives an empty list, and entries that are not strings are dropped,
// so the entries after them move up.
QStringList ToList(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& v : value.toArray())
        if (v.isString())
            list << v.toString();
    return list;
}

QJsonObject ToJson(const TStoredTask& t) {
    QJsonObject o;
    o[QStringLiteral("mobile")] = t.Mobile;
    o[QStringLiteral("pid")] = t.Pid;
    o[QStringLiteral("pname")] = t.PName;
    o[QStringLiteral("protype")] = t.Protype;
    o[QStringLiteral("recvmob")] = t.RecvMob;
    o[QStringLiteral("lock")] = t.Lock;
    // A double holds every millisecond of the next few hundred thousand years exactly.
    o[QStringLiteral("rentedAt")] = static_cast<double>(t.RentedAtMs);
    o[QStringLiteral("polls")] = t.PollCount;
    o[QStringLiteral("sms")] = ToArray(t.Sms);
    o[QStringLiteral("codes")] = ToArray(t.Codes);
    QJsonObject send;
    // Stored as a bare number that FromJson reads back as 1 for Submitted and 2 for Sent, so
    // renumbering the enumerators would change the meaning of files already written.
    send[QStringLiteral("state")] = static_cast<int>(t.Send);
    send[QStringLiteral("recv")] = t.SendRecv;
    send[QStringLiteral("text")] = t.SendText;
    o[QStringLiteral("send")] = send;
    // Written only when set: a client that does not know the field takes the task as open, polls it once and ends it.
    if (t.Ended)
        o[QStringLiteral("ended")] = true;
    return o;
}

// The fallback also covers numbers that are not whole or do not fit an int: 2.5 reads as 0 by
// default, not as 2.
int IntField(const QJsonObject& o, const QString& key, int fallback = 0) {
    const QJsonValue v = o.value(key);
    return v.isDouble() ? v.toInt(fallback) : fallback;
}

// Only a missing number or a pid of 0 rejects the entry; every other missing or mistyped field
// takes a harmless default, so one bad field does not cost the user the task.
std::optional<TStoredTask> FromJson(const QJsonObject& o) {
    TStoredTask t;
    t.Mobile = o.value(QStringLiteral("mobile")).toString();
    t.Pid = IntField(o, QStringLiteral("pid"));
    if (t.Mobile.isEmpty() || t.Pid == 0)
        return std::nullopt;
    t.PName = o.value(QStringLiteral("pname")).toString();
    t.Protype = IntField(o, QStringLiteral("protype"));
    if (t.Protype < 0 || t.Protype > 2)
        t.Protype = 0;
    t.RecvMob = o.value(QStringLiteral("recvmob")).toString();
    t.Lock = o.value(QStringLiteral("lock")).toBool();
    t.RentedAtMs = static_cast<qint64>(o.value(QStringLiteral("rentedAt")).toDouble());
    t.PollCount = std::max(0, IntField(o, QStringLiteral("polls")));
    t.Sms = ToList(o.value(QStringLiteral("sms")));
    t.Codes = ToList(o.value(QStringLiteral("codes")));
    const QJsonObject send = o.value(QStringLiteral("send")).toObject();
    const int state = IntField(send, QStringLiteral("state"));
    // Any other value, such as 7 or a missing state, reads as Idle.
    t.Send = state == 1 ? TStoredSendState::Submitted : state == 2 ? TStoredSendState::Sent : TStoredSendState::Idle;
    t.SendRecv = send.value(QStringLiteral("recv")).toString();
    t.SendText = send.value(QStringLiteral("text")).toString();
    t.Ended = o.value(QStringLiteral("ended")).toBool();
    return t;
}

// Where a file that cannot be read goes: beside it, with why and when in its name, never over an earlier one.
QString SetAsideName(const QString& path, TTaskFileStatus status) {
    const QString why = status == TTaskFileStatus::Newer     ? QStringLiteral("newer")
                        : status == TTaskFileStatus::Foreign ? QStringLiteral("foreign")
                                                             : QStringLiteral("damaged");
    const QString stem =
        path + u'.' + why + u'-' + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString candidate = stem;
    // The first name has no counter; a second file set aside within the same second gets "-2", the
    // next "-3".
    for (int i = 2; QFileInfo::exists(candidate); ++i)
        candidate = stem + u'-' + QString::number(i);
    return candidate;
}

} // namespace

QByteArray SerializeTaskFile(const QString& user, const QString& server, const QList<TStoredTask>& tasks) {
    QJsonObject root;
    root[QStringLiteral("format")] = FormatName;
    root[QStringLiteral("version")] = TaskFileVersion;
    root[QStringLiteral("user")] = user;
    root[QStringLiteral("server")] = server;
    QJsonArray list;
    for (const TStoredTask& t : tasks)
        list.append(ToJson(t));
    root[QStringLiteral("tasks")] = list;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// The checks run from the outside in: JSON, format, version, owner, tasks. A file of a higher
// version is therefore reported as Newer before its other fields are trusted to mean what they
// mean here. Success sets no status, so the default of Status must be the one Open takes as Ok.
TTaskFileRead ParseTaskFile(const QByteArray& bytes, const QString& user, const QString& server) {
    TTaskFileRead read;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        read.Status = TTaskFileStatus::Damaged;
        return read;
    }
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != FormatName) {
        read.Status = TTaskFileStatus::Foreign;
        return read;
    }
    const QJsonValue version = root.value(QStringLiteral("version"));
    // toInt() gives 0 for a fraction, so 1.5 is refused here together with 0 and negative
    // versions.
    if (!version.isDouble() || version.toInt() < 1) {
        read.Status = TTaskFileStatus::Damaged;
        return read;
    }
    if (version.toInt() > TaskFileVersion) {
        read.Status = TTaskFileStatus::Newer;
        return read;
    }
    if (root.value(QStringLiteral("user")).toString() != user ||
        root.value(QStringLiteral("server")).toString() != server) {
        read.Status = TTaskFileStatus::Foreign;
        return read;
    }
    const QJsonValue tasks = root.value(QStringLiteral("tasks"));
    if (!tasks.isArray()) {
        read.Status = TTaskFileStatus::Damaged;
        return read;
    }
    // An entry that is not an object becomes an empty one, which FromJson rejects; the remaining
    // tasks are still read.
    for (const QJsonValue& v : tasks.toArray())
        if (const auto task = FromJson(v.toObject()))
            read.Tasks << *task;
    return read;
}

// User "ab" with server "c" hashes "2:ab", a line break and "c". The name keeps 32 hex digits,
// half of the SHA-256. Any change to the key or the cut gives every existing file a name that is
// no longer looked for.
QString TaskFileName(const QString& user, const QString& server) {
    // The length of the user name goes in first, so no pair of user and server can stand for another.
    const QByteArray key = QByteArray::number(user.size()) + ':' + user.toUtf8() + '\n' + server.toUtf8();
    return QStringLiteral("tasks-%1.json")
        .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32)));
}

// Order, case and repeats of the hosts do not matter: "B|a|b" and "a|b" both give "service:a|b",
// so rearranging the server list still leads to the same task file.
QString TaskServiceKey(const QString& servers) {
    QStringList hosts;
    for (const QString& host : servers.split(u'|', Qt::SkipEmptyParts))
        if (const QString name = TrimBlanks(host).toLower(); !name.isEmpty())
            hosts << name;
    hosts.sort();
    hosts.removeDuplicates();
    return QStringLiteral("service:") + hosts.join(u'|');
}

// Unlike TaskServiceKey this keeps the case and order of the hosts, because each result must
// equal, character for character, the server text that an older file was named after and has
// recorded inside.
QStringList LegacyTaskServers(const QString& servers) {
    QStringList urls;
    for (const QString& host : servers.split(u'|', Qt::SkipEmptyParts))
        if (const QString name = TrimBlanks(host); !name.isEmpty())
            urls << QStringLiteral("http://") + name + u'/';
    return urls;
}

// Returns false without calling change when the file is locked, even by another store in this
// process. With no file yet, or one that was set aside, change starts from an empty list. The lock
// goes when the local store is destroyed on return.
bool EditTaskFile(const QString& dir, const QString& user, const QString& server,
                  const std::function<void(QList<TStoredTask>&)>& change) {
    TTaskStore store(dir, user, server);
    TTaskStoreOpen open = store.Open();
    if (!store.Owned())
        return false;
    change(open.Tasks);
    return store.Save(open.Tasks);
}

TTaskStore::TTaskStore(QString folder, QString userName, QString serverName, QStringList legacyServers)
    : dir(std::move(folder)), user(std::move(userName)), server(std::move(serverName)),
      legacy(std::move(legacyServers)) {
    // Built from the members, as the parameters have been moved from. Nothing is read or locked
    // until Open.
    path = QDir(dir).filePath(TaskFileName(user, server));
}

TTaskStore::~TTaskStore() = default;

// False before Open, and after an Open that could not get the lock or could not move a bad file
// aside.
bool TTaskStore::Owned() const {
    return lock && lock->isLocked();
}

// The lock comes first, so that nobody else can be writing while stale temporaries are removed,
// the file is read or a bad one is renamed. Whenever the result says bHeldElsewhere or bUnwritable
// the lock has been dropped, and Save then refuses.
TTaskStoreOpen TTaskStore::Open() {
    TTaskStoreOpen open;
    QDir().mkpath(dir);
    lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    // Held for the whole session, however long: only a dead holder makes the lock stale.
    lock->setStaleLockTime(0);
    // Does not wait. LockFailedError means that someone else holds the lock; other errors mean
    // that the lock file could not be created at all.
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            open.bHeldElsewhere = true;
        else
            open.bUnwritable = true;
        lock.reset();
        return open;
    }
    // The lock is ours, so a temporary beside the file is what a killed write of an earlier run left.
    TProfileStorage::Disk().RemoveStaleTemporaries(path, 0);
    QFile file(path);
    if (!file.exists()) {
        TakeOverLegacy(open);
        return open;
    }
    QByteArray bytes;
    TTaskFileRead read;
    // A file that cannot be opened or is too large counts as damaged without being parsed, and is
    // set aside like one with broken JSON.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileBytes)
        read.Status = TTaskFileStatus::Damaged;
    else
        read = ParseTaskFile(file.readAll(), user, server);
    // Closed before the rename below, since Windows does not rename a file that is held open this
    // way.
    file.close();
    if (read.Status == TTaskFileStatus::Ok) {
        open.Tasks = read.Tasks;
        return open;
    }
    const QString aside = SetAsideName(path, read.Status);
    // After a successful rename the lock stays held and the task list is empty, so the next Save
    // starts a fresh file under the usual name.
    if (QFile::rename(path, aside)) {
        open.SetAsidePath = aside;
        open.SetAsideStatus = read.Status;
    } else {
        // Left where it is, and never overwritten: this run keeps its tasks in memory.
        open.bUnwritable = true;
        lock.reset();
    }
    return open;
}

// The first older file that reads well wins, in the order of legacy; unreadable ones are skipped
// and stay where they are. Needs the lock held, because it goes through Save.
void TTaskStore::TakeOverLegacy(TTaskStoreOpen& open) {
    for (const QString& old : legacy) {
        const QString oldPath = QDir(dir).filePath(TaskFileName(user, old));
        QFile file(oldPath);
        if (!file.exists() || file.size() > MaxFileBytes || !file.open(QIODevice::ReadOnly))
            continue;
        // Checked against the old server text, which is what the file recorded; comparing with the
        // present server would reject it as Foreign.
        const TTaskFileRead read = ParseTaskFile(file.readAll(), user, old);
        file.close();
        if (read.Status != TTaskFileStatus::Ok)
            continue;
        // Written under the new name before the old one goes, so a kill in between loses nothing.
        if (!Save(read.Tasks))
            return;
        QFile::remove(oldPath);
        open.Tasks = read.Tasks;
        return;
    }
}

// QSaveFile writes to a temporary and replaces the real file only in commit, so a failure at any
// step leaves the previous task file as it was.
bool TTaskStore::Save(const QList<TStoredTask>& tasks) {
    if (!Owned())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = SerializeTaskFile(user, server, tasks);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
