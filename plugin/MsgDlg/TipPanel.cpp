/*
 * Floating text panels built on one base widget, which fits its size to the text and paints a
 * rounded body with an optional arrow. The tip variant centres itself on a rectangle and closes on
 * a timer. The guide variant points at a control, watches events of the control and its parents,
 * and places itself again through a queued call. The arrow has to be set before a position is
 * worked out, since it changes the panel's size.
 */
#include "TipPanel.h"

#include <QEvent>

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kPadding = 10;
constexpr int kRadius = 6;
constexpr int kMaxTextWidth = 360;

// A point that lies on no screen, as on a window dragged partly off, falls back to the primary
// screen. With no screen at all the result is an invalid rectangle, which the placing code takes
// as no limit.
QRect ScreenArea(const QPoint& at) {
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Moves rect inside area as far as it fits.
QPoint KeptInside(const QRect& rect, const QRect& area) {
    if (!area.isValid())
        return rect.topLeft();
    // right() is the last column inside the area, hence the + 1. In an area of columns 0 to 1919 a
    // panel 200 wide wanted at 1800 moves to 1720. The max is outermost, so a panel wider than the
    // area keeps its left edge visible.
    const int x = std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width()));
    const int y = std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height()));
    return {x, y};
}

} // namespace

TBalloon::TBalloon(const QString& text, const QColor& fillColor, const QColor& borderColor, const QColor& ink)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      fill(fillColor), border(borderColor) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Leaves the corners outside the rounded body and the strip beside the arrow see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // close() destroys the panel, so a plain pointer to it dangles after a click or the timer;
    // hide() keeps it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    label = new QLabel(text, this);
    label->setWordWrap(true);
    // Markup in the text is shown as typed, not rendered.
    label->setTextFormat(Qt::PlainText);
    // A word-wrapping label guesses a narrow width of its own; the text's natural width, up to the limit, reads
    // better.
    const QRect natural = label->fontMetrics().boundingRect(QRect(0, 0, kMaxTextWidth, 10000),
                                                            Qt::TextWordWrap | Qt::TextExpandTabs, text);
    label->setFixedWidth(std::min(natural.width() + 2, kMaxTextWidth));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ink);
    label->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->addWidget(label);
    adjustSize();
}

// The margin on the arrow's side grows by the arrow height, which keeps the text inside the body.
// Up and Down give the same total size, so switching between them does not upset a placement
// already measured. tipX is stored as given and limited only when painting.
void TBalloon::SetArrow(TArrow side, int tipX) {
    arrow = side;
    arrowX = tipX;
    layout()->setContentsMargins(kPadding, kPadding + (side == TArrow::Up ? kArrowHeight : 0), kPadding,
                                 kPadding + (side == TArrow::Down ? kArrowHeight : 0));
    adjustSize();
    update();
}

void TBalloon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel pen on whole pixels. At height 48 with an Up arrow
    // the body runs from 8.5 to 47.5.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5 + (arrow == TArrow::Up ? kArrowHeight : 0), -0.5,
                                                -0.5 - (arrow == TArrow::Down ? kArrowHeight : 0));
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);
    if (arrow != TArrow::None) {
        // Keeps the triangle's base off the rounded corners: at width 100 the tip stays between 14
        // and 86.
        const qreal x = std::clamp<qreal>(arrowX, kRadius + kArrowHeight, width() - kRadius - kArrowHeight);
        // The base sits one pixel inside the body so that the two shapes overlap and unite into
        // one outline, with no border line between them.
        const qreal base = arrow == TArrow::Up ? body.top() + 1 : body.bottom() - 1;
        const qreal tip = arrow == TArrow::Up ? 0.5 : height() - 0.5;
        QPainterPath triangle;
        triangle.moveTo(x - kArrowHeight, base);
        triangle.lineTo(x, tip);
        triangle.lineTo(x + kArrowHeight, base);
        triangle.closeSubpath();
        path = path.united(triangle);
    }
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawPath(path);
}

void TBalloon::mousePressEvent(QMouseEvent*) {
    close();
}

TTipPanel::TTipPanel(const QString& text, const QRect& area, int ms)
    : TBalloon(text, QColor(40, 40, 40, 230), QColor(40, 40, 40), Qt::white) {
    QRect placed = rect();
    placed.moveCenter(area.center());
    move(KeptInside(placed, ScreenArea(area.center())));
    // With this as the context, the timer does nothing if a click has already destroyed the panel.
    // A request for 10 ms becomes 500; one for 1000 stays.
    QTimer::singleShot(std::max(ms, kMinVisibleMs), this, &QWidget::close);
}

TGuidePanel::TGuidePanel(const QString& text, QWidget* control)
    : TBalloon(text, QColor(255, 252, 220), QColor(200, 160, 60), QColor(60, 40, 0)), target(control) {
    PlaceByControl();
    connect(control, &QObject::destroyed, this, &QWidget::close);
    // Every widget from the control up to its window: a move of any of them moves the control on screen.
    for (QWidget* w = control; w; w = w->isWindow() ? nullptr : w->parentWidget())
        w->installEventFilter(this);
}

void TGuidePanel::PlaceByControl() {
    const QRect spot(target->mapToGlobal(QPoint(0, 0)), target->size());
    const QRect screen = ScreenArea(spot.center());
    // A provisional arrow: it gives width() and height() their final values before the room is
    // measured.
    SetArrow(TArrow::Up, 0);
    // The panel starts one row under the control, so its last row is spot.bottom() + height().
    // With the control ending at 1000, a height of 60 and a screen ending at 1079, it ends at 1060
    // and fits.
    const bool roomBelow = !screen.isValid() || spot.bottom() + height() <= screen.bottom();
    const bool roomAbove = screen.isValid() && spot.top() - height() >= screen.top();
    // When neither side has room, below wins.
    const bool below = roomBelow || !roomAbove;
    const int left = KeptInside(QRect(QPoint(spot.center().x() - width() / 2, 0), size()), screen).x();
    // The tip is relative to the panel, so it still points at the control after a shift. For a
    // centre at 1900, a width of 200 and a left edge moved from 1800 to 1720, it lands at 180.
    SetArrow(below ? TArrow::Up : TArrow::Down, spot.center().x() - left);
    move(left, below ? spot.bottom() + 1 : spot.top() - height());
}

void TGuidePanel::FollowControl() {
    if (!target)
        return;
    const QWidget* window = target->window();
    // Qt counts a minimised window as visible, so that state needs its own test.
    const bool shown = window->isVisible() && !window->isMinimized() && target->isVisible();
    if (shown) {
        PlaceByControl();
        if (!isVisible())
            show();
    } else if (isVisible()) {
        // Hidden, not closed, since closing would delete the panel and it could not come back with
        // its window.
        hide();
    }
}

bool TGuidePanel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        // After the event has been handled, when the new geometry and state are in place.
        QMetaObject::invokeMethod(this, &TGuidePanel::FollowControl, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return TBalloon::eventFilter(watched, event);
}
