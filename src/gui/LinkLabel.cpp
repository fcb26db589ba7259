#include "gui/LinkLabel.h"

#include <QMouseEvent>
#include <QPalette>

TLinkLabel::TLinkLabel(const QString& caption, const QColor& color, QWidget* parent) : QLabel(caption, parent) {
    // Palette and font rather than a style sheet: a style sheet gives each of the many task links a
    // rule cache of its own that lives as long as the link.
    QPalette linkPalette = palette();
    linkPalette.setColor(QPalette::WindowText, color);
    setPalette(linkPalette);
    QFont linkFont = font();
    linkFont.setUnderline(true);
    setFont(linkFont);
    setCursor(Qt::PointingHandCursor);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
