// The floors for bench_startup_client: an application with one window, measured the same way. With
// --label the window shows one line of Chinese text, so the floor pays for fonts and text as the client
// does; without it the window is empty.
#include "StartupProbe.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
    const char* source = "";
    const double mainEnteredMs = StartupProbe::ElapsedSinceStartMs(source);

    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    if (QCoreApplication::arguments().contains(QStringLiteral("--label"))) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("正在获取服务器信息,请稍后..."), &window));
    }
    window.resize(320, 240);
    window.show();
    StartupProbe::TWindowShown probe(&window, mainEnteredMs);
    return QApplication::exec();
}
