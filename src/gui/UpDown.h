#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QToolButton;

// A pair of arrow buttons that step the number in an associated edit within [Min, Max]. The edit stays the
// place where the number is typed; the buttons only read it and write it back.
class TUpDown final : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TUpDown)
    ~TUpDown() override = default;

    void SetAssociate(QLineEdit* edit);

    int Min() const { return min; }
    int Max() const { return max; }
    void SetMin(int value);
    // The position is not moved and the edit keeps its text; the edit is clamped when it loses focus.
    void SetMax(int value);
    void SetPosition(int value);

    // One step up (+1) or down (-1) from the number in the edit, kept within the range.
    void Step(int delta);

    QToolButton* btnup = nullptr;
    QToolButton* btndown = nullptr;

private:
    QPointer<QLineEdit> associate;
    int min = 0;
    int max = 100;
    int position = 0;
};
