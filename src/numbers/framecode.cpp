#include "numbers/framecode.h"

Tfrmcode::Tfrmcode(QWidget* parent) : QFrame(parent) { setObjectName(QStringLiteral("frmcode")); }
