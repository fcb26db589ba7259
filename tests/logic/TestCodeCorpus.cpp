// Verification SMS as services send them, each with the code a user would copy, read with the settings a new
// client starts with: the recommended keywords and, unless a row says otherwise, digits only. The rows are grouped by
// kind; an empty code means that the SMS holds no code a person would copy.
#include "extract/PointedCode.h"
#include "extract/structutil.h"

#include <QRandomGenerator>
#include <QTest>

#include <iterator>

namespace {

// Checks how verification codes are read out of SMS texts, first against tables with known answers
// and then against texts mangled at random. The tables differ in length, so Kind() wraps each one
// for the list Kinds, which both tests and the closing summary walk. Reader() builds the settings
// object that is asked for a code. The exact test compares the reading with the code in the row;
// the random one has no known answer, so it checks only that a result has the form of a code and
// stems from the SMS. The tests share nothing but constant tables and keywords.
struct TSample {
    // Becomes the second part of the test's row name, as in "classic: login code", by which a
    // failure is found again. It goes in as the argument of a %s, so a percent sign in a name
    // would be printed and not read as a format.
    const char* name;
    // UTF-16 ended by a null: QString::fromUtf16() gets no length and reads up to the first null,
    // so a null written inside a text would cut off the rest. Line breaks may stand in it, as in
    // "验证码：XY72KD\n有效期10分钟".
    const char16_t* text;
    // The tables use 0 for digits only and 1 for letters allowed. This is a setting of the reader
    // and no promise about the characters of the code: the rows in Letters expect codes such as
    // "Wq7Zk3" with 0 as well.
    int codeType;
    // Written without blanks and hyphens even where the SMS has it in groups: "318 604" is
    // expected as "318604", "K7P2-QX9M" as "K7P2QX9M". The case of letters stays as in the SMS. A
    // prefix that a user would not copy is left out, so "G-582014" stands here as "582014".
    const char16_t* code;
};

// clang-format off
// The corpus of issue 17: codes beside their keywords, before them, in traditional Chinese and English, with
// amounts, times and phone numbers near them.
const TSample Classic[] = {
    // Simplified Chinese, the code after its keyword.
    {"login code", u"【青柠外卖】验证码 738210，您正在登录，5分钟内有效，请勿泄露。", 0, u"738210"},
    {"four digits", u"【云途出行】您的验证码是4417，请于10分钟内填写。如非本人操作，请忽略本短信。", 0, u"4417"},
    {"transfer check code with amount", u"【橙子银行】您正在进行网银转账，校验码：952730，转账金额1,200.00元，请勿向任何人提供。", 0, u"952730"},
    {"dynamic code", u"【星光影院】动态码 580362，用于会员登录，有效期3分钟。", 0, u"580362"},
    {"dynamic password", u"【百味优选】您的登录动态密码为：66391，请在2分钟内输入。", 0, u"66391"},
    {"security code word", u"【蓝海证券】尊敬的客户，您本次操作的安全代码为 207714，请在5分钟内完成验证。", 0, u"207714"},
    {"keyword twice", u"【麦田读书】您的验证码为：8053，该验证码5分钟内有效，请勿泄露于他人。", 0, u"8053"},
    {"code in brackets after keyword", u"【微光社区】您正在登录，验证码是【481203】，5分钟内有效。", 0, u"481203"},
    {"parent login phrase", u"【橡果学堂】家长您好，孩子的登录口令为 903317，请在 30 分钟内使用。", 0, u"903317"},
    {"registration code word", u"【森林之家】您的注册代码是 631905，若非本人操作请忽略。", 0, u"631905"},
    {"sms password eight digits", u"【悠然理财】您本次登录的短信密码为：42837162，请勿泄露。", 0, u"42837162"},
    {"confirmation code with time range", u"【暖阳家政】尊敬的客户，您的预约确认码为 5503，服务时间为明天 9:00-11:00。", 0, u"5503"},
    {"code that looks like a year", u"【乐途酒店】您的入住验证码：2019，入住时间 2024-06-01，退房时间 12:00。", 0, u"2019"},
    {"ride code check", u"【易行公交】您的乘车码开通校验码为 306622，2分钟内有效。", 0, u"306622"},
    {"parking time after code", u"【智慧停车】验证码 9012，您的车辆于 08:45 驶入 A3 停车场。", 0, u"9012"},
    {"activation code", u"【趣味星球】激活码 839201，激活后可免费试用7天。", 0, u"839201"},
    {"sixty seconds and hotline", u"您好，您的验证码为 7265，请在 60 秒内输入。如有疑问，请拨打客服热线 95188。", 0, u"7265"},
    {"validity before the code", u"您的动态密码 2 分钟内有效：385027【轻语社区】", 0, u"385027"},
    {"leading zero", u"【海鸥通讯】您的手机验证码：094452，如非本人申请请忽略。", 0, u"094452"},
    {"pick-up code eight digits", u"【蜂巢柜】您的快递已存入3号柜，取件码 51208933，请于24小时内取走。", 0, u"51208933"},
    {"signed twice", u"【果冻视频】验证码：5274。工作人员不会向你索要，请勿泄露！如非本人操作请忽略。【果冻视频】", 0, u"5274"},

    // The code in front of its keyword, often with a time behind the keyword.
    {"code then dynamic check word", u"【鹿鸣健身】492615（动态验证码），请在15分钟内填写，切勿告诉他人。", 0, u"492615"},
    {"code is your registration code", u"【橘子旅行】174905是您的注册验证码，10分钟内有效。", 0, u"174905"},
    {"code for login", u"【小熊租车】602281为您的登录验证码，请在5分钟内完成登录。", 0, u"602281"},
    {"check code before, thirty minutes", u"【红杉理财】583920是您本次身份校验码，30分钟内有效，工作人员不会索取，请勿泄露。", 0, u"583920"},
    {"blank after code", u"【拾光相册】9527 是你的验证码，有效期 5 分钟。", 0, u"9527"},
    {"check code in parentheses", u"【云栖民宿】830516（校验码），4分钟内有效，请勿转发。", 0, u"830516"},
    {"security code after colon", u"【天天快送】尊敬的用户：8864 为您的安全码，请勿向他人透露。", 0, u"8864"},
    {"member dynamic code", u"【佳禾超市】619480 是您的会员动态码，5 分钟后失效。", 0, u"619480"},
    {"check code then amount", u"【银杏金融】318456（交易校验码），支付金额5000元，请核对。", 0, u"318456"},

    // Traditional Chinese.
    {"login within minutes", u"【好樂購】請輸入 739201 完成登入，10 分鐘內有效。請勿將驗證碼提供給他人。", 0, u"739201"},
    {"verification code", u"【台新行動】您的驗證碼為 582913，請於 5 分鐘內完成驗證。", 0, u"582913"},
    {"otp password", u"【遠航旅遊】OTP密碼：480271，此密碼將於3分鐘後失效，請勿告知他人。", 0, u"480271"},
    {"one-time password", u"【富樂網銀】您的一次性密碼(OTP)為 925184，有效時間5分鐘。", 0, u"925184"},
    {"authentication code", u"【鼎泰網購】認證碼 6402，請於10分鐘內輸入，切勿轉傳。", 0, u"6402"},
    {"dynamic password, bracket last", u"您的動態密碼為 317726，請於 180 秒內輸入。【安心銀行】", 0, u"317726"},
    {"number verification", u"【晨星電信】您的門號驗證碼：094452，如非本人申請請忽略。", 0, u"094452"},
    {"member login", u"【綠洲咖啡】會員登入驗證碼 2817，五分鐘內有效。", 0, u"2817"},
    {"purchase with amount", u"您正於【晴空商城】消費 NT$1,280，簡訊驗證碼 843091，10 分鐘內有效。", 0, u"843091"},
    {"dynamic password short", u"【國泰華通】動態密碼：71820，請勿提供給任何人，包含本行人員。", 0, u"71820"},
    {"code before traditional keyword", u"【心動遊戲】516082 是您的驗證碼，請在 5 分鐘內輸入。", 0, u"516082"},

    // The sender's name at the end.
    {"bracket last", u"您的验证码为 652018，请在5分钟内完成注册。【米粒音乐】", 0, u"652018"},
    {"payment password change", u"验证码：3396，您正在修改支付密码，请勿转告他人。【金橙支付】", 0, u"3396"},
    {"square bracket last", u"尊敬的用户，您的校验码为 718204，有效期10分钟。[云端课堂]", 0, u"718204"},
    {"digits in the sender's name", u"【1688优品】您正在登录，动态口令 307561，5分钟内有效。", 0, u"307561"},

    // Amounts, times, phone and account numbers near the code.
    {"card tail and amount", u"【招财银行】您尾号6688的信用卡正在消费，金额3999.00元，验证码 481926，请勿告诉他人。", 0, u"481926"},
    {"amount before dynamic password", u"【长江银行】交易金额 1288.00 元，动态密码 530917，尾号 4521 账户，请勿泄露。", 0, u"530917"},
    {"paying an amount", u"【闪付钱包】您正在支付 169.00 元，短信校验码 7730，请勿泄露。", 0, u"7730"},
    {"price before code", u"【橙意商城】¥2499 订单待支付，支付验证码 905612，10分钟内有效。", 0, u"905612"},
    {"date and time", u"【乐行单车】您于2024年05月12日申请登录，验证码 6614，有效期至 18:30。", 0, u"6614"},
    {"thirty minutes", u"【悦读会】您的验证码是 2290，有效期 30 分钟。", 0, u"2290"},
    {"account phone and hotline", u"【易家宽带】您的账号 13812345678 正在登录，验证码 5821，客服热线 4008-123-456。", 0, u"5821"},
    {"phone number before check code", u"【邮政快递】您的手机号18611112222的校验码为 730011，客服电话95580。", 0, u"730011"},
    {"masked phone before the code", u"【青禾保险】验证码已发送至 139****8876，请输入 402685 完成实名认证。", 0, u"402685"},
    {"hotline in groups", u"【好运来】您的验证码为 3061，如有疑问请致电 400-820-1234。", 0, u"3061"},
    {"bound card tail", u"【橙光钱包】您正在绑定银行卡（尾号3321），验证码：760418，请在5分钟内完成。", 0, u"760418"},
    {"code before a phone number", u"【畅联通信】7204是您手机13900001111的验证码，请勿转发。", 0, u"7204"},

    // Two numbers in one SMS.
    {"order number after code", u"【云客宝】验证码 77521，订单号 20240512001 已创建，请在15分钟内完成支付。", 0, u"77521"},
    {"member card and code", u"【书香门第】您的会员卡 8870 已绑定，本次验证码 190364。", 0, u"190364"},
    {"account number and code", u"【山海游戏】您的账号 30891245 正在异地登录，验证码 651270，若非本人请及时修改密码。", 0, u"651270"},
    {"order and pick-up code", u"【芒果优选】您的订单 1234567 已发货，提货码 2931。", 0, u"2931"},
    {"no code word at all", u"【小蜜蜂】482016（登录确认），请勿转发给他人。", 0, u"482016"},

    // English.
    {"english verification code", u"Your Lumio verification code is 284619. It expires in 10 minutes.", 0, u"284619"},
    {"english code first", u"482913 is your Parcelo login code. Don't share it with anyone.", 0, u"482913"},
    {"english verify", u"Use 7730 to verify your Zentra account. Code valid for 5 min.", 0, u"7730"},
    {"english one-time password", u"Your one-time password for Brightbank is 55129044. Never share this OTP.", 0, u"55129044"},
    {"english prefixed code", u"G-582014 is your Quillo verification code.", 0, u"582014"},
    {"english otp and toll-free number", u"[Vendra] Your OTP is 907216. Valid for 3 minutes. Call 1800-555-0199 if you did not request it.", 0, u"907216"},
    {"english security code", u"Northwind: your security code is 3348. Reply STOP to opt out.", 0, u"3348"},
    {"english pin and reference", u"Your Kitebox PIN: 6120. Ref No. 88123456.", 0, u"6120"},
    {"english otp with amount", u"Brightbank: OTP 418220 for your purchase of USD 1,499.00 at Kestrel Store. Do not share.", 0, u"418220"},
    {"english code and a store number", u"Your Pantry Go code is 482913. Pick up at Store #5521 after 6 pm.", 0, u"482913"},
    {"english code then expiry", u"914307 is your Driftly code. It expires in 5 minutes.", 0, u"914307"},

    // Codes of letters and digits, read with letters allowed.
    {"letters, simplified", u"【像素工坊】您的验证码是 K7P2QX，请在10分钟内输入，不区分大小写。", 1, u"K7P2QX"},
    {"letters, check code", u"【莓果社区】校验码：a8Fz3，5分钟内有效。", 1, u"a8Fz3"},
    {"letters, english", u"Your Glimmer code: XQ4R7T. Expires in 15 mins.", 1, u"XQ4R7T"},
    {"letters, extraction code", u"【飞鱼云盘】您的提取码为 h3kd，请勿分享给他人。", 1, u"h3kd"},
    {"letters only", u"【象棋大师】验证码：ZKTM，请在游戏内输入。", 1, u"ZKTM"},
    {"letters, english verification", u"Your Tessel verification code is Q8W2E. Valid 10 mins.", 1, u"Q8W2E"},
    {"letters, traditional", u"【雲端書城】您的驗證碼為 T9K4M2，請於 10 分鐘內輸入。", 1, u"T9K4M2"},
    {"letters allowed, digit code", u"【蓝鲸出行】您的动态码 582031，5分钟内有效。", 1, u"582031"},
};

// Letter codes: with digits only they are shown whole when the SMS points at them, never as the digits inside them;
// plain words are no codes.
const TSample Letters[] = {
    {"letter code after colon", u"【星河云盘】验证码：Wq7Zk3（不区分大小写），10分钟内有效。", 0, u"Wq7Zk3"},
    {"capitals after colon", u"【Notion】您的登录验证码：PXKTMV，15分钟内有效。", 0, u"PXKTMV"},
    {"english letter code", u"Your Lattice verification code is 7HQ2MZ. It expires in 10 minutes.", 0, u"7HQ2MZ"},
    {"letter code after blank", u"【飞书】验证码 a3F9kQ，5分钟内有效，请勿泄露。", 0, u"a3F9kQ"},
    {"traditional letter code", u"【雲端書城】驗證碼：Rk82Tz，請於5分鐘內輸入。", 0, u"Rk82Tz"},
    {"five characters", u"Steam 令牌验证码：F4KQ2，如非本人操作请修改密码。", 0, u"F4KQ2"},
    {"english capitals after colon", u"Your Discord login code: QXVHBN", 0, u"QXVHBN"},
    {"code starting with a digit", u"【米游社】您的验证码为：8kHx2P，请勿告诉他人。", 0, u"8kHx2P"},
    {"lower-case extraction code", u"【飞鱼云盘】您的提取码：h3kd9，请勿分享给他人。", 0, u"h3kd9"},
    {"english bracket first", u"[Glimmer] Your code is 4RTX9B. Don't share it with anyone.", 0, u"4RTX9B"},
    {"letter code in groups", u"您的注册激活码是 K7P2-QX9M，请在客户端内输入。", 0, u"K7P2QX9M"},
    {"english letter code, mins after", u"Your Tessel verification code is Q8W2E. Valid 10 mins.", 0, u"Q8W2E"},
    {"year inside a letter code", u"【会议宝】您的入会验证码：Mtg2024，有效期 10 分钟。", 0, u"Mtg2024"},
    {"minutes written on", u"【蓝莓阅读】验证码已发送，请在10mins内输入，勿告诉他人。", 0, u""},
    {"minutes written on, letters", u"【蓝莓阅读】验证码已发送，请在10mins内输入，勿告诉他人。", 1, u""},
    {"plain word then the code", u"Your verification code is below: 482913", 1, u"482913"},
    {"plain words then the code", u"Your code has been sent. Code: 661204", 1, u"661204"},
    {"model number is no code", u"验证码已发送至您的 iPhone15，请查收。", 0, u""},
};

// Codes written in groups, joined when the SMS points at them.
const TSample Groups[] = {
    {"two groups of three", u"【Wise】您的验证码为 318 604，请勿分享。", 0, u"318604"},
    {"english groups of three", u"Your Venmo code is 482 913. Never share it.", 0, u"482913"},
    {"single digits", u"验证码 6 1 8 2 0 4，5分钟内有效", 0, u"618204"},
    {"groups of four with a hyphen", u"【台灣大哥大】驗證碼：4821-7730，請於10分鐘內輸入。", 0, u"48217730"},
    {"hyphen, code word after", u"Use 903-221 to sign in to Mirabel. This code expires in 10 min.", 0, u"903221"},
    {"groups of two", u"Your Kestrel code is 48 21 77.", 0, u"482177"},
    {"groups of four", u"Microsoft account security code: 5521 0983", 0, u"55210983"},
    {"traditional groups of two", u"【掌上银行】您的登录校验码：73 91 26，请勿泄露。", 0, u"739126"},
    {"phone in groups after", u"Your Nimbus verification code: 640-917. Call +1-388-941-4444 if this wasn't you.", 0, u"640917"},
    {"hotline in groups after", u"您的动态密码 209 551（5分钟内有效），客服电话 400-820-8820。", 0, u"209551"},
    {"four single digits", u"【順豐】取件碼 3 8 2 1，請於今日取件。", 0, u"3821"},
    {"english groups of two", u"Pillar: your sign-in code is 12 34 56.", 0, u"123456"},
    {"groups and a date", u"您的验证码为 582 019，有效期至 2026-12-15 18:00。", 0, u"582019"},
    {"capitals in groups", u"Your Boxly code: KXM-QPZ", 1, u"KXMQPZ"},
    {"groups with letters allowed", u"【Wise】您的验证码为 318 604，请勿分享。", 1, u"318604"},
};

// A label, an amount or a count between the code word and the code.
const TSample Labels[] = {
    {"amount between", u"OTP for txn of INR 2,500.00 at Flipkart is 583920. Do not share.", 0, u"583920"},
    {"order between", u"Your verification code for order 7712 is 390184", 0, u"390184"},
    {"masked account between", u"Your OTP for login to A/c XX4521 is 662093. Valid for 3 mins.", 0, u"662093"},
    {"beneficiary between", u"OTP to add beneficiary 99887766 is 482913, valid for 5 mins.", 0, u"482913"},
    {"room between", u"Your code for room 1205 is 4418. Enjoy your stay!", 0, u"4418"},
    {"count and worth between", u"The OTP for your 3 items worth 1299 is 550281.", 0, u"550281"},
    {"count and amount after keyword", u"【招财银行】动态码：本次共 3 笔交易，总金额 1500 元，动态码 882014。", 0, u"882014"},
    {"attempt count between", u"【台新銀行】驗證碼（第 2 次）為 518273，請勿告知他人。", 0, u"518273"},
    {"guests and table between", u"Code for 2 guests at table 14 is 7741.", 0, u"7741"},
    {"order in brackets between", u"您的验证码（订单 8812）为 530917，请在10分钟内输入。", 0, u"530917"},
    {"rupees between", u"OTP for payment of Rs 1200 to Swiggy is 720145.", 0, u"720145"},
    {"policy between", u"Your PIN for policy 33045512 is 8806.", 0, u"8806"},
    {"amount before keyword", u"您本次支付 3000 元的动态密码为 771203，请勿泄露。", 0, u"771203"},
    {"booking between, letters allowed", u"Your code for booking 6620 is X7K2P9.", 1, u"X7K2P9"},
};

// Card and account tails are never the code.
const TSample Tails[] = {
    {"tail before keyword", u"【建设银行】您尾号5521的储蓄卡验证码为 3306，请勿泄露。", 0, u"3306"},
    {"traditional last four", u"卡號後四碼8832之交易，簡訊密碼為 4096，請勿告知他人。", 0, u"4096"},
    {"last four digits", u"【工商银行】您末四位为 6721 的银行卡正在绑定，验证码 482019。", 0, u"482019"},
    {"last four and amount", u"【國泰世華】信用卡後四碼 1123 消費 NT$3,200，交易驗證碼 772190。", 0, u"772190"},
    {"tail only", u"【农业银行】尾号 0921 的账户动态码已发送，请查收。", 0, u""},
    {"tail in brackets", u"您的卡（尾号 4411）交易码为 5632，5分钟内有效。", 0, u"5632"},
    {"card ending", u"Card ending 4432: your OTP is 771020.", 0, u"771020"},
    {"card ending in", u"Your card ending in 8891 was charged. Verification code: 330217", 0, u"330217"},
    {"last 4 written in digits", u"【招商银行】末4位1234的卡片验证码：5567", 0, u"5567"},
    {"simplified last four code", u"后四码 7788 的卡片，动态密码 221190，请勿泄露。", 0, u"221190"},
    {"traditional tail only", u"驗證碼已發送至尾號 6631 之手機，請查收。", 0, u""},
    {"tail, time, amount and groups", u"【中信银行】您尾号 3302 的信用卡于 14:05 消费 88.00 元，验证码 60 19 27。", 0, u"601927"},
};

// An old code and a new one: the new one is the code.
const TSample OldAndNew[] = {
    {"old invalid, new after", u"您的原验证码 550128 已失效，新验证码为 730266，5分钟内有效。", 0, u"730266"},
    {"previous no longer valid", u"Your previous code 4412 is no longer valid. Your new code is 9087.", 0, u"9087"},
    {"void, then the one to use", u"【小鹿钱包】校验码 382104 已作废，请以 660217 为准。", 0, u"660217"},
    {"expired, use instead", u"The code 1188 has expired. Use 6630 instead.", 0, u"6630"},
    {"latest dynamic password", u"【某某银行】旧动态密码作废。最新动态密码：582013，请勿泄露。", 0, u"582013"},
    {"new first, old in brackets", u"New OTP: 847201 (old OTP 112233 is invalid)", 0, u"847201"},
    {"new first, earlier invalid", u"新校验码 6612（之前的校验码 3390 已失效）", 0, u"6612"},
    {"updated, original void", u"您的验证码已更新为 582016，原验证码 447210 作废。", 0, u"582016"},
    {"latest and earlier", u"Latest code: 3344. Ignore the earlier code 1122.", 0, u"3344"},
    {"traditional invalid then new", u"【台灣銀行】驗證碼 556677 已失效，新的驗證碼為 118244。", 0, u"118244"},
    {"expired alone", u"您的验证码 4821 已过期，请重新获取。", 0, u""},
    {"replaced, new in groups", u"Your old code 7712 was replaced. New code: 30 41 95", 0, u"304195"},
};

// No code word and a number after a time or event word: there is no code.
const TSample NoCode[] = {
    {"login time", u"您的账号于 2215 在新设备登录，如非本人操作请修改密码。", 0, u""},
    {"signed at", u"【顺丰】您的快件已于 1430 签收，感谢使用。", 0, u""},
    {"accessed at", u"Your account was accessed at 0312 from a new device.", 0, u""},
    {"logged in at", u"尊敬的用户，您于 0930 成功登录网银。", 0, u""},
    {"shipped on", u"Your order shipped on 1215 and will arrive soon.", 0, u""},
    {"order delivered at", u"【美团】您的订单 8832 已于 1905 送达。", 0, u""},
    {"logged in, 在", u"您在 2130 登录了邮箱，如非本人请及时处理。", 0, u""},
    {"sign-in at", u"Login alert: new sign-in at 2245.", 0, u""},
    {"expires on", u"您的会员于 0101 到期，请及时续费。", 0, u""},
    {"today before", u"【京东】您的包裹预计今日 1800 前送达。", 0, u""},
    {"traditional login", u"你的帳號於 0745 在新裝置登入。", 0, u""},
    {"letters allowed, login time", u"您的账号于 2215 在新设备登录，如非本人操作请修改密码。", 1, u""},
    {"no code word, still the code", u"【青禾】请在页面输入 530216 完成登录。", 0, u"530216"},
};

// Nine or ten characters, named directly by the code word.
const TSample Long[] = {
    {"nine digits after colon", u"Your Glimmer login code: 582019374", 0, u"582019374"},
    {"ten digits after colon", u"【星空社区】验证码：1029384756，请勿泄露。", 0, u"1029384756"},
    {"ten digits, passcode is", u"Your one-time passcode is 8820139475.", 0, u"8820139475"},
    {"nine digits, traditional", u"【遠東銀行】動態密碼 773920184，3 分鐘內有效。", 0, u"773920184"},
    {"ten digits, security code", u"Security code: 4410293385. Do not share.", 0, u"4410293385"},
    {"nine digits before the code word", u"582019374 is your Quillo verification code.", 0, u"582019374"},
    {"nine digits after 是", u"您的校验码是 305927184，10分钟内有效。", 0, u"305927184"},
    {"nine-digit order, code after", u"订单号 582019374 已发货，验证码 4821。", 0, u"4821"},
    {"ten digits not named", u"验证码已发送至 1389912345，请查收。", 0, u""},
    {"eleven digits", u"您的验证码为 12345678901，请勿泄露", 0, u""},
    {"ten digits sent to", u"Your code has been sent to 4155550123.", 0, u""},
};

// Phone numbers, dates, times and amounts are neither joined nor taken.
const TSample NotCodes[] = {
    {"hotline only", u"验证码已发送，如有疑问请致电 400-820-8820。", 0, u""},
    {"date and time after", u"您的验证码 4821 将于 2026-12-15 10:30 失效。", 0, u"4821"},
    {"date, time, amount", u"您的预约已确认，时间 2026-12-15 10:30，金额 1,200.00 元。", 0, u""},
    {"phone in groups", u"Your code will be sent to +1 415-555-0199 shortly.", 0, u""},
    {"amount and date", u"Payment of $1,299.00 received on 12/15. Thank you.", 0, u""},
    {"amount and time after", u"您的验证码为 6602，支付金额 88.50 元，交易时间 14:05。", 0, u"6602"},
    {"toll-free number", u"Call 1-800-555-0199 to get your verification code.", 0, u""},
    {"mobile in groups after", u"您的验证码 3319 已发送至 138 0013 8000。", 0, u"3319"},
    {"date and time before", u"您于 12-15 10:30 申请的验证码为 7781。", 0, u"7781"},
    {"amount with blank", u"Your code: 5521. Amount: 1 200 RUB.", 0, u"5521"},
    {"amount, date and time after", u"OTP 662014 for amount 2,000 on 15-12-2026 10:30.", 0, u"662014"},
    {"date and hotline only", u"【顺丰】验证码请在 2026-12-15 前使用，客服 95338。", 0, u""},
    {"minutes only", u"验证码 5 分钟内有效，请勿泄露。", 0, u""},
    {"mobile and time only", u"您的验证码已发送至 139 1234 5678，请于 10:30 前输入。", 0, u""},
    {"time and date only", u"Your verification code expires at 10:30 on 2026-12-15.", 0, u""},
    {"card number in groups", u"验证码已发送，卡号 6222 0212 3456 7890 绑定成功。", 0, u""},
};
// Written in three batches after the rules above were built, as a check of rules rather than of examples; each row is
// as first written. At first 65 of 66, 53 of 56 and 36 of 37 were read right; the misses led to general rules (a short
// code only where a keyword names it directly, "#" in front of a number, a code word glued to its digits). Two rows of
// the second batch are not kept: "取件码 3-3-02" names a shelf rather than a code, and in "验证码\n492013\n5分钟内有效" a
// number task takes the line breaks out before the extractor sees the text ("4920135分钟"), so no reading can recover it.
const TSample Afterwards[] = {
    {"afterwards 001", u"【快剪辑】验证码Xk92Lp，10分钟内有效", 0, u"Xk92Lp"},
    {"afterwards 002", u"Dropbox 安全验证码：PLMNQR", 0, u"PLMNQR"},
    {"afterwards 003", u"Your Uber code: 7YHB3Q", 0, u"7YHB3Q"},
    {"afterwards 004", u"您的驗證碼是 r5T8wq，請勿外流。", 0, u"r5T8wq"},
    {"afterwards 005", u"【蜜柚】激活码 K2M9，请在App中输入", 0, u"K2M9"},
    {"afterwards 006", u"Your Hinge verification code is 4mE7", 0, u"4mE7"},
    {"afterwards 007", u"G7HK2P 是您的验证码，5分钟内有效。", 0, u"G7HK2P"},
    {"afterwards 008", u"登录验证码：TZXQ（区分大小写）", 0, u"TZXQ"},
    {"afterwards 009", u"您的 Apple ID 验证码已发送到 iPad2 上", 0, u""},
    {"afterwards 010", u"【网易】您的验证码为：Qa19Zk。此验证码15分钟内有效。", 0, u"Qa19Zk"},
    {"afterwards 011", u"Your Facebook code is 275 831", 0, u"275831"},
    {"afterwards 012", u"【抖音】验证码 907 311，用于登录，5分钟内有效。", 0, u"907311"},
    {"afterwards 013", u"驗證碼：483-920，請於 10 分鐘內輸入", 0, u"483920"},
    {"afterwards 014", u"Your Telegram code is 55 29 01", 0, u"552901"},
    {"afterwards 015", u"Google Voice code: 3141 5926", 0, u"31415926"},
    {"afterwards 016", u"Your LINE verification code is 650-432. Do not share.", 0, u"650432"},
    {"afterwards 017", u"验证码为8 2 0 3 4 1，请尽快完成验证", 0, u"820341"},
    {"afterwards 018", u"Instagram: 419 028 is your security code. Don't share it.", 0, u"419028"},
    {"afterwards 019", u"验证码 66 55，有效期 3 分钟。客服 400-000-1234", 0, u"6655"},
    {"afterwards 020", u"请拨打 021-6888 8888 获取验证码", 0, u""},
    {"afterwards 021", u"OTP for your transaction of Rs. 7,999.00 at Myntra is 839201. Valid for 10 mins.", 0, u"839201"},
    {"afterwards 022", u"OTP for transfer of INR 25,000 to Acct XX1234 is 662910", 0, u"662910"},
    {"afterwards 023", u"Your code for table 12 is 4477", 0, u"4477"},
    {"afterwards 024", u"Your verification code for case 55321 is 990213", 0, u"990213"},
    {"afterwards 025", u"The OTP to verify your order 112233 is 338104.", 0, u"338104"},
    {"afterwards 026", u"您好，您在订单 20240512 中的验证码为 730192", 0, u"730192"},
    {"afterwards 027", u"Your PIN for card 4412 is 551920", 0, u"551920"},
    {"afterwards 028", u"Verification code for your 2 tickets is 8042", 0, u"8042"},
    {"afterwards 029", u"OTP for login to HDFC Bank NetBanking is 302918. Do not share.", 0, u"302918"},
    {"afterwards 030", u"【交通银行】您尾号3307的卡验证码7731，请勿告诉他人。", 0, u"7731"},
    {"afterwards 031", u"您卡号后四位 8831 的交易验证码为 284019", 0, u"284019"},
    {"afterwards 032", u"【富邦】後四碼2231交易，OTP 驗證碼 5150", 0, u"5150"},
    {"afterwards 033", u"您尾号 1234 的银行卡已绑定成功。", 0, u""},
    {"afterwards 034", u"Your card ending 9921 OTP: 445100", 0, u"445100"},
    {"afterwards 035", u"您账户末四位 6608 的支出 200 元", 0, u""},
    {"afterwards 036", u"末尾 4 位为 5533 的信用卡，动态密码 118293。", 0, u"118293"},
    {"afterwards 037", u"您申请的验证码已更新，新验证码为 660431，原验证码 118022 已失效。", 0, u"660431"},
    {"afterwards 038", u"Your new code is 7720. The previous code 1188 will no longer work.", 0, u"7720"},
    {"afterwards 039", u"旧验证码 224411 作废，最新验证码 551982", 0, u"551982"},
    {"afterwards 040", u"动态码 100233 已过期，请使用新动态码 982271。", 0, u"982271"},
    {"afterwards 041", u"Code 8812 expired. Here is your new code: 4410", 0, u"4410"},
    {"afterwards 042", u"验证码 771100 无效，新的验证码是 309182", 0, u"309182"},
    {"afterwards 043", u"Your code 5521 has expired. Please request a new one.", 0, u""},
    {"afterwards 044", u"您的账号于 1820 在异地登录，如非本人请修改密码。", 0, u""},
    {"afterwards 045", u"【支付宝】您于 0905 完成一笔支付。", 0, u""},
    {"afterwards 046", u"Your Netflix account was signed in on 0412.", 0, u""},
    {"afterwards 047", u"您的快递已于 1116 投递至驿站。", 0, u""},
    {"afterwards 048", u"您在 2359 提交的申请已受理。", 0, u""},
    {"afterwards 049", u"New login at 0237 from Chrome on Windows.", 0, u""},
    {"afterwards 050", u"您的会员将于 1231 到期。", 0, u""},
    {"afterwards 051", u"【闪送】请输入 563920 以确认收货。", 0, u"563920"},
    {"afterwards 052", u"Your Zalo verification code: 193847562", 0, u"193847562"},
    {"afterwards 053", u"验证码：2847561930，请勿告知他人。", 0, u"2847561930"},
    {"afterwards 054", u"您的动态密码为 918273645", 0, u"918273645"},
    {"afterwards 055", u"Your code is 5647382910", 0, u"5647382910"},
    {"afterwards 056", u"您的订单 2847561930 已发货", 0, u""},
    {"afterwards 057", u"验证码已发送至 2847561930", 0, u""},
    {"afterwards 058", u"【中国移动】您的话费余额为 12.50 元，截至 2026-12-15 10:30。", 0, u""},
    {"afterwards 059", u"验证码已发出，如未收到请拨 95588 转 0。", 0, u""},
    {"afterwards 060", u"验证码 8812，您预约的时间为 2026-12-15 14:00。", 0, u"8812"},
    {"afterwards 061", u"Call us on +44 20 7946 0958 for a verification code.", 0, u""},
    {"afterwards 062", u"验证码 2231，请勿泄露。本次消费 ¥1,280.00。", 0, u"2231"},
    {"afterwards 063", u"Your order of $45.99 will arrive on 12/20.", 0, u""},
    {"afterwards 064", u"您的验证码是 730015，有效期至 23:59。", 0, u"730015"},
    {"afterwards 065", u"您的验证码有效期为 10 分钟，请于 12:30 前完成。", 0, u""},
    {"afterwards 066", u"【美团】验证码4519，订单号 12345678901234", 0, u"4519"},
    {"afterwards 067", u"[Microsoft] Use 583021 as Microsoft account security code", 0, u"583021"},
    {"afterwards 068", u"Your Amazon OTP is 128734. Don't share it with anyone.", 0, u"128734"},
    {"afterwards 069", u"Your Steam Guard code is: 40291", 0, u"40291"},
    {"afterwards 070", u"Steam Guard 验证码：HG7K2", 0, u"HG7K2"},
    {"afterwards 071", u"您的 Steam 令牌验证码为 K7PQ3，请在客户端中输入。", 0, u"K7PQ3"},
    {"afterwards 072", u"【腾讯科技】您的验证码为602938，5分钟内有效。若非本人操作，请忽略本短信。", 0, u"602938"},
    {"afterwards 073", u"【京东】验证码：771204，您正在登录京东账号，切勿告知他人。", 0, u"771204"},
    {"afterwards 074", u"【滴滴出行】您的验证码是5802，请在5分钟内填写。", 0, u"5802"},
    {"afterwards 075", u"【支付宝】校验码392817，您正在使用支付宝，需要进行校验，请勿向任何人提供您收到的短信校验码！", 0, u"392817"},
    {"afterwards 076", u"【淘宝网】验证码82361，您正在进行身份验证，打死不要告诉别人哦！", 0, u"82361"},
    {"afterwards 077", u"【中国银行】您的动态口令为473928，有效期5分钟，请勿泄露。", 0, u"473928"},
    {"afterwards 078", u"【招商银行】您尾号8866的信用卡申请网上支付，金额30.00元，验证码291837。", 0, u"291837"},
    {"afterwards 079", u"【美团】3829（登录验证码）。工作人员不会向你索要，请勿向任何人泄露，以免造成账户或资金损失。", 0, u"3829"},
    {"afterwards 080", u"【哔哩哔哩】192837为你的登录验证码，请在5分钟内完成登录。", 0, u"192837"},
    {"afterwards 081", u"[小红书] 验证码 839201，用于手机号登录，5分钟内有效。", 0, u"839201"},
    {"afterwards 082", u"【建行】您的短信密码是27381920，请于3分钟内输入。", 0, u"27381920"},
    {"afterwards 083", u"【中國信託】您的一次性密碼為582931，10分鐘內有效，交易金額NT$12,000。", 0, u"582931"},
    {"afterwards 084", u"【HSBC】Your HSBC security code is 6182. Valid for 5 minutes.", 0, u"6182"},
    {"afterwards 085", u"Your Binance verification code: 440192. The code is valid for 30 minutes.", 0, u"440192"},
    {"afterwards 086", u"G-293811 is your Google verification code.", 0, u"293811"},
    {"afterwards 087", u"729104 is your Instagram code. Don't share it.", 0, u"729104"},
    {"afterwards 088", u"Your PayPal code is 8F3KQ2. Never share it.", 0, u"8F3KQ2"},
    {"afterwards 089", u"Your PayPal code is 8F3KQ2. Never share it.", 1, u"8F3KQ2"},
    {"afterwards 090", u"【迅雷】提取码：a82kd", 1, u"a82kd"},
    {"afterwards 091", u"验证码：XY72KD\n有效期10分钟", 1, u"XY72KD"},
    {"afterwards 092", u"验证码：XY72KD\n有效期10分钟", 0, u"XY72KD"},
    {"afterwards 093", u"您的验证码是：4417（请勿告诉他人）。如非本人操作请忽略。【易车】", 0, u"4417"},
    {"afterwards 094", u"Your Lyft code is 103948\n\n@lyft.com #103948", 0, u"103948"},
    {"afterwards 095", u"Use verification code 551029 for Roblox authentication.", 0, u"551029"},
    {"afterwards 096", u"Your Venmo verification code is 8821. Venmo will never call to ask for this code.", 0, u"8821"},
    {"afterwards 097", u"【网易邮箱】您的验证码是372910，请于10分钟内输入。网址 https://mail.163.com", 0, u"372910"},
    {"afterwards 098", u"您的验证码为 903 381。如有疑问请致电 95555。", 0, u"903381"},
    {"afterwards 099", u"Kakao 인증번호 [28301] 를 입력해 주세요. 验证码 28301", 0, u"28301"},
    {"afterwards 100", u"【工商银行】您正在办理手机号变更，验证码 662014，3分钟内有效，客服 95588。", 0, u"662014"},
    {"afterwards 101", u"Code: 8842 — enter it in the app within 10 min.", 0, u"8842"},
    {"afterwards 102", u"【Keep】311204（验证码），5分钟内有效。", 0, u"311204"},
    {"afterwards 103", u"Your Coinbase verification code is: 290017. Don't share this code with anyone; our employees will never ask for the code.", 0, u"290017"},
    {"afterwards 104", u"【拼多多】您的验证码是5829。请不要把验证码泄露给其他人。", 0, u"5829"},
    {"afterwards 105", u"【飞猪】尊敬的会员：您的机票订单 23891023 已出票，航班 CA1831 于 2026-12-15 08:30 起飞。本次值机验证码 778120。", 0, u"778120"},
    {"afterwards 106", u"Your verification code is 991027. Reference: 20261215-00419.", 0, u"991027"},
    {"afterwards 107", u"【国泰航空】Your Asia Miles OTP is 603112. Membership no. 1234567890.", 0, u"603112"},
    {"afterwards 108", u"【顺丰速运】您的快件 SF1234567890 已于 12-15 14:30 由快递员签收。", 0, u""},
    {"afterwards 109", u"【中国联通】您本月已使用流量 10.5GB，剩余 2.3GB。", 0, u""},
    {"afterwards 110", u"您的包裹已到达菜鸟驿站，取件请出示身份码。", 0, u""},
    {"afterwards 111", u"Your appointment is confirmed for 12/15 at 10:30 AM. Reply C to confirm.", 0, u""},
    {"afterwards 112", u"【12306】您购买的 G1234 次列车 2026年12月15日 08:00 开，请按时乘车。", 0, u""},
    {"afterwards 113", u"Your ride with driver #4411 arrives in 5 min.", 0, u""},
    {"afterwards 114", u"您的会员积分 3500 将于 2026-12-31 过期。", 0, u""},
    {"afterwards 115", u"验证码 4471（请勿转发）。您于 2026-12-15 10:30 申请找回密码。", 0, u"4471"},
    {"afterwards 116", u"【游戏王】您的兑换码：HT8Q2M，请在游戏内兑换。", 1, u"HT8Q2M"},
    {"afterwards 117", u"验证码已发送至您的邮箱 test@example.com", 1, u""},
    {"afterwards 118", u"【小米】1824 是你的验证码，请在 10 分钟内使用。", 0, u"1824"},
    {"afterwards 119", u"【OPPO】您的验证码为：661203，请在 10 分钟内完成输入，如非本人操作请忽略。", 0, u"661203"},
    {"afterwards 120", u"【华为】您的华为帐号验证码是：920147，验证码有效期为10分钟。", 0, u"920147"},
    {"afterwards 121", u"【蓝鲸出行】您的动态码 582031，5分钟内有效。", 1, u"582031"},
    {"afterwards 122", u"您的验证码是 A7KD92，请勿告诉他人", 1, u"A7KD92"},
    {"afterwards 123", u"【象棋】激活码：K9ZP", 1, u"K9ZP"},
    {"afterwards 124", u"Your Uber code: 8822. Reply STOP to unsubscribe.", 1, u"8822"},
    {"afterwards 125", u"【Soul】验证码 339201，App内输入完成登录", 1, u"339201"},
    {"afterwards 126", u"【好樂購】請輸入 739201 完成登入，10 分鐘內有效。請勿將驗證碼提供給他人。", 1, u"739201"},
    {"afterwards 127", u"【云途出行】您的验证码是4417，请于10分钟内填写。如非本人操作，请忽略本短信。", 1, u"4417"},
    {"afterwards 128", u"Your Lumio verification code is 284619. It expires in 10 minutes.", 1, u"284619"},
    {"afterwards 129", u"Your one-time password for Brightbank is 55129044. Never share this OTP.", 1, u"55129044"},
    {"afterwards 130", u"[Vendra] Your OTP is 907216. Valid for 3 minutes. Call 1800-555-0199 if you did not request it.", 1, u"907216"},
    {"afterwards 131", u"Northwind: your security code is 3348. Reply STOP to opt out.", 1, u"3348"},
    {"afterwards 132", u"Your Pantry Go code is 482913. Pick up at Store #5521 after 6 pm.", 1, u"482913"},
    {"afterwards 133", u"Verification code: wK3m9Q (case sensitive)", 1, u"wK3m9Q"},
    {"afterwards 134", u"Code ZX81 for Spectrum login", 1, u"ZX81"},
    {"afterwards 135", u"Your backup code: QWERTY12", 1, u"QWERTY12"},
    {"afterwards 136", u"Your code has been sent. Check your email.", 1, u""},
    {"afterwards 137", u"验证码已发送，请查收。", 1, u""},
    {"afterwards 138", u"【星巴克】验证码 5521，门店 SH2048 可用", 1, u"5521"},
    {"afterwards 139", u"【星巴克】验证码 5521，门店 SH2048 可用", 0, u"5521"},
    {"afterwards 140", u"【验证码】730266 是您的登录码", 0, u"730266"},
    {"afterwards 141", u"验证码：482019 验证码：482019", 0, u"482019"},
    {"afterwards 142", u"您的验证码是330917，如非本人操作请忽略，验证码10分钟内有效。", 0, u"330917"},
    {"afterwards 143", u"【京东到家】您的收货码为 6620，请在骑手送达时出示。", 0, u"6620"},
    {"afterwards 144", u"【WeChat】Your verification code is 992013. Use it to log in.", 0, u"992013"},
    {"afterwards 145", u"您好！您的验证码为 412093 ，有效期为 5 分钟 ，请勿泄露给他人 。", 0, u"412093"},
    {"afterwards 146", u"【百度】验证码：5582 ，您正在登录，若非本人操作，请勿泄露。", 0, u"5582"},
    {"afterwards 147", u"驗證碼 881203 已發送至您的手機 0912-345-678", 0, u"881203"},
    {"afterwards 148", u"您的动态验证码为481926，请在页面输入。客服电话：400-888-8888", 0, u"481926"},
    {"afterwards 149", u"PIN: 3920", 0, u"3920"},
    {"afterwards 150", u"Your code\n229104", 0, u"229104"},
    {"afterwards 151", u"Your security code is 100482 for Microsoft account ab***@outlook.com", 0, u"100482"},
    {"afterwards 152", u"您的验证码：28471", 0, u"28471"},
    {"afterwards 153", u"您尾号为 8832 的账户于 12月15日 10:30 支出 300.00 元。", 0, u""},
    {"afterwards 154", u"尊敬的客户，您的话费账单 128 元已出账。", 0, u""},
    {"afterwards 155", u"Your delivery code window is 10:00-12:00 on Dec 15.", 0, u""},
    {"afterwards 156", u"您的密码已修改成功，如非本人操作请联系 95588。", 0, u""},
    {"afterwards 157", u"【携程】您预订的酒店房间 1208 已确认，入住日期 12-15。", 0, u""},
};
// clang-format on

struct TKind {
    // First part of the row name, and the label of this kind's line in the summary. The summary
    // pads it to 24 characters, so a longer name would push the numbers of its line out of their
    // columns.
    const char* name;
    // Points to the first row of one of the tables above and owns nothing. The pointer does not
    // know where the table ends, so it may only be read up to count.
    const TSample* rows;
    // Signed like the index of the loops that run up to it, so that no comparison mixes signed and
    // unsigned numbers.
    qsizetype count;
};

// Takes the table as a reference to an array, so the compiler deduces N from the rows themselves
// and a row can be added without a count to adjust. A plain pointer does not fit the parameter, so
// a table whose length is lost is refused at compile time. For Tails with its 12 rows the result
// is {"tails", Tails, 12}.
template <std::size_t N> constexpr TKind Kind(const char* name, const TSample (&rows)[N]) {
    // The array turns into a pointer to its first row here and loses its length, which is why N
    // goes in beside it. The pointer outlives the call because the tables exist for the whole run
    // of the program; for an ordinary local array it would be left dangling.
    return {name, rows, static_cast<qsizetype>(N)};
}

// A table is tested only through its entry here: defaults_data(), anySmsGivesAPieceOfIt() and
// cleanupTestCase() all loop over this array, and a table that is not listed compiles without any
// of its rows being read. The order is also the order of the texts that the random test picks by
// index, so swapping two entries gives that test other SMS.
const TKind Kinds[] = {
    Kind("classic", Classic),
    Kind("letters", Letters),
    Kind("groups", Groups),
    Kind("labels", Labels),
    Kind("tails", Tails),
    Kind("old and new", OldAndNew),
    Kind("no code, time or event", NoCode),
    Kind("nine or ten", Long),
    Kind("not codes", NotCodes),
    Kind("written afterwards", Afterwards),
};

// Used for the "classic keywords alone" column of the summary and for one of the four readers in
// the random test, but not in defaults(). All three keywords are simplified Chinese. An English
// row such as "Your Lumio verification code is 284619" or a traditional one with "驗證碼" contains
// none of them, which matters when the numbers of the kinds are compared.
const QString ClassicKeys = QStringLiteral("验证码,校检码,激活码");

// Returns a new object by value, so each caller has its own settings and no row can be read with
// what an earlier row left behind. The keywords go through SetGetKey() as one comma-separated
// string, while the code type is written straight into its field.
TSysInfo Reader(const QString& keys, int codeType) {
    TSysInfo sys;
    sys.SetGetKey(keys);
    // The tables and the test column hold the type as int, the field gets it as qint8, so the
    // narrowing is spelled out. A value has to lie between -128 and 127 to arrive unchanged.
    sys.CodeType = static_cast<qint8>(codeType);
    return sys;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, here defaults() once per row
// and then anySmsGivesAPieceOfIt(). Two slots are known by their names instead: defaults_data()
// supplies the rows and is no test of its own, and cleanupTestCase() runs once after the last
// test. No slot leaves state for another, so each test can be run alone.
class TestCodeCorpus final : public QObject {
    Q_OBJECT
private slots:
    void defaults_data();
    void defaults();
    void anySmsGivesAPieceOfIt();
    // Prints numbers and checks nothing, so a low score here does not fail the run. Under another
    // name it would be run as an ordinary test.
    void cleanupTestCase();
};

// Qt Test calls this before defaults() and finds it by the suffix _data, so the two can only be
// renamed together. It flattens the tables into one list of rows, in the order of Kinds and,
// within a kind, of its table.
void TestCodeCorpus::defaults_data() {
    // The names and types of the three columns must agree with the QFETCH lines in defaults().
    // They are matched while the test runs, so the compiler does not notice a column that was
    // renamed or given another type on one side only.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("codeType");
    QTest::addColumn<QString>("code");
    for (const TKind& kind : Kinds)
        for (qsizetype i = 0; i < kind.count; ++i) {
            const TSample& s = kind.rows[i];
            // The kind in front, as in "tails: tail only", keeps rows apart that bear the same
            // name in different kinds. The values are streamed in the order in which the columns
            // were added: text, code type, code. An expected code of u"" arrives as an empty
            // QString.
            QTest::addRow("%s: %s", kind.name, s.name)
                << QString::fromUtf16(s.text) << s.codeType << QString::fromUtf16(s.code);
        }
}

// Runs once for each row, and a row that is read wrong does not keep the later ones from running,
// so one run lists every miss. Only GetCodeBySms() is held against the rows here; PointedCode() is
// called directly by the random test alone, and GetCodeByKeywords() by the summary alone.
void TestCodeCorpus::defaults() {
    QFETCH(QString, text);
    QFETCH(int, codeType);
    QFETCH(QString, code);
    // The reading comes first and the code of the row second, as QCOMPARE names them actual and
    // expected in its message. The match is exact in length and case: for "验证码：XY72KD" neither
    // "XY72K" nor "xy72kd" passes. Where no code is expected, a null QString passes like an empty
    // one, since Qt compares the two as equal.
    QCOMPARE(Reader(QString::fromUtf16(RecommendedGetKey), codeType).GetCodeBySms(text), code);
}

namespace {

// The SMS with the characters a code may be written across taken out: blanks, control characters, line breaks and
// hyphens.
QString WithoutSeparators(const QString& text) {
    QString joined;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The first range takes in null, tab, line breaks and the blank, the second the delete
        // character and the upper control characters. 0xA0 is the no-break space, 0x3000 the wide
        // blank of Chinese text, 0x2010 and 0x2011 are the typographic hyphen and its non-breaking
        // form. Other dashes stay in. If the extractor comes to join codes across a further
        // character, it has to be added here, or the random test reports correct codes as
        // failures.
        if (u <= 32 || (u >= 0x7F && u <= 0x9F) || u == 0xA0 || u == 0x3000 || u == u'-' || u == 0x2010 || u == 0x2011)
            continue;
        // Copied without any conversion. Full-width digits such as "１２３" stay as they are and will
        // not match an ASCII "123", and letters keep their case, so a result that was converted on
        // its way does not count as a piece of the SMS.
        joined += c;
    }
    return joined;
}

// What codes are made of and what stands beside them in an SMS.
const char16_t* const Pieces[] = {
    u"验证码",    u"码",
    u"碼",        u"口令",
    u"驗證",      u"code",
    u"Code: ",    u"OTP",
    u" is ",      u"为",
    u"是",        u"：",
    u":",         u"新",
    u"原",        u"已作废",
    u" expired",  u"New ",
    u"old ",      u"于",
    u" at ",      u" on ",
    u"尾号",      u"後四碼",
    u"A/c ",      u" for booking ",
    u"【",        u"】",
    u"[",         u"]",
    u"（",        u"）",
    u"[发送号码", u"http://t.cn/",
    u"@",         u"*",
    u"分钟",      u"元",
    u" mins",     u"，",
    u"。",        u". ",
    u"-",         u" ",
    u"\u3000",    u"\r\n",
    u"\n",        u"\t",
    u".",         u",",
    u"/",         u"１２３",
    u"😀",         u"\U0001F600",
    u"ĀB",        u"号码",
    u"二维码",    u"重新",
    u"最新",      u"Latest ",
    u"-",         u"- ",
    u" - ",
};

// Builds one run of characters that may look like a code, for Mutated() to put into a text. The
// run can be too long for a code, or end in a blank or a hyphen; such runs serve as input too,
// since the test asks only that whatever is returned keeps the rules. Every character takes draws
// from the caller's generator and so shifts all later ones.
QString RandomRun(QRandomGenerator& random) {
    // The bounds in the loop, 10, 17 and 16, are the numbers of characters in these three strings,
    // and each must change together with its string. The arrays are one longer than that because
    // of the closing null, so a bound taken from the array size would now and then put a null into
    // a run.
    static const char16_t digits[] = u"0123456789";
    static const char16_t upper[] = u"ABCDEFGHKMNPQRTXZ";
    static const char16_t lower[] = u"abcdefhkmnpqrtxz";
    QString run;
    // bounded(14) gives 0 to 13, so a run has 1 to 14 letters or digits. Lengths of 11 to 14 lie
    // beyond the ten characters a code may have and so put that limit to the test. The blanks and
    // hyphens added in the loop are not counted.
    const int length = 1 + random.bounded(14);
    // 0 makes a run of digits, 1 of capitals, 2 of lower-case letters, and 3 a mix in which each
    // character is drawn anew. The choice is made once, before the loop, so that uniform runs are
    // common. Were every run a mix, six characters in a row would all be digits only once in 3 x 3
    // x 3 x 3 x 3 x 3 = 729 times.
    const int kind = random.bounded(4);
    for (int i = 0; i < length; ++i) {
        const int pick = kind == 3 ? random.bounded(3) : kind;
        if (pick == 0)
            run += QChar(digits[random.bounded(10)]);
        else if (pick == 1)
            run += QChar(upper[random.bounded(17)]);
        else
            run += QChar(lower[random.bounded(16)]);
        // Groups: a blank or a hyphen now and then.
        if (random.bounded(6) == 0)
            run += random.bounded(2) ? u' ' : u'-';
    }
    return run;
}

// Takes a random text from the list and applies random edits to it, each to the result of the one
// before. Positions count UTF-16 units and not characters, so an edit can split an emoji and leave
// half of its surrogate pair in the text. The list must hold at least one text, as there is no
// index to draw otherwise.
QString Mutated(const QStringList& texts, QRandomGenerator& random) {
    QString text = texts[random.bounded(texts.size())];
    // One to six edits. An edit may change nothing, such as a cut of length 0, so now and then a
    // text comes out just as it stands in the corpus. The checks of the random test hold for it as
    // well.
    const int steps = 1 + random.bounded(6);
    for (int step = 0; step < steps; ++step) {
        // The bound is exclusive, so with one added the position runs from 0 up to the size, and
        // an insertion can also land behind the last character. It also keeps the bound above zero
        // when earlier edits have emptied the text; the position is then 0.
        const qsizetype at = random.bounded(text.size() + 1);
        // The draw gives 0 to 5 with equal weight, and default takes the 5. A further kind of edit
        // needs a higher bound here as well, or it is either never reached or takes the place of
        // the overwriting.
        switch (random.bounded(6)) {
        case 0:
            // std::size() follows the table, so pieces can be added there without a change here.
            // It returns an unsigned size_t, while bounded() has overloads for several integer
            // types; the cast selects the one for int.
            text.insert(at, QString::fromUtf16(Pieces[random.bounded(static_cast<int>(std::size(Pieces)))]));
            break;
        case 1:
            text.insert(at, RandomRun(random));
            break;
        case 2:
            // Takes out 0 to 11 units. Where fewer are left behind the position, remove() stops at
            // the end of the text. Such a cut can take away a keyword, a part of the code or the
            // words between them.
            text.remove(at, random.bounded(12));
            break;
        case 3: {
            // Drawn in a statement of its own, ahead of the start of the stretch. As two arguments
            // of one call, both draws would come in an order that C++ leaves to the compiler, and
            // the same seed could then give other texts elsewhere.
            const qsizetype length = random.bounded(16);
            // Repeats up to 15 units of the text at another place, which can give an SMS a second
            // code or a second keyword. mid() returns a copy, so the stretch is complete before
            // the text changes. Near the end of the text it comes out shorter, and at the very end
            // empty.
            text.insert(at, text.mid(random.bounded(text.size() + 1), length));
            break;
        }
        case 4: {
            const QString& other = texts[random.bounded(texts.size())];
            // Keeps the front of the text up to the position and puts the tail of the other text
            // behind it; the old rest is lost. With "您的验证码：28471" cut at 6 and "PIN: 3920" cut at
            // 5 the result is "您的验证码：3920". The other text comes from the same list and can be the
            // one this SMS began as.
            text = text.left(at) + other.mid(random.bounded(other.size() + 1));
            break;
        }
        default:
            // The position may be the size of the text, where there is no character to overwrite;
            // without this test the index would be out of range, for an empty text too. The new
            // character lies between 0x20 and 0x7E, as the upper bound is exclusive, so it is a
            // blank or a visible ASCII character.
            if (at < text.size())
                text[at] = QChar(static_cast<char16_t>(random.bounded(0x20, 0x7F)));
            break;
        }
    }
    return text;
}

} // namespace

// For any SMS the code is empty or a piece of the SMS with its separators taken out, of at most ten ASCII letters
// and digits. The texts are the corpus's, cut, spliced and sprinkled with what codes are made of and written beside;
// the seed is fixed, so a failure comes back.
void TestCodeCorpus::anySmsGivesAPieceOfIt() {
    // All kinds go into one list, so a splice in Mutated() can join texts of different kinds, such
    // as a row with a phone number and one with a code in groups. The expected codes are left
    // behind, as they no longer apply to a changed text.
    QStringList texts;
    for (const TKind& kind : Kinds)
        for (qsizetype i = 0; i < kind.count; ++i)
            texts << QString::fromUtf16(kind.rows[i].text);
    // The seed alone does not fix the texts: the draws also depend on their bounds, among them the
    // number of rows in the corpus and of entries in Pieces. After a change to either, the same
    // seed leads to other SMS. To keep a failing SMS, copy it from the failure message before the
    // tables are changed.
    QRandomGenerator random(2026);
    // Two readers have the recommended keywords, without and with letters allowed; the third has
    // the classic ones, and the last a short mixed list that holds an ASCII and a full-width
    // comma. The rules below must hold whatever the keywords are. The readers are built once and
    // are const, so one SMS cannot change the settings for the next.
    const TSysInfo readers[] = {Reader(QString::fromUtf16(RecommendedGetKey), 0),
                                Reader(QString::fromUtf16(RecommendedGetKey), 1), Reader(ClassicKeys, 0),
                                Reader(QStringLiteral("code,码,，is"), 1)};
    // Counts results that are not empty, rather than SMS. Each round asks four readers in two ways
    // and can add up to eight, so 20000 rounds give 160000 at most, and the limit at the end asks
    // for more than one in eight of these. Without that limit the test would also pass if every
    // reading came back empty, since the loop skips empty results.
    int codes = 0;
    for (int round = 0; round < 20000; ++round) {
        const QString sms = Mutated(texts, random);
        // Built once for each SMS, because all eight results are looked up in the same joined
        // text. The readers themselves get the SMS with its separators still in it.
        const QString joined = WithoutSeparators(sms);
        for (const TSysInfo& reader : readers) {
            // Both ways of reading are held to the same rules: GetCodeBySms() goes by the settings
            // of the reader, while PointedCode() gets only the SMS and the code type and no
            // keywords. A failure message names the SMS and the result but not which call or which
            // reader gave it, so both calls have to be tried when one is traced.
            for (const QString& code : {reader.GetCodeBySms(sms), PointedCode(sms, reader.CodeType)}) {
                // An empty result is a proper answer to any text. As nobody has said what a
                // mangled SMS should give, a code that was missed cannot be told here from one
                // that was rightly refused; only the rows in defaults() can show that.
                if (code.isEmpty())
                    continue;
                ++codes;
                // Spelled out as three ranges because QChar::isDigit() and QChar::isLetter() go by
                // Unicode and would accept full-width digits and Chinese characters too. The code
                // type plays no part in the check: letters pass for the readers set to digits only
                // as well, as rows in Letters expect them there.
                const bool ascii = std::all_of(code.begin(), code.end(), [](QChar c) {
                    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
                });
                // A result fails if it is longer than ten characters, holds anything but ASCII
                // letters and digits, or does not stand in one stretch in the joined text. For
                // "K7P2-QX9M" the joined text holds "K7P2QX9M", so that code passes. Both strings
                // go into one call of arg(): in chained calls a "%2" that happened to stand in the
                // SMS would be replaced too. QFAIL leaves the function, so the first bad result
                // ends the test.
                if (code.size() > 10 || !ascii || !joined.contains(code))
                    QFAIL(qPrintable(QStringLiteral("SMS «%1» gave «%2»").arg(sms, code)));
            }
        }
    }
    // The inputs are near enough to real SMS that most of them still hold a code.
    QVERIFY2(codes > 20000, qPrintable(QString::number(codes)));
}

// Per kind: how many rows the keyword search alone gives right with the classic keywords, and how many the
// defaults give right.
void TestCodeCorpus::cleanupTestCase() {
    // The rows are read again here instead of being counted in defaults(), so the summary covers
    // the whole corpus even when only one test function or one row was asked for.
    const QString recommended = QString::fromUtf16(RecommendedGetKey);
    int rows = 0;
    int classic = 0;
    int defaults = 0;
    for (const TKind& kind : Kinds) {
        int kindClassic = 0;
        int kindDefaults = 0;
        for (qsizetype i = 0; i < kind.count; ++i) {
            const TSample& s = kind.rows[i];
            const QString text = QString::fromUtf16(s.text);
            const QString code = QString::fromUtf16(s.code);
            // A match adds 1 and a miss 0. Finding nothing counts as right where the row expects
            // no code: 12 of the 13 rows in NoCode do, so a search that never finds a code would
            // still score 12 there. The scores of such kinds say little on their own.
            kindClassic += Reader(ClassicKeys, s.codeType).GetCodeByKeywords(text) == code;
            // Puts the same question to each row as defaults() does, so when that test passes for
            // all rows, this number equals the number of rows in the kind. A lower number matches
            // the rows of the kind that defaults() reports.
            kindDefaults += Reader(recommended, s.codeType).GetCodeBySms(text) == code;
        }
        // The values go through a variable argument list, which does not convert a qsizetype to
        // the int that %3d reads; on 64-bit platforms the two differ in size, hence the cast.
        // Columns of three digits stay aligned up to 999 rows.
        qInfo("%-24s %3d rows: classic keywords alone %3d, defaults %3d", kind.name, static_cast<int>(kind.count),
              kindClassic, kindDefaults);
        rows += static_cast<int>(kind.count);
        classic += kindClassic;
        defaults += kindDefaults;
    }
    // Has the same format as the line for each kind, so that the totals stand under their columns;
    // the two have to be changed together.
    qInfo("%-24s %3d rows: classic keywords alone %3d, defaults %3d", "all", rows, classic, defaults);
}

// Supplies a main() with a QCoreApplication and no GUI, so the test also runs where there is no
// display. The class has Q_OBJECT and is defined in a .cpp file, so the generated .moc file has to
// be included behind it; without that its meta-object code would be missing when the program is
// linked.
QTEST_GUILESS_MAIN(TestCodeCorpus)
#include "TestCodeCorpus.moc"
