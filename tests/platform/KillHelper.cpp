// Child for the process tests. "sleep": waits to be ended. "kill": waits for a line on its input,
// then ends every process that carries its own executable name, itself included.
#include "platform/Processes.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "sleep") == 0) {
        ::sleep(60);
        return 2;
    }
    if (argc == 2 && std::strcmp(argv[1], "kill") == 0) {
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 4;
        const QString self = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
        KillProcessesByName(self);
        return 3; // reached only when the process survived its own kill
    }
    return 1;
}
