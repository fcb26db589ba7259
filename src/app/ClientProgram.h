#pragma once

#include "gui/GuiPresenter.h"

#include <QApplication>
#include <QStringList>
#include <memory>

class TAppContext;
class TPresenter;
class TFrmGetOne;
class Tfmymmain;
class Tfmwait;

// What may differ from a start by the desktop; the defaults are the program entry's.
struct TClientProgramOptions {
    // The command line read for the client's options; empty: the application's own.
    QStringList arguments;
    // The server list in place of the command line's, when not empty.
    QString servers;
    // Answers boxes, tips and pages in place of the desktop, when set; it must outlive the program.
    TPresenter* presenter = nullptr;
    // False: no update check once the server is chosen.
    bool updateCheck = true;
};

// Everything the program entry sets up, in its order: the application's identity, the command
// line, the desktop presenter, the shared context, the main window (which shows the login window
// at once and builds the rest after it is drawn), the busy overlay and the get-one dialog. Before all that, an
// update the updater did not finish is rolled back. Destroying it tears them
// down, the context last, so nothing torn down before it can find the shared state gone.
class TClientProgram final {
public:
    explicit TClientProgram(QApplication& app, const TClientProgramOptions& options = {});
    ~TClientProgram();
    Q_DISABLE_COPY_MOVE(TClientProgram)

    Tfmymmain& MainWindow() { return *mainWindow; }
    TAppContext& Context() { return *context; }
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
