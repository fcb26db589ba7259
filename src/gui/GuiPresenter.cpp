/*
 * Shows messages, tips and addresses on the desktop or, in headless mode, writes them to standard
 * error and obeys lines from standard input. The constructor picks the mode once from the
 * environment, and ShowMsg, OpenUrl and ShowTip each check bHeadless first. Input flows from the
 * socket notifier through a line buffer to Perform, and text leaves through Report. The notifier
 * runs in the event loop, so commands act on the widgets in the GUI's own thread.
 */
#include "gui/GuiPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void Report(const char* what, const QString& text) {
    QString line = text;
    // Backslashes are doubled first, or the ones added for line breaks would be doubled too. A
    // real line break becomes \n, while a backslash typed before an n becomes \\n, so a reader can
    // tell them apart.
    line.replace(u'\\', QStringLiteral("\\\\")).replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    std::fprintf(stderr, "%s %s\n", what, line.toUtf8().constData());
    std::fflush(stderr);
}

// One line of standard input, as a person at the window would act on it.
void Perform(const QString& line) {
    if (line == u"ping") {
        Report("pong", QString());
        return;
    }
    bool done = false;
    const QWidgetList widgets = QApplication::allWidgets();
    if (line.startsWith(u"press ")) {
        const QString caption = line.mid(6);
        for (QWidget* widget : widgets) {
            auto* button = qobject_cast<QAbstractButton*>(widget);
            // The caption must match in full, including any "&" that marks a shortcut letter.
            if (!done && button && button->isVisible() && button->isEnabled() && button->text() == caption) {
                // Handlers connected directly run inside click(), so the lines they report come
                // before "done".
                button->click();
                done = true;
            }
        }
    } else if (line.startsWith(u"select ")) {
        const QString text = line.mid(7);
        for (QWidget* widget : widgets) {
            auto* box = qobject_cast<QComboBox*>(widget);
            // Unlike "press", this also finds boxes that are hidden or disabled.
            if (!done && box && box->findText(text) >= 0) {
                box->setCurrentIndex(box->findText(text));
                done = true;
            }
        }
    }
    Report(done ? "done" : "missed", line);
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
    // Outlives each call because a read can end inside a line: "pi" and then "ng\n" make one
    // "ping". Decoding waits for the whole line, so a character split between two reads stays
    // intact.
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(reader, &QSocketNotifier::activated, reader, [reader, pending] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Ended input keeps counting as readable, so the notifier would fire without pause if left
        // on.
        if (n <= 0) {
            reader->setEnabled(false); // end of input: nothing more to carry out
            return;
        }
        pending->append(buffer, n);
        qsizetype end;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending->left(end));
            // Taken out before it is performed: a click may run an event loop of its own that
            // comes back here, and the same line must not be carried out twice.
            pending->remove(0, end + 1);
            Perform(line);
        }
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
    // An unknown kind shows no box, though headless mode has already reported it above.
    default:
        return MsgNoAnswer;
    }
    QMessageBox box(icon, caption, text, buttons);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (kind == MsgQuestion) {
        box.setDefaultButton(QMessageBox::Ok);
        // Closing the box or pressing Escape thus counts as Cancel.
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
