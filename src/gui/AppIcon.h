#pragma once

#include <QIcon>
#include <QList>

// The sizes the program's icon is drawn in; each is embedded in the program.
const QList<int>& AppIconSizes();

// The program's icon: the embedded pictures, or the desktop theme's "orvane" when they are missing; a null
// icon when neither is there, which windows and the tray take without complaint.
QIcon AppIcon();
