#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

// The progress window of an update: always on top, centred, without any way to close it.
class Tfmupwin final : public QWidget {
    Q_OBJECT
public:
    explicit Tfmupwin(QWidget* parent = nullptr);
    ~Tfmupwin() override = default;
    Q_DISABLE_COPY_MOVE(Tfmupwin)

    // Centres the window on the screen and shows it.
    void ShowCentred();

    QLabel* lbl = nullptr;
    QProgressBar* pro1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
};
