/*
 * Shows the progress of an update and refuses to be closed by the user. Progress arrives as
 * WM_UPSTATE events, which event() takes out before QWidget sees them and turns into the value of
 * the bar. The code that created the window has to hide or delete it.
 */
#include "update/frmupwin.h"

#include "update/UpdateEvents.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

Tfmupwin::Tfmupwin(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fmupwin"));
    setWindowTitle(QStringLiteral("程序正在升级..."));
    lbl = new QLabel(QStringLiteral("正在升级中，请稍后..."), this);
    pro1 = new QProgressBar(this);
    pro1->setRange(0, 100);
    pro1->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl);
    layout->addWidget(pro1);
    setFixedSize(360, 90);
}

void Tfmupwin::ShowCentred() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
}

// An ignored close event leaves the window open, also when close() is called from code.
void Tfmupwin::closeEvent(QCloseEvent* event) { event->ignore(); }

void Tfmupwin::keyPressEvent(QKeyEvent* event) {
    // Escape would close a dialog; nothing closes this one.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Tfmupwin::event(QEvent* event) {
    if (event->type() == static_cast<QEvent::Type>(WM_UPSTATE)) {
        const auto* state = static_cast<TUpStateEvent*>(event);
        // Clamped before narrowing to int: 250 shows as 100, -5 as 0. Other states are consumed
        // without effect.
        if (state->WParam == UpStateProgress)
            pro1->setValue(static_cast<int>(qBound(qint64(0), state->LParam, qint64(100))));
        return true;
    }
    return QWidget::event(event);
}
