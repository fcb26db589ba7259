#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QString>

// Small makers of the code tab's controls, so its parts build them alike and under the names tests find them by.

inline QString TabText(const char16_t* text) {
    return QString::fromUtf16(text);
}

inline QLabel* MakeTabLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

inline QComboBox* MakeTabList(const QString& name, int width, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(false);
    combo->setFixedWidth(width);
    return combo;
}

inline QPushButton* MakeTabButton(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumWidth(qMax(80, button->sizeHint().width()));
    return button;
}
