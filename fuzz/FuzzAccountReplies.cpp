// The account figures, the registration reply and the recharge replies on any reply text.
#include "FuzzInput.h"
#include "account/RechargeReplies.h"
#include "account/Registration.h"
#include "account/UserInfo.h"

#include <QLocale>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const QString reply = TFuzzInput::Text(in.Rest(), (mode & 0x80) != 0);
    const QLocale locale((mode & 0x40) != 0 ? QLocale::German : QLocale::C);
    switch (mode % 5) {
    case 0:
        if (const auto r = ParseUserInfos(reply, locale)) {
            TUserInfo info;
            info.Money = r->Money;
            info.LockMoney = r->LockMoney;
            info.jifen = r->jifen;
            info.MaxMobNum = r->MaxMobNum;
            info.DisCount = r->DisCount.value_or(QString());
            UserStatusLine(info, locale);
            DiscountCaption(info.DisCount);
            FormatMoney(RoundMoney(r->Money), locale);
        }
        break;
    case 1: {
        const TRegisterReply r = ParseRegisterReply(reply);
        FUZZ_CHECK(!r.bSuccess || r.Result >= 0);
        break;
    }
    case 2:
        ParsePayInfo(reply);
        break;
    case 3: {
        const TOnlinePayReply r = ParseOnlinePay(reply);
        // Only the empty reply of a failed request has an unknown result, told in words of its own.
        FUZZ_CHECK(r.bUnknown == reply.isEmpty());
        FUZZ_CHECK(r.bSuccess || r.bUnknown || r.Text == reply);
        break;
    }
    default:
        RechargeLines(reply);
        OrderDigits(reply);
        break;
    }
    return 0;
}
