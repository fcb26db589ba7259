#include "gui/WheelGuard.h"

#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>

namespace {

// Hands the wheel step to the parents, nearest first, until one takes it, as the toolkit does for a step that the
// widget under the mouse leaves alone. Done here rather than by ignoring the step, so that a step sent by the
// program travels the same way as one from the desktop.
void PassOn(QWidget* from, const QWheelEvent* wheel) {
    QPointF pos = wheel->position();
    for (QWidget* w = from; !w->isWindow() && !w->testAttribute(Qt::WA_NoMousePropagation) && w->parentWidget();) {
        pos = w->mapToParent(pos);
        w = w->parentWidget();
        QWheelEvent step(pos, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                         wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                         wheel->pointingDevice());
        step.setTimestamp(wheel->timestamp());
        QCoreApplication::sendEvent(w, &step);
        if (step.isAccepted())
            return;
    }
}

class TWheelGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return QObject::eventFilter(watched, event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->hasFocus())
            return false;
        PassOn(widget, static_cast<QWheelEvent*>(event));
        // Taken, so the toolkit does not hand the same step to the parents a second time.
        event->accept();
        return true;
    }
};

} // namespace

void GuardWheel(QWidget* widget) {
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(new TWheelGuard(widget));
}
