// Verification SMS as services send them, each with the code a user would type, read with the settings a new
// client starts with: the recommended keywords and, unless a row says otherwise, digits only.
#include "extract/structutil.h"

#include <QTest>

#include <iterator>

namespace {

struct TSample {
    const char* name;
    const char16_t* text;
    int codeType;
    const char16_t* code;
};

// clang-format off
const TSample Corpus[] = {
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
// clang-format on

const QString ClassicKeys = QStringLiteral("验证码,校检码,激活码");

TSysInfo Reader(const QString& keys, int codeType) {
    TSysInfo sys;
    sys.SetGetKey(keys);
    sys.CodeType = static_cast<qint8>(codeType);
    return sys;
}

} // namespace

class TestCodeCorpus final : public QObject {
    Q_OBJECT
private slots:
    void defaults_data();
    void defaults();
    void cleanupTestCase();
};

void TestCodeCorpus::defaults_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("codeType");
    QTest::addColumn<QString>("code");
    for (const TSample& s : Corpus)
        QTest::newRow(s.name) << QString::fromUtf16(s.text) << s.codeType << QString::fromUtf16(s.code);
}

void TestCodeCorpus::defaults() {
    QFETCH(QString, text);
    QFETCH(int, codeType);
    QFETCH(QString, code);
    QCOMPARE(Reader(QString::fromUtf16(RecommendedGetKey), codeType).GetCodeBySms(text), code);
}

// How many codes the classic keywords find alone, the recommended keywords alone, and the defaults.
void TestCodeCorpus::cleanupTestCase() {
    const QString recommended = QString::fromUtf16(RecommendedGetKey);
    int classic = 0;
    int keywords = 0;
    int defaults = 0;
    for (const TSample& s : Corpus) {
        const QString text = QString::fromUtf16(s.text);
        const QString code = QString::fromUtf16(s.code);
        classic += Reader(ClassicKeys, s.codeType).GetCodeByKeywords(text) == code;
        keywords += Reader(recommended, s.codeType).GetCodeByKeywords(text) == code;
        defaults += Reader(recommended, s.codeType).GetCodeBySms(text) == code;
    }
    qInfo("codes found of %d: classic keywords %d, recommended keywords %d, defaults with the pointed code %d",
          static_cast<int>(std::size(Corpus)), classic, keywords, defaults);
}

QTEST_GUILESS_MAIN(TestCodeCorpus)
#include "TestCodeCorpus.moc"
