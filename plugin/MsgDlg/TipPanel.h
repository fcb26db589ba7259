#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

// A frameless rounded panel with a text that floats above every window without taking the focus; it can
// carry a small arrow on its top or bottom edge pointing at a control. It deletes itself when closed.
class TBalloon : public QWidget {
    Q_OBJECT
public:
    enum class TArrow { None, Up, Down };

    TBalloon(const QString& text, const QColor& fillColor, const QColor& borderColor, const QColor& ink);
    ~TBalloon() override = default;
    Q_DISABLE_COPY_MOVE(TBalloon)

protected:
    // side and tipX (in the panel's own coordinates) place the arrow; the panel's size follows.
    void SetArrow(TArrow side, int tipX);
    TArrow Arrow() const { return arrow; }
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    static constexpr int kArrowHeight = 8;

private:
    QLabel* label = nullptr;
    QColor fill, border;
    TArrow arrow = TArrow::None;
    int arrowX = 0;
};

// A transient tip centred on a window or the screen; it closes itself after its time or when clicked.
class TTipPanel final : public TBalloon {
    Q_OBJECT
public:
    // area: the rectangle (global coordinates) to centre on.
    TTipPanel(const QString& text, const QRect& area, int ms);
    ~TTipPanel() override = default;
    Q_DISABLE_COPY_MOVE(TTipPanel)

    // A tip asked for a few milliseconds (copy confirmations ask for 10) would flash by unread: it stays at
    // least this long, still short of the 1000 ms of an ordinary tip.
    static constexpr int kMinVisibleMs = 500;
};

// A guide balloon pointing at a control from just below it, or from above when the screen has no room below.
// It stays until closed, clicked, or the control goes away. It follows the control: it hides while the
// control's window is hidden or minimised, and moves when the control or any of its parents moves.
class TGuidePanel final : public TBalloon {
    Q_OBJECT
public:
    TGuidePanel(const QString& text, QWidget* control);
    ~TGuidePanel() override = default;
    Q_DISABLE_COPY_MOVE(TGuidePanel)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceByControl();
    void FollowControl();

    QPointer<QWidget> target;
};
