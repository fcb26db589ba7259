#include "gui/GuiPresenter.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

int TGuiPresenter::ShowMsg(const QString& text, const QString& caption, int kind) {
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
    case 1:
        break;
    case 2:
        icon = QMessageBox::Warning;
        break;
    case 3:
        icon = QMessageBox::Critical;
        break;
    case 4:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    default:
        return 0;
    }
    QMessageBox box(icon, caption, text, buttons);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (kind == 4) {
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
    }
    const int pressed = box.exec();
    if (kind != 4)
        return 0;
    return pressed == QMessageBox::Ok ? 1 : 2;
}

void TGuiPresenter::OpenUrl(const QString& url) { QDesktopServices::openUrl(QUrl(url)); }
