#pragma once

#include "core/Global.h"

#include <memory>

class QSocketNotifier;

// The desktop presenter: top-most message boxes and the desktop's URL handler.
//
// With the environment variable ORVANE_HEADLESS_ANSWER set to "ok" or "cancel" nothing is shown: every
// message, tip and opened address is written to standard error as one line ("msg <kind> <text>",
// "tip <text>", "open <url>"; line breaks as "\n"), questions get that answer, and lines read from standard
// input are carried out by the event loop: "ping" is answered with "pong", "press <caption>" clicks the first
// shown, enabled button of that caption, "select <text>" makes that item current in the first combo box that
// holds it (each answered with "done <line>" or "missed <line>"). Tests of the real program use this to see
// what a person would have seen, to act as one, and to know that the program still answers.
class TGuiPresenter final : public TPresenter {
public:
    TGuiPresenter();
    Q_DISABLE_COPY_MOVE(TGuiPresenter)
    ~TGuiPresenter() override;

    int ShowMsg(const QString& text, const QString& caption, int kind) override;
    void OpenUrl(const QString& url) override;
    void ShowTip(const QString& text, bool center, int ms) override;

private:
    bool bHeadless = false;
    int HeadlessAnswer = MsgAnswerOk;
    std::unique_ptr<QSocketNotifier> PingReader;
};
