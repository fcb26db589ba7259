#pragma once

#include "gui/GuiPresenter.h"

#include <QApplication>
#include <memory>

class TAppContext;
class TFrmGetOne;
class Tfmymmain;
class Tfmwait;

// Everything the program entry sets up, in its order: the application's identity, the command
// line, the desktop presenter, the shared context, the main window (which shows the login window
// at once and builds the rest after it is drawn), the busy overlay and the get-one dialog. Before all that, an
// update the updater did not finish is rolled back. Destroying it tears them
// down, the context last, so nothing torn down before it can find the shared state gone.
class TClientProgram final {
public:
    explicit TClientProgram(QApplication& app);
    ~TClientProgram();
    Q_DISABLE_COPY_MOVE(TClientProgram)

    Tfmymmain& MainWindow() { return *mainWindow; }
    // An install cut short was rolled back under this process and the old program started instead: end at once.
    bool RestartNeeded() const { return bRestart; }

private:
    TGuiPresenter presenter;
    std::unique_ptr<TAppContext> context;
    std::unique_ptr<Tfmymmain> mainWindow;
    std::unique_ptr<Tfmwait> wait;
    std::unique_ptr<TFrmGetOne> getOne;
    bool bRestart = false;
};
