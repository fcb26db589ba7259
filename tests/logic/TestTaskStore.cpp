/*
 * Checks that a user's task list survives being saved and loaded, and that a file which can't be
 * used costs no data. The parsing tests work on bytes in memory through SerializeTaskFile and
 * ParseTaskFile. The store tests run TTaskStore in a temporary folder, calling Open before Save,
 * and then read the file back from disk to see what was really written. Both kinds share one user
 * and server pair, since a file counts as readable only for the pair it was written for.
 */
#include "numbers/TaskStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString User = QStringLiteral("demo");
const QString Server = QStringLiteral("http://127.0.0.1:8080/");

// Builds a task in one of two shapes: sparse, with the later fields left at their defaults, or
// full, with those set too. Tests that expect an Idle send state rely on the sparse shape.
TStoredTask Task(const QString& mobile, bool full = false) {
    TStoredTask t;
    t.Mobile = mobile;
    t.Pid = 16;
    t.PName = QStringLiteral("项目乙");
    t.Protype = 2;
    t.RecvMob = QStringLiteral("10690001,10690002");
    // Needs more than 32 bits and is not a whole number of seconds, so narrowing or rounding it
    // would give back a different value.
    t.RentedAtMs = 1767225600123;
    if (full) {
        t.Lock = true;
        t.PollCount = 7;
        // Non-ASCII text, quotes and a tab make the serializer prove its encoding and escaping.
        t.Sms = QStringList{QStringLiteral("您的验证码是 8866"), QStringLiteral("第二条 \"引号\"\t1234")};
        t.Codes = QStringList{QStringLiteral("8866"), QStringLiteral("1234")};
        t.Send = TStoredSendState::Submitted;
        t.SendRecv = QStringLiteral("10690002");
        t.SendText = QStringLiteral("ZC 注册");
    }
    return t;
}

// A file that can't be opened reads as empty bytes. ParseTaskFile calls those Damaged and returns
// no tasks, so a missing file can't pass for a saved one.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check here marks the test as failed but returns only from this helper; the calling test
// carries on.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name. Renaming one of such a pair means renaming the other.
class TestTaskStore final : public QObject {
    Q_OBJECT
private slots:
    void roundTrip();
    void reading_data();
    void reading();
    void fileNameHidesTheUser();
    void badFilesSetAside_data();
    void badFilesSetAside();
    void oneClientAtATime();
    void unwritableFolder();
};

void TestTaskStore::roundTrip() {
    // One full and one sparse task, so set values and defaults both have to come back, in the same
    // order.
    const QList<TStoredTask> tasks{Task(QStringLiteral("13800000001"), true), Task(QStringLiteral("13800000002"))};
    const QByteArray bytes = SerializeTaskFile(User, Server, tasks);
    const TTaskFileRead read = ParseTaskFile(bytes, User, Server);
    QCOMPARE(read.Status, TTaskFileStatus::Ok);
    QCOMPARE(read.Tasks, tasks);
    // Nothing that logs in is ever written.
    QVERIFY(!bytes.contains("token"));
    QVERIFY(!bytes.contains("pwd"));
}

void TestTaskStore::reading_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TTaskFileStatus>("status");
    QTest::addColumn<QStringList>("mobiles");
    const QByteArray whole = SerializeTaskFile(User, Server, {Task(QStringLiteral("13800000001"))});
    // Ends in a comma inside an open object, so each row that uses it must add the remaining
    // fields and the closing brace.
    const QByteArray head = R"({"format":"orvane-number-tasks","user":"demo","server":"http://127.0.0.1:8080/",)";
    QTest::newRow("whole") << whole << TTaskFileStatus::Ok << QStringList{"13800000001"};
    QTest::newRow("cut short") << whole.left(whole.size() - 20) << TTaskFileStatus::Damaged << QStringList();
    QTest::newRow("empty") << QByteArray() << TTaskFileStatus::Damaged << QStringList();
    // The replacement matches the serializer's exact spacing. If that layout changed, nothing
    // would be replaced and the row would parse as Ok.
    QTest::newRow("a byte changed") << QByteArray(whole).replace("\"tasks\": [", "\"tasks\": {")
                                    << TTaskFileStatus::Damaged << QStringList();
    // With neither format nor version this is Foreign, while the right format without a version is
    // Damaged, so the format has to be judged first.
    QTest::newRow("another program's JSON")
        << QByteArray(R"({"tasks":[]})") << TTaskFileStatus::Foreign << QStringList();
    QTest::newRow("another user's") << SerializeTaskFile(QStringLiteral("other"), Server, {Task("13800000001")})
                                    << TTaskFileStatus::Foreign << QStringList();
    QTest::newRow("another server's") << SerializeTaskFile(User, QStringLiteral("http://b/"), {Task("13800000001")})
                                      << TTaskFileStatus::Foreign << QStringList();
    QTest::newRow("newer major version") << head + R"("version":2,"tasks":[]})" << TTaskFileStatus::Newer
                                         << QStringList();
    QTest::newRow("no version") << head + R"("tasks":[]})" << TTaskFileStatus::Damaged << QStringList();
    // A later client of the same major version adds fields; an older one lacks some: both read.
    QTest::newRow("unknown and missing fields")
        << head + R"("version":1,"written":"later","tasks":[{"mobile":"13800000003","pid":16,"colour":"red"},)"
                  R"({"mobile":"","pid":16},{"pid":16},{"mobile":"13800000004","pid":"x"},)"
                  R"({"mobile":"13800000005","pid":17,"protype":9,"sms":["a",3],"send":{"state":5}}]})"
        << TTaskFileStatus::Ok << QStringList{"13800000003", "13800000005"};
}

