// Throughput of the code extractor and of the text cipher on texts of the sizes they meet.
#include "core/Des.h"
#include "platform/AnsiCodec.h"
#include "extract/structutil.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

const QStringList& SmsTexts() {
    static const QStringList texts = {
        QStringLiteral("【测试短信】336054（注册验证码），请在20分钟内\r\n完成注册。如非本人操作，请忽略。"),
        QStringLiteral("[发送号码10690123]【某某网】您的验证码为 482913，5分钟内有效，请勿泄露给他人。"),
        QStringLiteral("您正在登录账号，校检码：A7K2Q9，如非本人操作请忽略本短信。"),
        QStringLiteral("尊敬的用户，您的激活码是8866，感谢您的使用！退订回T"),
        QStringLiteral("您好，您的订单已发货，快递单号 YT1234567890123，请注意查收。"),
    };
    return texts;
}

void BM_GetCodeBySms(benchmark::State& state) {
    TSysInfo info;
    info.SetGetKey(QStringLiteral("验证码,校检码,激活码"));
    info.CodeType = static_cast<qint8>(state.range(0));
    const QStringList& texts = SmsTexts();
    qint64 chars = 0;
    for (auto _ : state) {
        for (const QString& text : texts) {
            benchmark::DoNotOptimize(info.GetCodeBySms(text));
            chars += text.size();
        }
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
    state.SetBytesProcessed(chars * 2);
}
BENCHMARK(BM_GetCodeBySms)->Arg(0)->Arg(1);

void BM_GetCodeBySmsLongText(benchmark::State& state) {
    TSysInfo info;
    info.SetGetKey(QStringLiteral("验证码,校检码,激活码"));
    const QString text = QString(static_cast<qsizetype>(state.range(0)), u'字') + QStringLiteral("验证码 123456");
    for (auto _ : state)
        benchmark::DoNotOptimize(info.GetCodeBySms(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_GetCodeBySmsLongText)->Arg(1000)->Arg(100000);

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
