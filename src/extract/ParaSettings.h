#pragma once

#include <QString>
#include <QtGlobal>

class TSysInfo;

// The range of the settings dialog's interval control, in seconds.
inline constexpr int IntervalMin = 1;
inline constexpr int IntervalMax = 99;

// The extraction settings as the settings dialog shows them.
struct TParaValues {
    QString edttime; // the interval as typed
    bool chkcode = false;
    bool rbnz = false; // digits or letters; false: digits only
    QString edtselkey; // the keyword text exactly as typed
    bool chkrelease = false; // a task that ends without an SMS releases its number
};

// The dialog's values for the settings; the interval is brought into the control's range.
TParaValues ParaValuesFrom(const TSysInfo& sys);
// Saving the dialog: the interval read as a decimal integer (1 when empty or not a number, and never below 1),
// the keyword text untrimmed.
void ApplyParaValues(const TParaValues& values, TSysInfo& sys);

int IntervalFromText(const QString& text);
// The interval as typed can be saved: a whole number of seconds within the control's range.
bool IntervalValid(const QString& text);
// The tip for an interval that cannot be saved.
QString IntervalTip();
// Where the interval control stands for a stored interval.
int IntervalPosition(int codeTime);
// A character typed into the interval edit is kept when it is a digit or Backspace.
bool IntervalCharAllowed(QChar c);

// The title above the keyword edit for the chosen kind of code.
QString CodeTypeTitle(bool lettersToo);
// The line beside the two kinds of code: which letter codes are taken, whole, with either kind.
QString CodeTypeHint();

// Keywords are missing when the text holds nothing but blanks and control characters.
bool KeywordsMissing(const QString& text);
QString KeywordsMissingTip();

// The SMS the test window starts with.
QString SampleSmsText();
// Makes sys extract with keyStr ("，" taken as ",") and keyType from now on, and runs the extractor on the
// test window's text; returns the result line.
QString RunSmsTest(TSysInfo& sys, QString& keyStr, quint8 keyType, const QString& smsText);
QString TestResultText(const QString& code);
