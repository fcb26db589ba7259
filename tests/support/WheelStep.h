#pragma once

#include <QApplication>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QWidget>

// One wheel step over the middle of target; a negative delta turns the wheel towards the user. A step from the
// desktop is delivered as the mouse's own are: it may give the focus, and what target leaves alone travels up to
// the parents. A step sent by the program reaches target alone.
inline void WheelStep(QWidget* target, int delta, bool fromDesktop = true) {
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    if (fromDesktop) {
        QSpontaneKeyEvent::setSpontaneous(&event);
        // sendEvent would take the desktop's mark off again.
        qApp->notify(target, &event);
    } else {
        QApplication::sendEvent(target, &event);
    }
}
