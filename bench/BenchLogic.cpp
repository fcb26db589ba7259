// Throughput of the code extractor and of the text cipher on texts of the sizes they meet.
#include "core/Des.h"
#include "extract/PointedCode.h"
#include "extract/structutil.h"
#include "platform/AnsiCodec.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

// Typical SMS: most carry their code beside a keyword; some need the pointed-code search (a time beside the
// keyword, a keyword the classic three lack, English), and one carries no code at all.
const QStringList& SmsTexts() {
    static const QStringList texts = {
        QStringLiteral("【测试短信】336054（注册验证码），请在20分钟内\r\n完成注册。如非本人操作，请忽略。"),
        QStringLiteral("[发送号码10690123]【某某网】您的验证码为 482913，5分钟内有效，请勿泄露给他人。"),
        QStringLiteral("您正在登录账号，校检码：A7K2Q9，如非本人操作请忽略本短信。"),
        QStringLiteral("尊敬的用户，您的激活码是8866，感谢您的使用！退订回T"),
        QStringLiteral("您好，您的订单已发货，快递单号 YT1234567890123，请注意查收。"),
        QStringLiteral("【招财银行】您尾号6688的信用卡正在消费，金额3999.00元，验证码 481926，请勿告诉他人。"),
        QStringLiteral("【好樂購】請輸入 739201 完成登入，10 分鐘內有效。請勿將驗證碼提供給他人。"),
        QStringLiteral("【云栖民宿】830516（校验码），4分钟内有效，请勿转发。"),
        QStringLiteral("Your Lumio verification code is 284619. It expires in 10 minutes."),
        QStringLiteral("【青禾保险】验证码已发送至 139****8876，请输入 402685 完成实名认证。"),
    };
    return texts;
}

const QString ClassicKeys = QStringLiteral("验证码,校检码,激活码");

// The extractor as it was (the classic keywords, the keyword search alone) against the defaults (the
// recommended keywords, and the pointed-code search when the keywords find no code of a usual length).
void BM_Extract(benchmark::State& state, bool defaults) {
    TSysInfo info;
    info.SetGetKey(defaults ? QString::fromUtf16(RecommendedGetKey) : ClassicKeys);
    info.CodeType = static_cast<qint8>(state.range(0));
    const QStringList& texts = SmsTexts();
    qint64 chars = 0;
    for (auto _ : state) {
        for (const QString& text : texts) {
            benchmark::DoNotOptimize(defaults ? info.GetCodeBySms(text) : info.GetCodeByKeywords(text));
            chars += text.size();
        }
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
    state.SetBytesProcessed(chars * 2);
}
BENCHMARK_CAPTURE(BM_Extract, old_extractor, false)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Extract, defaults, true)->Arg(0)->Arg(1);

// The pointed-code search on every text, as if no keyword ever found a code.
void BM_PointedCode(benchmark::State& state) {
    const QStringList& texts = SmsTexts();
    for (auto _ : state)
        for (const QString& text : texts)
            benchmark::DoNotOptimize(PointedCode(text, static_cast<qint8>(state.range(0))));
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK(BM_PointedCode)->Arg(0)->Arg(1);

void BM_GetCodeBySmsLongText(benchmark::State& state) {
    TSysInfo info;
    info.SetGetKey(ClassicKeys);
    const QString text = QString(static_cast<qsizetype>(state.range(0)), u'字') + QStringLiteral("验证码 123456");
    for (auto _ : state)
        benchmark::DoNotOptimize(info.GetCodeBySms(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_GetCodeBySmsLongText)->Arg(1000)->Arg(100000);

// Long texts full of code words, amounts and links, where the pointed-code search looks at every one of them.
void BM_GetCodeBySmsNoisyText(benchmark::State& state) {
    TSysInfo info;
    info.SetGetKey(QString::fromUtf16(RecommendedGetKey));
    QString text;
    while (text.size() < state.range(0))
        text += QStringLiteral("码已发送，金额 3000 元，t.cn/8888 【6666】 ");
    text += QStringLiteral("：482913");
    for (auto _ : state)
        benchmark::DoNotOptimize(info.GetCodeBySms(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_GetCodeBySmsNoisyText)->Arg(1000)->Arg(1000000);

QString TextOfLength(qsizetype length) {
    QString text;
    while (text.size() < length)
        text += QStringLiteral("user=张三&pwd=abc123&page=");
    return text.left(length);
}

void BM_DesEncryptHex(benchmark::State& state) {
    const QString text = TextOfLength(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(DesEncryptHex(text, QStringLiteral("lorem93k")));
    state.SetBytesProcessed(state.iterations() * ToAnsi(text).size());
}
// Text lengths in characters; throughput is counted in ANSI bytes enciphered.
BENCHMARK(BM_DesEncryptHex)->Arg(8)->Arg(64)->Arg(4096);

void BM_DesDecryptHex(benchmark::State& state) {
    const QString hex = DesEncryptHex(TextOfLength(state.range(0)), QStringLiteral("qwmz7318"));
    for (auto _ : state)
        benchmark::DoNotOptimize(DesDecryptHex(hex, QStringLiteral("qwmz7318")));
    state.SetBytesProcessed(state.iterations() * hex.size() / 2);
}
BENCHMARK(BM_DesDecryptHex)->Arg(8)->Arg(64)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
