#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTest>
#include <QWidget>

// The one object of type T named name beneath parent. Tests reach a window's widgets by the names the program gives
// them; a name missing or given twice is a fault of the program, so the run stops and says which.
template <typename T> T* Named(const QObject* parent, const QString& name) {
    const QList<T*> found = parent->findChildren<T*>(name);
    if (found.size() != 1)
        qFatal("%s has %d objects of type %s named \"%s\", not one", qPrintable(parent->objectName()),
               static_cast<int>(found.size()), T::staticMetaObject.className(), qPrintable(name));
    return found.front();
}

// A left click, at pos or in the middle of the widget.
inline void Click(QWidget* widget, QPoint pos = QPoint()) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
}
