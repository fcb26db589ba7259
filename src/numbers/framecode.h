#pragma once

#include <QFrame>

// The code tab: project picker, number acquisition and the task area.
class Tfrmcode final : public QFrame {
    Q_OBJECT
public:
    explicit Tfrmcode(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(Tfrmcode)
    ~Tfrmcode() override = default;
};
