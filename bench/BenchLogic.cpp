// Throughput of the code extractor and of the text cipher on texts of the sizes they meet.
#include "OldExtractor.h"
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

// SMS of the kinds issue 26 is about: letter codes with digits only, codes in groups, a label between the code word
// and the code, card tails, an old and a new code, a time without a code, a ten-digit code.
const QStringList& HardTexts() {
    static const QStringList texts = {
        QStringLiteral("【星河云盘】验证码：Wq7Zk3（不区分大小写），10分钟内有效。"),
        QStringLiteral("【Wise】您的验证码为 318 604，请勿分享。"),
        QStringLiteral("Your Nimbus verification code: 640-917. Call +1-388-941-4444 if this wasn't you."),
        QStringLiteral("OTP for txn of INR 2,500.00 at Flipkart is 583920. Do not share."),
        QStringLiteral("卡號後四碼8832之交易，簡訊密碼為 4096，請勿告知他人。"),
        QStringLiteral("您的原验证码 550128 已失效，新验证码为 730266，5分钟内有效。"),
        QStringLiteral("Your previous code 4412 is no longer valid. Your new code is 9087."),
        QStringLiteral("您的账号于 2215 在新设备登录，如非本人操作请修改密码。"),
        QStringLiteral("【星空社区】验证码：1029384756，请勿泄露。"),
        QStringLiteral("您的预约已确认，时间 2026-12-15 10:30，金额 1,200.00 元。"),
    };
    return texts;
}

const QString ClassicKeys = QStringLiteral("验证码,校检码,激活码");

enum class TExtractor { KeywordsOnly, Issue17, Defaults };

// Three extractors in the same run: the keyword search alone with the classic keywords, the extractor as issue 17
// left it (a copy kept in bench/OldExtractor), and the reading that replaced it; the last two with the recommended
// keywords, as a new client has them.
void BM_Extract(benchmark::State& state, TExtractor extractor, bool hard) {
    TSysInfo info;
    info.SetGetKey(extractor == TExtractor::KeywordsOnly ? ClassicKeys : QString::fromUtf16(RecommendedGetKey));
    info.CodeType = static_cast<qint8>(state.range(0));
    const QStringList& texts = hard ? HardTexts() : SmsTexts();
    qint64 chars = 0;
    for (auto _ : state) {
        for (const QString& text : texts) {
            switch (extractor) {
            case TExtractor::KeywordsOnly:
                benchmark::DoNotOptimize(info.GetCodeByKeywords(text));
                break;
            case TExtractor::Issue17:
                benchmark::DoNotOptimize(OldExtractor::GetCodeBySms(info, text));
                break;
            case TExtractor::Defaults:
                benchmark::DoNotOptimize(info.GetCodeBySms(text));
                break;
            }
            chars += text.size();
        }
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
    state.SetBytesProcessed(chars * 2);
}
BENCHMARK_CAPTURE(BM_Extract, typical_keywords_only, TExtractor::KeywordsOnly, false)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Extract, typical_issue17, TExtractor::Issue17, false)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Extract, typical_defaults, TExtractor::Defaults, false)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Extract, hard_issue17, TExtractor::Issue17, true)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Extract, hard_defaults, TExtractor::Defaults, true)->Arg(0)->Arg(1);

// The pointed-code reading alone on every text, as if no keyword ever found a code: issue 17's and the new one.
void BM_PointedCode(benchmark::State& state, bool old) {
    const QStringList& texts = SmsTexts();
    for (auto _ : state)
        for (const QString& text : texts)
            benchmark::DoNotOptimize(old ? OldExtractor::PointedCode(text, static_cast<qint8>(state.range(0)))
                                         : PointedCode(text, static_cast<qint8>(state.range(0))));
    state.SetItemsProcessed(state.iterations() * texts.size());
}
BENCHMARK_CAPTURE(BM_PointedCode, issue17, true)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_PointedCode, now, false)->Arg(0)->Arg(1);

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
