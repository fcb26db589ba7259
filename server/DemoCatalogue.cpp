/*
 * Builds the project list that TDemoModel::Reset loads: 24 hand-written shops, then 300 more made
 * by pairing 15 categories with 20 brands. The tables are constant, and what varies between
 * generated projects is worked out from the id by remainders, so no random source or shared
 * changing state is involved. MakeDemoCatalogue copies the shops first and numbers the pairs on
 * from the last shop id. The order of the tables therefore fixes which id each generated project
 * gets.
 */
#include "DemoCatalogue.h"

#include <string>

namespace {

struct TWord {
    const char* text;
    const char* latin; // the word in the project's web address
};

struct TCategory {
    TWord word;
    const char* purpose; // what the customer does there, for the description
};

struct TShop {
    int id;
    TWord name;
    // 0 only receives SMS, 1 only sends them, 2 does both; the model decides by this whether to
    // schedule incoming texts and whether to accept a send.
    int type;
    double cost;
    // 1 marks a project under review, which can be found but not rented; 0 is open.
    int status;
    const char* info;
    // Comma-separated without blanks, because the model splits at the comma and compares the
    // pieces exactly. The first one is used when a send names no receiver. Empty for type 0.
    const char* receivers;
};

// Projects people meet first, among them the demo account's favourites.
const std::vector<TShop>& Shops() {
    // Keep the entry with the highest id last: MakeDemoCatalogue continues counting from it, and a
    // lookup by id stops at the first match, so a repeated id would hide the later project.
    static const std::vector<TShop> shops = {
        {101, {"喵喵约车", "miaomiaoyueche"}, 0, 0.5, 0, "喵喵约车乘客端注册与登录验证码，短信一般在20秒内到达", ""},
        {102, {"青橙社区", "qingchengshequ"}, 0, 0.3, 0, "青橙社区新用户注册，同一号码只能注册一个账号", ""},
        {103, {"鲸鱼读书", "jingyudushu"}, 0, 0.2, 0, "鲸鱼读书App注册及换绑手机号验证码", ""},
        {104, {"蓝莓外卖", "lanmeiwaimai"}, 0, 0.6, 0, "蓝莓外卖新用户注册，领取首单红包需验证手机", ""},
        {105,
         {"熊猫快租", "xiongmaokuaizu"},
         2,
         1.2,
         0,
         "熊猫快租实名认证：先收注册验证码，再用本号码发送“ZC”到接收号码完成认证",
         "10690088123,10690088124"},
        {106,
         {"云朵钱包", "yunduoqianbao"},
         1,
         1.5,
         0,
         "云朵钱包绑定手机：用本号码把页面上显示的短信内容发送到接收号码",
         "10690099001"},
        {107, {"星河直播", "xinghezhibo"}, 0, 0.4, 0, "星河直播主播入驻与观众注册验证码", ""},
        {108, {"飞鱼旅行", "feiyulvxing"}, 0, 0.8, 0, "飞鱼旅行注册及下单验证，机票酒店订单均可接收", ""},
        {109, {"小鹿健身", "xiaolujianshen"}, 0, 0.3, 0, "小鹿健身注册验证码，支持微信登录后绑定手机", ""},
        {110, {"橘子招聘", "juzizhaopin"}, 0, 0.5, 0, "橘子招聘求职者注册，企业账号请选择其他项目", ""},
        {111, {"花生二手", "huashengershou"}, 0, 0.4, 0, "花生二手交易平台注册与发布验证码", ""},
        {112, {"松果问答", "songguowenda"}, 0, 0.2, 0, "松果问答注册验证码，一般10秒内到达", ""},
        {113, {"米兔课堂", "mitukaitang"}, 0, 0.3, 0, "米兔课堂学生注册及家长绑定验证码", ""},
        {114, {"赤焰游戏中心", "chiyanyouxi"}, 0, 0.5, 0, "赤焰游戏中心账号注册与防沉迷验证", ""},
        {115, {"海豚音乐", "haitunyinyue"}, 0, 0.2, 0, "海豚音乐注册及会员开通验证码", ""},
        {116,
         {"北极星租房", "beijixingzufang"},
         2,
         1,
         0,
         "北极星租房房东认证：收验证码登录后，用本号码发送“FD”到接收号码",
         "10690123456"},
        {117,
         {"果仁理财", "guorenlicai"},
         1,
         2,
         0,
         "果仁理财开户验证：用本号码发送“KH”到任一接收号码",
         "10690666888,10690666889,10690666890"},
        {118, {"闪电快递", "shandiankuaidi"}, 0, 0.3, 0, "闪电快递寄件人注册验证码", ""},
        {119, {"柠檬医生", "ningmengyisheng"}, 0, 0.8, 0, "柠檬医生在线问诊注册，需接收实名验证短信", ""},
        {120,
         {"蜂巢社交", "fengchaoshejiao"},
         2,
         0.9,
         0,
         "蜂巢社交注册后需用本号码发送“BD”完成手机绑定",
         "10690777001,10690777002"},
        {121, {"大象装修", "daxiangzhuangxiu"}, 0, 0.5, 0, "大象装修业主注册及预约量房验证码", ""},
        {122, {"追风跑步", "zhuifengpaobu"}, 0, 0.2, 0, "追风跑步注册验证码", ""},
        {123, {"白鹭邮箱", "bailuyouxiang"}, 0, 0.3, 1, "白鹭邮箱手机注册，项目审核中", ""},
        {124, {"桃子相机", "taozixiangji"}, 0, 0.2, 0, "桃子相机会员注册验证码", ""},
    };
    return shops;
}

const std::vector<TWord>& Brands() {
    // Inserting or reordering entries here or in Categories() shifts the ids of the generated
    // projects after that point, and with them their type, price and page.
    static const std::vector<TWord> brands = {
        {"云", "yun"},         {"乐享", "lexiang"},  {"易", "yi"},        {"快", "kuai"},      {"聚", "ju"},
        {"优", "you"},         {"趣", "qu"},         {"微", "wei"},       {"美", "mei"},       {"悦", "yue"},
        {"星", "xing"},        {"蜜", "mi"},         {"橙", "cheng"},     {"蓝鲸", "lanjing"}, {"飞鸟", "feiniao"},
        {"萌熊", "mengxiong"}, {"青柠", "qingning"}, {"小满", "xiaoman"}, {"知了", "zhiliao"}, {"拾光", "shiguang"},
    };
    return brands;
}

const std::vector<TCategory>& Categories() {
    static const std::vector<TCategory> categories = {
        {{"商城", "shop"}, "网购下单"},       {{"外卖", "waimai"}, "点餐"},      {{"出行", "chuxing"}, "打车出行"},
        {{"视频", "shipin"}, "视频会员"},     {{"直播", "zhibo"}, "直播打赏"},   {{"阅读", "yuedu"}, "小说阅读"},
        {{"音乐", "yinyue"}, "听歌"},         {{"招聘", "zhaopin"}, "求职招聘"}, {{"金融", "jinrong"}, "借款理财"},
        {{"旅行", "lvxing"}, "酒店机票预订"}, {{"租房", "zufang"}, "租房找房"},  {{"健身", "jianshen"}, "健身打卡"},
        {{"社区", "shequ"}, "兴趣交友"},      {{"游戏", "youxi"}, "游戏账号"},   {{"课堂", "ketang"}, "在线学习"},
    };
    return categories;
}

std::string RegistrationPage(int id, const std::string& latin) {
    switch (id % 4) {
    case 0:
        return "http://www." + latin + ".example/register.html";
    case 1:
        return "https://m." + latin + ".example/reg";
    case 2:
        return "reg." + latin + ".example/signup"; // the client puts "http://" in front
    default:
        return "http://passport." + latin + ".example/join?from=sms";
    }
}

std::string Receivers(int id) {
    std::string receivers;
    // One to three numbers, depending on the id.
    const int count = 1 + id % 3;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            receivers += ",";
        }
        // The sum stays between 3000000 and 8999999, so the number has eleven digits throughout.
        // Id 127 has two: 127 * 7919 = 1005713 gives "10694005713", and adding 131 gives
        // "10694005844".
        receivers += "1069" + std::to_string(3000000 + (id * 7919 + i * 131) % 6000000);
    }
    return receivers;
}

} // namespace

