#include "gui/GuiPresenter.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

int TGuiPresenter::ShowMsg(const QString& text, const QString& caption, int kind) {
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

void TGuiPresenter::OpenUrl(const QString& url) { QDesktopServices::openUrl(QUrl(url)); }
