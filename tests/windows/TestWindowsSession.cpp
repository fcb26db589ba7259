#include "ClientFixture.h"

#include "numbers/CodeNotifier.h"
#include "platform/Desktop.h"

#include <QFileInfo>

#include <windows.h>

class TestWindowsSession final : public QObject {
    Q_OBJECT

private slots:
    // The first start lays a shortcut on the desktop; the end of the Windows session then ends the program
    // without a question, and Windows is told it may go on.
    void shortcutAndEndOfSession() {
        const QString desktop = DesktopFolder();
        QVERIFY(!desktop.isEmpty());
        QString shortcut;
        {
            TClientFixture first;
            first.Create();
            shortcut = desktop + u'/' + first.AppName() + QStringLiteral(".lnk");
        }
        // Made again by the next first start, so it is this program's own.
        QVERIFY(QFile::remove(shortcut));
        TClientFixture f;
        f.Create();
        QVERIFY(QFileInfo(shortcut).isFile());
        QVERIFY(LogIn(f));
        f.presenter.Clear();

        const auto window = reinterpret_cast<HWND>(f.Main()->winId());
        QVERIFY(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != 0);
        QTRY_COMPARE(f.programEnds, 1);
        QVERIFY(f.presenter.shown.isEmpty());
        QFile::remove(shortcut);
    }

    // No notification service on a session bus here: a code that arrives while the window is hidden is told in
    // the tray's balloon.
    void codeNoticeGoesToTheTray() {
        TClientFixture f;
        f.Create();
        QVERIFY(LogIn(f));
        TCodeNotifier* notifier = f.Notifier();
        QVERIFY(notifier);
        QList<TCodeNoticeText> tray;
        notifier->Seams().TrayShow = [&tray](const TCodeNoticeText& text) {
            tray << text;
            return true;
        };
        f.Main()->hide();
        notifier->CodeArrived(
            TCodeArrival{QStringLiteral("13800001234"), QStringLiteral("项目甲"), QStringLiteral("246810"), nullptr});
        QTRY_COMPARE_WITH_TIMEOUT(tray.size(), 1, 5000);
        QCOMPARE(tray.front().title, QStringLiteral("验证码 246810"));
    }
};

QTEST_MAIN(TestWindowsSession)
#include "TestWindowsSession.moc"
