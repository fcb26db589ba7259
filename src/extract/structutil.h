#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

// The keyword text a settings file without one starts with: the three classic keywords, in their order, and then
// the words real verification SMS put next to their codes. Appended keywords are tried only when the first three
// find nothing, so they change no result the three already give.
inline constexpr char16_t RecommendedGetKey[] =
    u"验证码,校检码,激活码,校验码,驗證碼,校驗碼,动态码,動態碼,动态密码,動態密碼,安全码,安全碼,安全代码,安全代碼,确认码,"
    u"確認碼,认证码,認證碼,短信密码,簡訊密碼,随机密码,隨機密碼,OTP密码,OTP密碼,一次性密码,一次性密碼,口令";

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
    // A number task that ends without an SMS gives its number back by itself.
    bool AutoRelease = false;

    // The keyword text exactly as last assigned.
    QString GetKey() const { return _GetKey; }
    // Rebuilds SLKey from the text ("，" counts as ",") and keeps the text unchanged.
    void SetGetKey(const QString& text);

    // Seconds between two polls of a number task.
    int GetCodeTime() const { return _GetCodeTime; }
    // Values below 1 are stored as 1; there is no upper bound.
    void SetGetCodeTime(int seconds);

    // The code a person would copy from an SMS text, or an empty text when it names none (ReadCode): the keywords
    // in list order decide first, then the code the SMS points at by its code words. Line breaks are read as a
    // number task reads them, taken out; the sender's number in "[发送号码…]" is cut away first.
    QString GetCodeBySms(const QString& str) const;
    // The keyword search alone, on runs of code characters: the first keyword with a code next to it gives
    // the code.
    QString GetCodeByKeywords(const QString& str) const;

    // The code run nearest after the start of `text` / nearest before its end, for the given
    // CodeType. Pure helpers of GetCodeBySms.
    static TCodeRun ScanCodeAfter(QStringView text, qint8 codeType);
    static TCodeRun ScanCodeBefore(QStringView text, qint8 codeType);

    // The keywords a keyword text stands for.
    static QStringList SplitKeywords(const QString& text);

private:
    QString _GetKey;
    // CharSketch of each keyword, made with SLKey; once SLKey is changed otherwise, the search works them out itself.
    QStringList _SketchedKeys;
    QList<quint64> _KeySketches;
    int _GetCodeTime = 0;
};
