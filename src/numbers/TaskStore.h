#pragma once

#include <QByteArray>
#include <QList>
#include <QLockFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// What a number task's send side has reached: nothing sent, an SMS submitted and its state being followed, or sent.
enum class TStoredSendState { Idle = 0, Submitted = 1, Sent = 2 };

// One open number task as the task file keeps it: enough to show it again after a restart and to go on polling.
// Nothing secret: no token, no password.
struct TStoredTask {
    QString Mobile;
    qint32 Pid = 0;
    QString PName;
    int Protype = 0;
    QString RecvMob;
    bool Lock = false;
    // Wall-clock milliseconds since the epoch (UTC): the monotonic tick does not survive a restart.
    qint64 RentedAtMs = 0;
    int PollCount = 0;
    // The SMS texts received so far, oldest first, and the codes found in them in arrival order.
    QStringList Sms;
    QStringList Codes;
    TStoredSendState Send = TStoredSendState::Idle;
    // The receiver and text of the submitted SMS.
    QString SendRecv;
    QString SendText;
    // The task ended at the end of its five minutes; the service may still hold its number until it is released.
    bool Ended = false;

    bool operator==(const TStoredTask&) const = default;
};

// The major version this client writes. A file of a higher major version is set aside rather than misread; within
// one major version fields may be added, and a reader ignores the ones it does not know.
inline constexpr int TaskFileVersion = 1;

enum class TTaskFileStatus {
    Ok,
    Damaged, // not a whole JSON document of the expected shape (a cut write, a changed byte)
    Foreign, // a well-formed file of another program, or of another user or server
    Newer    // written by a client with a higher major version
};

struct TTaskFileRead {
    TTaskFileStatus Status = TTaskFileStatus::Ok;
    QList<TStoredTask> Tasks;
};

// The file's bytes for the tasks of user on server, in the given order.
QByteArray SerializeTaskFile(const QString& user, const QString& server, const QList<TStoredTask>& tasks);
// Reads the bytes of a task file that is to belong to user on server. Fields of a task that are missing or of
// the wrong kind take their defaults; a task without a number or project is dropped.
TTaskFileRead ParseTaskFile(const QByteArray& bytes, const QString& user, const QString& server);
// The file's name for user on server: derived from a hash, so no text of the user's ever becomes part of a path.
QString TaskFileName(const QString& user, const QString& server);

// The name under which the task files of one service are kept: its candidate servers ("host[:port]|..."), which are
// mirrors of one service, in a fixed order, so whichever mirror the probe chooses the same user finds the same file.
QString TaskServiceKey(const QString& servers);
// What earlier clients named the service by in their task files: the address of the mirror they had chosen.
QStringList LegacyTaskServers(const QString& servers);

// What opening the task file of one user on one server found.
struct TTaskStoreOpen {
    QList<TStoredTask> Tasks;
    // A file that could not be read as this user's tasks was renamed to this path; empty when none was.
    QString SetAsidePath;
    TTaskFileStatus SetAsideStatus = TTaskFileStatus::Ok;
    // Another running client holds this user's tasks: this one keeps its own in memory only.
    bool bHeldElsewhere = false;
    // The folder cannot be written (or locked): tasks will not survive a restart.
    bool bUnwritable = false;
};

// The task file of one user on one server in a folder. One client at a time owns it: opening takes a lock that is
// held until the store is destroyed, so a second client of the same user neither restores (and polls) the first
// one's numbers nor overwrites its file. A lock left by a killed client is taken over.
class TTaskStore final {
public:
    // legacy: the servers earlier clients may have named this file's tasks by; a file of theirs is taken over when
    // this one does not exist yet.
    TTaskStore(QString dir, QString user, QString server, QStringList legacy = {});
    ~TTaskStore();
    Q_DISABLE_COPY_MOVE(TTaskStore)

    TTaskStoreOpen Open();
    // Replaces the file atomically; false when this store does not own the file or the write failed.
    bool Save(const QList<TStoredTask>& tasks);
    bool Owned() const;
    QString Path() const { return path; }
    const QString& User() const { return user; }
    const QString& Server() const { return server; }

private:
    // The first legacy file of this user that reads as theirs becomes this file.
    void TakeOverLegacy(TTaskStoreOpen& open);

    QString dir;
    QString user;
    QString server;
    QString path;
    QStringList legacy;
    std::unique_ptr<QLockFile> lock;
};

// Changes the task file of a user who is not logged in here (a reply that came after their session ended): opens it,
// lets change edit the tasks, writes them back and lets go. False when the file is held by another client, cannot be
// read as theirs, or cannot be written.
bool EditTaskFile(const QString& dir, const QString& user, const QString& server,
                  const std::function<void(QList<TStoredTask>&)>& change);
