#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The kinds of message box ShowMsg knows, and the answers a question box gives.
enum TMsgKind : int { MsgInfo = 1, MsgWarning = 2, MsgError = 3, MsgQuestion = 4 };
enum TMsgAnswer : int { MsgNoAnswer = 0, MsgAnswerOk = 1, MsgAnswerCancel = 2 };

// The caption of every message box of the program.
inline constexpr auto MsgCaption = u"提示";

// Message boxes, tips and opened addresses all go through one replaceable presenter, so tests can
// answer questions and record what the user would have seen.
class TPresenter {
public:
    virtual ~TPresenter() = default;
    // kind: a TMsgKind; information, warning and error give MsgNoAnswer, a question OK or Cancel.
    virtual int ShowMsg(const QString& text, const QString& caption, int kind) = 0;
    // Hands an address to the desktop's default handler; failures are not reported.
    virtual void OpenUrl(const QString& url) = 0;
    // A transient tip when the tips plug-in is missing: an information box, as the plug-in's users expect.
    virtual void ShowTip(const QString& text, bool center, int ms) {
        Q_UNUSED(center);
        Q_UNUSED(ms);
        ShowMsg(text, QString::fromUtf16(MsgCaption), MsgInfo);
    }
};

// Installs the presenter (not owned); nullptr restores the silent default.
void SetPresenter(TPresenter* presenter);
TPresenter* Presenter();

int ShowMsg(const QString& text, const QString& caption, int kind);
void OpenUrl(const QString& url);
// The tip the plug-in would have shown, through the presenter.
void ShowTipWithoutPlugin(const QString& text, bool center, int ms);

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
