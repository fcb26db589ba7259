#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

// The extraction and window settings shared by the whole client, and the keyword search that
// finds the verification code in an SMS text.
class TSysInfo {
public:
    // A run of code characters found next to a keyword, and how many ordinary characters lie
    // between it and the keyword.
    struct TCodeRun {
        QString Code;
        qsizetype Skipped = 0;
    };

    TSysInfo() = default;

    // The keywords in the order of the keyword text; empty entries are kept and skipped on search.
    QStringList SLKey;
    bool AutoGetCode = false;
    // 0: codes are ASCII digits; any other value: ASCII digits and letters.
    qint8 CodeType = 0;
    bool WinTop = false;

    // The keyword text exactly as last assigned.
    QString GetKey() const { return _GetKey; }
    // Rebuilds SLKey from the text ("，" counts as ",") and keeps the text unchanged.
    void SetGetKey(const QString& text);

    // Seconds between two polls of a number task.
    int GetCodeTime() const { return _GetCodeTime; }
    // Values below 1 are stored as 1; there is no upper bound.
    void SetGetCodeTime(int seconds);

    // The code in an SMS text, or an empty text when no keyword has a code next to it.
    QString GetCodeBySms(const QString& str) const;

    // The code run nearest after the start of `text` / nearest before its end, for the given
    // CodeType. Pure helpers of GetCodeBySms.
    static TCodeRun ScanCodeAfter(QStringView text, qint8 codeType);
    static TCodeRun ScanCodeBefore(QStringView text, qint8 codeType);

    // The keywords a keyword text stands for.
    static QStringList SplitKeywords(const QString& text);

private:
    QString _GetKey;
    int _GetCodeTime = 0;
};
