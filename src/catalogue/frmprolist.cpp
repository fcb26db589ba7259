#include "catalogue/frmprolist.h"

Tframepro::Tframepro(QWidget* parent) : QFrame(parent) { setObjectName(QStringLiteral("framepro")); }
