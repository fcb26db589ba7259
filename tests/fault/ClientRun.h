#pragma once

// The real client program, started offscreen in a folder of its own with a settings file that logs in by
// itself, watched through the headless presenter: what it would have shown arrives on standard error, and a
// "ping" on standard input is answered by its event loop.

#include "account/UserInfo.h"
#include "core/Settings.h"
#include "extract/structutil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

// The settings key the program uses unless told otherwise.
inline constexpr auto FaultSettingsKey = "qwmz7318";

// client.cfg as the program itself writes it for a remembered, automatic login: its login save then changes
// nothing. Returns the file's bytes.
inline QByteArray WriteAutoLoginSettings(const QString& dir, int codeTime = 3) {
    TSettingsFile settings(dir + QStringLiteral("/client.cfg"), QString::fromLatin1(FaultSettingsKey));
    TUserInfo user;
    user.user = QStringLiteral("demo");
    user.pwd = QStringLiteral("demo123");
    user.repwd = true;
    user.autologin = true;
    TSysInfo sys;
    sys.AutoGetCode = true;
    sys.SetGetCodeTime(codeTime);
    sys.SetGetKey(QString::fromUtf16(TSettingsFile::DefaultGetKey));
    settings.Save(user, sys);
    settings.SetFirst();
    settings.SetFirstTip();
    QFile file(dir + QStringLiteral("/client.cfg"));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

inline QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TClientRun final {
public:
    TClientRun() = default;
    Q_DISABLE_COPY_MOVE(TClientRun)
    ~TClientRun() { Kill(); }

    // Starts the program on dir against the server at port; stallMs shortens the request stall limit.
    // The settings file is the caller's; the program is left to log in by itself.
    bool Start(const QString& dir, int port, int stallMs = 0) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ORVANE_HEADLESS_ANSWER"), QStringLiteral("ok"));
        env.insert(QStringLiteral("HOME"), dir);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("no_proxy"), QStringLiteral("127.0.0.1,localhost"));
        env.insert(QStringLiteral("NO_PROXY"), QStringLiteral("127.0.0.1,localhost"));
        if (stallMs > 0)
            env.insert(QStringLiteral("ORVANE_STALL_LIMIT_MS"), QString::number(stallMs));
        process.setProcessEnvironment(env);
        process.setProgram(QStringLiteral(ORVANE_CLIENT_EXE));
        process.setArguments({QStringLiteral("--app-dir"), dir, QStringLiteral("--servers"),
                              QStringLiteral("127.0.0.1:%1").arg(port)});
        process.start();
        return process.waitForStarted(10000);
    }

    bool Running() const { return process.state() == QProcess::Running; }
    qint64 Pid() const { return process.processId(); }

    // Lines written to standard error so far.
    QStringList Lines() {
        Drain();
        return lines;
    }

    // Waits for a line that starts with prefix; true when one came.
    bool WaitForLine(const QString& prefix, int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        do {
            Drain();
            for (const QString& line : lines)
                if (line.startsWith(prefix))
                    return true;
            process.waitForReadyRead(50);
        } while (!deadline.hasExpired() && Running());
        Drain();
        for (const QString& line : lines)
            if (line.startsWith(prefix))
                return true;
        return false;
    }

    // True when the event loop answers a ping within timeoutMs.
    bool Answers(int timeoutMs = 3000) {
        Drain();
        const qsizetype before = lines.count(QStringLiteral("pong "));
        process.write("ping\n");
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && Running()) {
            process.waitForReadyRead(50);
            Drain();
            if (lines.count(QStringLiteral("pong ")) > before)
                return true;
        }
        return false;
    }

    // Acts as a person would (see the headless presenter); true when the program found what to act on.
    bool Do(const QString& command, int timeoutMs = 5000) {
        process.write(command.toUtf8() + '\n');
        const QString done = QStringLiteral("done ") + command;
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && Running()) {
            process.waitForReadyRead(50);
            Drain();
            if (lines.contains(done))
                return true;
            if (lines.contains(QStringLiteral("missed ") + command))
                return false;
        }
        return false;
    }

    void Kill() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    QProcess process;

private:
    void Drain() {
        process.setReadChannel(QProcess::StandardError);
        pending += process.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            lines << QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
        }
    }

    QByteArray pending;
    QStringList lines;
};
