#include "gui/GuiPresenter.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {

void Report(const char* what, const QString& text) {
    QString line = text;
    line.replace(u'\\', QStringLiteral("\\\\")).replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    std::fprintf(stderr, "%s %s\n", what, line.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace

TGuiPresenter::TGuiPresenter() {
    const QByteArray answer = qgetenv("ORVANE_HEADLESS_ANSWER");
    if (answer != "ok" && answer != "cancel")
        return;
    bHeadless = true;
    HeadlessAnswer = answer == "ok" ? MsgAnswerOk : MsgAnswerCancel;
    PingReader = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QSocketNotifier* reader = PingReader.get();
    QObject::connect(reader, &QSocketNotifier::activated, reader, [reader] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            reader->setEnabled(false); // end of input: nothing more to answer
            return;
        }
        for (ssize_t i = 0; i < n; ++i)
            if (buffer[i] == '\n')
                Report("pong", QString());
    });
}

TGuiPresenter::~TGuiPresenter() = default;

int TGuiPresenter::ShowMsg(const QString& text, const QString& caption, int kind) {
    if (bHeadless) {
        Report("msg", QString::number(kind) + u' ' + text);
        return kind == MsgQuestion ? HeadlessAnswer : MsgNoAnswer;
    }
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
    case MsgInfo:
        break;
    case MsgWarning:
        icon = QMessageBox::Warning;
        break;
    case MsgError:
        icon = QMessageBox::Critical;
        break;
    case MsgQuestion:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    default:
        return MsgNoAnswer;
    }
    QMessageBox box(icon, caption, text, buttons);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (kind == MsgQuestion) {
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    const int pressed = box.exec();
    if (kind != MsgQuestion)
        return MsgNoAnswer;
    return pressed == QMessageBox::Ok ? MsgAnswerOk : MsgAnswerCancel;
}

void TGuiPresenter::OpenUrl(const QString& url) {
    if (bHeadless) {
        Report("open", url);
        return;
    }
    QDesktopServices::openUrl(QUrl(url));
}

void TGuiPresenter::ShowTip(const QString& text, bool center, int ms) {
    if (bHeadless) {
        Report("tip", text);
        return;
    }
    TPresenter::ShowTip(text, center, ms);
}
