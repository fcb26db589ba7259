#pragma once

class QWidget;

// Keeps the mouse wheel from changing a choice the user is not working in. The widget takes the focus only from a
// click or the tab key, never from the wheel, and turns the wheel into a change only while it has the focus;
// otherwise the wheel passes on to the widgets around it, so a wheel step over it scrolls what a step beside it
// scrolls.
void GuardWheel(QWidget* widget);
