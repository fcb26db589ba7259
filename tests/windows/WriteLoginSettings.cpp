// Writes client.cfg into the folder given so that the client logs in by itself as the demo account: the real
// client's start under Wine in scripts/test --windows begins from it.
#include "DemoModel.h"
#include "core/Des.h"
#include "platform/ProfileFile.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fputs("usage: WriteLoginSettings FOLDER\n", stderr);
        return 2;
    }
    const QString section = QStringLiteral("config");
    TProfileFile ini(QDir(app.arguments().at(1)).filePath(QStringLiteral("client.cfg")));
    const bool written =
        ini.WriteString(section, QStringLiteral("user"), QString::fromLatin1(TDemoModel::DemoUser)) &&
        ini.WriteBool(section, QStringLiteral("repwd"), true) &&
        ini.WriteString(section, QStringLiteral("pwd"),
                        DesEncryptHex(QString::fromLatin1(TDemoModel::DemoPassword), QStringLiteral("qwmz7318"))) &&
        ini.WriteBool(section, QStringLiteral("autologin"), true) && ini.WriteBool(section, QStringLiteral("first"), true);
    return written ? 0 : 1;
}
