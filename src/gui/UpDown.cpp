/*
 * Two stacked arrow buttons that step a number kept in a separate edit. A click goes to Step,
 * which reads the edit, holds the result within the range and passes it to SetPosition to be
 * stored and written back. Typing does not update position, so it serves only as the fallback when
 * the edit holds no number.
 */
#include "gui/UpDown.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
    btnup = new QToolButton(this);
    btnup->setObjectName(QStringLiteral("btnup"));
    btnup->setArrowType(Qt::UpArrow);
    btndown = new QToolButton(this);
    btndown->setObjectName(QStringLiteral("btndown"));
    btndown->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {btnup, btndown}) {
        // A click leaves the focus in the edit, and holding a button down repeats its step.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        b->setFixedWidth(17);
        b->setIconSize(QSize(7, 7));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(btnup);
    layout->addWidget(btndown);
    setFixedWidth(17);
    connect(btnup, &QToolButton::clicked, this, [this] { Step(1); });
    connect(btndown, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TUpDown::SetAssociate(QLineEdit* edit) {
    associate = edit;
    if (associate)
        associate->setText(QString::number(position));
}

void TUpDown::SetMin(int value) {
    min = value;
}

void TUpDown::SetMax(int value) {
    max = value;
}

void TUpDown::SetPosition(int value) {
    // Stored as given; only Step applies the range.
    position = value;
    if (associate)
        associate->setText(QString::number(position));
}

void TUpDown::Step(int delta) {
    int from = position;
    if (associate) {
        bool ok = false;
        const int typed = associate->text().toInt(&ok, 10);
        // Empty text or "12a" does not parse, so the step then counts from position.
        if (ok)
            from = typed;
    }
    int next = from + delta;
    // An account limit below the minimum leaves no range to step in; the minimum then wins.
    if (next > max)
        next = max;
    // Checked last so that it wins: with min 1 and max 0, a step up from 3 gives 4, then 0, then
    // 1.
    if (next < min)
        next = min;
    SetPosition(next);
}
