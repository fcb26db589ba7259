#pragma once

#include "gui/GuiPresenter.h"

#include <QApplication>
#include <memory>

class Tfmymmain;
class Tfmwait;

// Everything the program entry sets up, in its order: the application's identity, the command
// line, the desktop presenter, the main window and the busy overlay. Destroying it tears them down.
class TClientProgram final {
public:
    explicit TClientProgram(QApplication& app);
    ~TClientProgram();
    Q_DISABLE_COPY_MOVE(TClientProgram)

    Tfmymmain& MainWindow() { return *mainWindow; }

private:
    TGuiPresenter presenter;
    std::unique_ptr<Tfmymmain> mainWindow;
    std::unique_ptr<Tfmwait> wait;
};
