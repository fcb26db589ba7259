#include "extract/ParaSettings.h"

#include "extract/structutil.h"
#include "platform/SplitText.h"

TParaValues ParaValuesFrom(const TSysInfo& sys) {
    TParaValues v;
    v.edttime = QString::number(IntervalPosition(sys.GetCodeTime()));
    v.chkcode = sys.AutoGetCode;
    v.rbnz = sys.CodeType != 0;
    v.edtselkey = sys.GetKey();
    v.chkrelease = sys.AutoRelease;
    return v;
}

void ApplyParaValues(const TParaValues& values, TSysInfo& sys) {
    sys.SetGetCodeTime(IntervalFromText(values.edttime));
    sys.AutoGetCode = values.chkcode;
    sys.CodeType = values.rbnz ? 1 : 0;
    sys.SetGetKey(values.edtselkey);
    sys.AutoRelease = values.chkrelease;
}

int IntervalFromText(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 1;
}

bool IntervalValid(const QString& text) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok && v >= IntervalMin && v <= IntervalMax;
}

QString IntervalTip() {
    return QStringLiteral("自动获取验证码间隔时间应为%1到%2秒！").arg(IntervalMin).arg(IntervalMax);
}

int IntervalPosition(int codeTime) {
    return qBound(IntervalMin, codeTime, IntervalMax);
}

bool IntervalCharAllowed(QChar c) {
    return (c >= u'0' && c <= u'9') || c == QChar(8);
}

QString CodeTypeTitle(bool lettersToo) {
    return lettersToo ? QStringLiteral("提取以下关键词附近的数字或字母") : QStringLiteral("提取以下关键词附近的数字");
}

QString CodeTypeHint() {
    return QStringLiteral("含数字、或冒号后全为大写的字母验证码将整段提取");
}

bool KeywordsMissing(const QString& text) {
    return TrimBlanks(text).isEmpty();
}

QString KeywordsMissingTip() {
    return QStringLiteral("关键词不能为空！");
}

QString SampleSmsText() {
    return QStringLiteral("【测试短信】336054（注册验证码），请在20分钟内\r\n完成注册。如非本人操作，请忽略。");
}

QString RunSmsTest(TSysInfo& sys, QString& keyStr, quint8 keyType, const QString& smsText) {
    keyStr.replace(QChar(0xFF0C), u',');
    sys.SetGetKey(keyStr);
    sys.CodeType = static_cast<qint8>(keyType);
    return TestResultText(sys.GetCodeBySms(TrimBlanks(smsText)));
}

QString TestResultText(const QString& code) {
    return QStringLiteral("提取结果：") + code;
}