void TestTaskStore::reading() {
    QFETCH(QByteArray, bytes);
    QFETCH(TTaskFileStatus, status);
    QFETCH(QStringList, mobiles);
    const TTaskFileRead read = ParseTaskFile(bytes, User, Server);
    QCOMPARE(read.Status, status);
    QStringList found;
    for (const TStoredTask& t : read.Tasks) {
        found << t.Mobile;
        // Out-of-range values must be brought back into range: the row with protype 9 has to yield
        // 0 to 2, and its send state 5 has to become Idle.
        QVERIFY(t.Protype >= 0 && t.Protype <= 2);
        QCOMPARE(t.Send, TStoredSendState::Idle);
    }
    QCOMPARE(found, mobiles);
}

void TestTaskStore::fileNameHidesTheUser() {
    const QString name = TaskFileName(QStringLiteral("../../etc/passwd 用户"), Server);
    QVERIFY(name.startsWith(QStringLiteral("tasks-")));
    QVERIFY(!name.contains(u'/') && !name.contains(u'\\') && !name.contains(QStringLiteral("..")));
    QCOMPARE(TaskFileName(User, Server), TaskFileName(User, Server));
    // Neither the user alone nor a shift of text between user and server gives the same file.
    QVERIFY(TaskFileName(User, Server) != TaskFileName(QStringLiteral("other"), Server));
    // Both pairs join to "abc", so a name made from plain concatenation would collide.
    QVERIFY(TaskFileName(QStringLiteral("ab"), QStringLiteral("c")) !=
            TaskFileName(QStringLiteral("a"), QStringLiteral("bc")));
}

void TestTaskStore::badFilesSetAside_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TTaskFileStatus>("status");
    QTest::addColumn<QString>("marker");
    QTest::newRow("cut short") << QByteArray(R"({"format":"orvane-number-tasks","version":1,"tas)")
                               << TTaskFileStatus::Damaged << ".damaged-";
    QTest::newRow("not an object") << QByteArray("[1,2,3]") << TTaskFileStatus::Damaged << ".damaged-";
    QTest::newRow("another program's") << QByteArray(R"({"a":1})") << TTaskFileStatus::Foreign << ".foreign-";
    // Has no user or server yet must be Newer, so the version is judged before the owner.
    QTest::newRow("newer") << QByteArray(R"({"format":"orvane-number-tasks","version":3,"tasks":[]})")
                           << TTaskFileStatus::Newer << ".newer-";
}

void TestTaskStore::badFilesSetAside() {
    QFETCH(QByteArray, bytes);
    QFETCH(TTaskFileStatus, status);
    QFETCH(QString, marker);
    // Declared before the store, so the store is destroyed first and the folder is removed after
    // it.
    QTemporaryDir dir;
    const QString path = dir.filePath(TaskFileName(User, Server));
    WriteAll(path, bytes);
    TTaskStore store(dir.path(), User, Server);
    const TTaskStoreOpen open = store.Open();
    QVERIFY(open.Tasks.isEmpty());
    QCOMPARE(open.SetAsideStatus, status);
    QVERIFY2(open.SetAsidePath.contains(marker), qPrintable(open.SetAsidePath));
    // Kept whole beside the file, nothing lost; the new tasks go to the usual name.
    QCOMPARE(ReadAll(open.SetAsidePath), bytes);
    QVERIFY(!QFile::exists(path));
    // Setting a file aside must leave the store usable: this Save succeeds without a second Open.
    QVERIFY(store.Save({Task(QStringLiteral("13800000001"))}));
    QCOMPARE(ParseTaskFile(ReadAll(path), User, Server).Tasks.size(), 1);
}

void TestTaskStore::oneClientAtATime() {
    QTemporaryDir dir;
    const QList<TStoredTask> first{Task(QStringLiteral("13800000001"))};
    // Held by pointer so that the test can end this client midway, while the other stores live on.
    auto a = std::make_unique<TTaskStore>(dir.path(), User, Server);
    QVERIFY(!a->Open().bHeldElsewhere);
    QVERIFY(a->Save(first));
    // A second client of the same user neither gets the first one's tasks nor writes over them.
    TTaskStore b(dir.path(), User, Server);
    const TTaskStoreOpen second = b.Open();
    QVERIFY(second.bHeldElsewhere);
    QVERIFY(second.Tasks.isEmpty());
    QVERIFY(!b.Save({Task(QStringLiteral("13800000009"))}));
    QCOMPARE(ParseTaskFile(ReadAll(a->Path()), User, Server).Tasks, first);
    // Another user's file is another lock.
    TTaskStore other(dir.path(), QStringLiteral("other"), Server);
    QVERIFY(!other.Open().bHeldElsewhere);
    // Destroying the first store gives up its hold. The refused store b is still alive here, so it
    // must not be holding the file either.
    a.reset();
    TTaskStore c(dir.path(), User, Server);
    const TTaskStoreOpen third = c.Open();
    QVERIFY(!third.bHeldElsewhere);
    QCOMPARE(third.Tasks, first);
}

void TestTaskStore::unwritableFolder() {
    QTemporaryDir dir;
    // A folder below a plain file can be neither made nor written, whoever runs the test.
    WriteAll(dir.filePath(QStringLiteral("plain")), "x");
    TTaskStore store(dir.filePath(QStringLiteral("plain/tasks")), User, Server);
    const TTaskStoreOpen open = store.Open();
    // The two reasons for refusing are reported apart, and Save must fail after either one.
    QVERIFY(open.bUnwritable);
    QVERIFY(!open.bHeldElsewhere);
    QVERIFY(!store.Save({Task(QStringLiteral("13800000001"))}));
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTaskStore)
#include "TestTaskStore.moc"