std::vector<TDemoProject> MakeDemoCatalogue() {
    std::vector<TDemoProject> projects;
    for (const TShop& shop : Shops()) {
        TDemoProject project;
        project.id = shop.id;
        project.name = shop.name.text;
        project.url = RegistrationPage(shop.id, shop.name.latin);
        project.cost = shop.cost;
        project.type = shop.type;
        project.status = shop.status;
        project.info = shop.info;
        project.receivers = shop.receivers;
        projects.push_back(project);
    }

    static const double prices[] = {0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.8, 1, 1.2, 1.5, 2};
    static const char* const sendWords[] = {"ZC", "BD", "KT", "YZ", "DL", "JH"};
    // Generated ids run from 125 to 424, since the counter is raised before its first use.
    int id = Shops().back().id;
    for (const TCategory& category : Categories()) {
        for (const TWord& brand : Brands()) {
            ++id;
            TDemoProject project;
            project.id = id;
            project.name = std::string(brand.text) + category.word.text;
            project.url = RegistrationPage(id, std::string(brand.latin) + category.word.latin);
            // 37 and 100 share no factor, so any 100 consecutive ids take each value from 0 to 99
            // once: 76 projects receive, 12 send and 12 do both. Id 125 gives 25 and type 0; id
            // 127 gives 99 and type 2.
            const int kind = (id * 37) % 100;
            project.type = kind < 76 ? 0 : kind < 88 ? 1 : 2;
            // The remainder must match the twelve entries of prices. Projects that send cost 0.5
            // more: id 127 picks index 7, so 0.8 becomes 1.3.
            project.cost = prices[(id * 13) % 12] + (project.type > 0 ? 0.5 : 0.0);
            // Id 145 is the first generated project under review.
            project.status = id % 29 == 0 ? 1 : 0;
            const std::string word = sendWords[id % 6];
            if (project.type == 0) {
                // The promised time is 10 to 50 seconds in steps of ten. It is only text; the real
                // delay comes from the model's timing.
                project.info = project.name + "注册及" + category.purpose + "验证码，短信一般在" +
                               std::to_string(10 + id % 5 * 10) + "秒内到达";
            } else if (project.type == 1) {
                project.info = project.name + "手机验证：用本号码发送短信“" + word + "”到接收号码，发送成功即完成绑定";
            } else {
                project.info =
                    project.name + "先收验证码完成注册，再用本号码发送“" + word + "”到接收号码开通" + category.purpose;
            }
            if (project.status == 1) {
                project.info += "（项目审核中）";
            }
            // Type 0 keeps its receiver list empty, as the model refuses to send for it anyway.
            if (project.type > 0) {
                project.receivers = Receivers(id);
            }
            projects.push_back(project);
        }
    }
    return projects;
}

// The order is kept when the model lists the favourites. An id that is not in the catalogue would
// be dropped silently there.
std::vector<int> DemoFavouriteIds() {
    return {101, 105, 102, 106, 104, 108, 120};
}
