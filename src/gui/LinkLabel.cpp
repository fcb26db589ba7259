#include "gui/LinkLabel.h"

#include <QMouseEvent>

TLinkLabel::TLinkLabel(const QString& caption, const QColor& color, QWidget* parent) : QLabel(caption, parent) {
    setStyleSheet(QStringLiteral("color: %1; text-decoration: underline;").arg(color.name()));
    setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
