#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Message boxes, tips and opened addresses all go through one replaceable presenter, so tests can
// answer questions and record what the user would have seen.
class TPresenter {
public:
    virtual ~TPresenter() = default;
    // kind: 1 information, 2 warning, 3 error (result 0); 4 question with OK/Cancel (1 OK, 2 Cancel).
    virtual int ShowMsg(const QString& text, const QString& caption, int kind) = 0;
    // Hands an address to the desktop's default handler; failures are not reported.
    virtual void OpenUrl(const QString& url) = 0;
};

// Installs the presenter (not owned); nullptr restores the silent default.
void SetPresenter(TPresenter* presenter);
TPresenter* Presenter();

int ShowMsg(const QString& text, const QString& caption, int kind);
void OpenUrl(const QString& url);

// Folder of the running executable (or the --app-dir override) with a trailing separator.
QString AppDir();
void SetAppDirOverride(const QString& dir);
// File name of the running executable, extension included.
QString AppFileName();
// Full path of the running executable.
QString AppExePath();

QString WithTrailingBackslash(const QString& path);
QString TextBeforeLast(const QString& text, QChar c);
QString TextAfterLast(const QString& text, QChar c, const QString& defaultText);
void SplitAt(const QString& text, const QString& separator, QString& left, QString& right);
QString AppendWithSeparator(QString& accumulator, const QString& item, const QString& separator);
QString FormUrlEncode(const QByteArray& bytes, bool spaceAsPlus);
quint32 FileSizeOf(const QString& fileName);
QString FileVersionText(const QString& fileName);
int KillProcessByName(const QString& name);
