#include "DemoPages.h"

#include "core/Des.h"

#include <QString>

#include <optional>
#include <vector>

namespace {

const char* const HtmlType = "text/html; charset=utf-8";

std::string HtmlDocument(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
           "</title>\n</head>\n<body>\n" + body + "</body>\n</html>\n";
}

// title is plain text; paragraphs are plain texts, one <p> each.
TDemoReply HtmlReply(int status, const std::string& title, const std::vector<std::string>& paragraphs) {
    std::string body = "<h1>" + EscapeDemoHtml(title) + "</h1>\n";
    for (const std::string& paragraph : paragraphs) {
        body += "<p>" + EscapeDemoHtml(paragraph) + "</p>\n";
    }
    return TDemoReply{status, HtmlDocument(EscapeDemoHtml(title), body), HtmlType};
}

TDemoReply NotFound() {
    return HtmlReply(404, "页面不存在", {"您访问的页面不存在或已被删除。"});
}

// Says nothing of which part was wrong, so the page cannot be used to probe names or passwords.
TDemoReply InvalidLink() {
    return HtmlReply(403, "登录链接无效", {"登录链接无效，请在客户端重新打开。"});
}

std::string DiscountText(const std::string& discount) {
    return discount == "10" ? std::string("无折扣") : discount + " 折";
}

// The line of content each page of the logged-in site shows for the account.
std::string PageContent(const std::string& page, const TDemoAccount& account) {
    const std::string balance = FormatDemoNumber(account.balance);
    if (page == "/auth/consumption.aspx") {
        return "资金记录：当前余额 " + balance + " 元，锁定金额 " + FormatDemoNumber(account.lockedAmount) +
               " 元；最近 30 天没有充值记录。";
    }
    if (page == "/auth/smsrecord.aspx") {
        return "短信记录：最近 30 天收到的验证码短信按时间倒序列在这里，每页 20 条。";
    }
    if (page == "/auth/profile.aspx") {
        return "帐号管理：帐号 " + account.user + "，积分 " + std::to_string(account.points) + "，同时最多取号 " +
               std::to_string(account.numberLimit) + " 个；可在此修改密码和联系方式。";
    }
    if (page == "/auth/money.aspx") {
        return "在线充值：当前余额 " + balance + " 元，支持在线支付和银行转帐，付款后即时到帐。";
    }
    if (page == "/auth/level.aspx") {
        return "等级折扣：当前积分 " + std::to_string(account.points) + "，享受" + DiscountText(account.discount) +
               "；积分越高，取号价格越低。";
    }
    if (page == "/User/Add_project.aspx" || page == "/auth/addproject.aspx") {
        return "添加项目：填写项目名称、网址和短信样例，审核通过后即可在客户端取号。";
    }
    return "此页面暂无内容。";
}

} // namespace

std::string EscapeDemoHtml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

TDemoReply PageRef(TDemoModel& model, const TDemoCall& call) {
    std::string text;
    try {
        // The cipher runs the text through the client's ANSI code page, so the name arrives as the client typed it.
        text =
            DesDecryptHex(QString::fromStdString(call.Param("q")), QString::fromStdString(call.webKey)).toStdString();
    } catch (const EDesError&) {
        return InvalidLink();
    }
    // The client joins the three values with "|" without escaping them. A name or password that holds "|"
    // therefore gives more parts; everything after the second "|" is taken as the page, so such an account
    // gets an invalid link rather than a login as somebody else.
    const size_t first = text.find('|');
    const size_t second = first == std::string::npos ? std::string::npos : text.find('|', first + 1);
    if (second == std::string::npos) {
        return InvalidLink();
    }
    const std::string user = text.substr(0, first);
    const std::string password = text.substr(first + 1, second - first - 1);
    const std::string page = text.substr(second + 1);

    // Only a look-up: a login here would hand out a new token and end the client's session.
    const std::optional<TDemoAccount> account = model.FindAccount(user);
    if (!account || account->password != password) {
        return InvalidLink();
    }
    // Checked after the password, as at the API, so a wrong password never reveals the lock.
    if (account->locked) {
        return HtmlReply(403, "帐号已被锁定", {"帐号已被锁定，无法登录网站，请联系客服。"});
    }
    return HtmlReply(200, "已登录：" + account->user, {"页面：" + page, PageContent(page, *account)});
}

TDemoReply PageHome(TDemoModel&, const TDemoCall&) {
    const std::string body = "<h1>Orvane 短信验证码平台</h1>\n"
                             "<p>为网站和应用的注册、登录提供手机号码和短信验证码接收服务：选择项目，取得号码，"
                             "验证码短信到达后由客户端自动识别。</p>\n"
                             "<ul>\n"
                             "<li><a href=\"Col.aspx?cid=1\">帮助文档</a></li>\n"
                             "<li><a href=\"API.doc\">API文档</a></li>\n"
                             "<li><a href=\"html.aspx?id=3\">联系我们</a></li>\n"
                             "<li><a href=\"html.aspx?id=4\">等级积分</a></li>\n"
                             "</ul>\n";
    return TDemoReply{200, HtmlDocument("Orvane 短信验证码平台", body), HtmlType};
}

TDemoReply PageColumn(TDemoModel&, const TDemoCall& call) {
    if (call.Param("cid") != "1") {
        return NotFound();
    }
    return HtmlReply(200, "帮助文档",
                     {"1. 注册帐号并充值，登录客户端。",
                      "2. 在“获取验证码”页选择项目，可按运营商和地区筛选号码，点击“获取号码”。",
                      "3. 在目标网站填写号码并发送验证码，客户端收到短信后自动识别验证码，点击即可复制。",
                      "4. 用完的号码请及时释放；收不到短信的号码可以加入黑名单。"});
}

TDemoReply PageHtml(TDemoModel&, const TDemoCall& call) {
    const std::string id = call.Param("id");
    if (id == "3") {
        return HtmlReply(200, "联系我们",
                         {"客服时间：每天 9:00–22:00。", "客服邮箱：support@orvane.example",
                          "充值、退款和项目添加问题请在邮件中写明帐号。"});
    }
    if (id == "4") {
        return HtmlReply(200, "等级积分",
                         {"每成功接收一条验证码短信积 1 分。",
                          "积分满 100 分享受 9.5 折，满 1000 分享受 9 折，满 10000 分享受 8.5 折。",
                          "折扣在取号扣费时自动计算。"});
    }
    return NotFound();
}

TDemoReply PageHtm(TDemoModel&, const TDemoCall& call) {
    if (call.Param("id") != "34") {
        return NotFound();
    }
    return HtmlReply(200, "下载最新版本",
                     {"客户端自动升级未能完成时，请在这里下载最新版本的安装包，关闭正在运行的客户端后重新安装。",
                      "安装不会改动您的帐号、设置和收藏的项目；升级后请重新登录。",
                      "仍然无法升级时，请联系客服：support@orvane.example"});
}

TDemoReply PageInfo(TDemoModel&, const TDemoCall&) {
    return HtmlReply(200, "使用说明",
                     {"在上方输入项目名称或编号搜索项目，从列表中选择要接收验证码的项目。",
                      "需要时选择运营商、省份和城市，或者指定一个号码，再点击“获取号码”。",
                      "取到的号码会出现在这里，每个号码自动等待短信，收到后显示验证码，点击即可复制。"});
}

// Served as plain text rather than a Word file: the client only hands the address to the browser, every
// browser shows plain text as it is, and a person can read it without a word processor.
TDemoReply PageApiDoc(TDemoModel&, const TDemoCall&) {
    const char* const doc =
        "Orvane 短信验证码平台 API 说明\r\n"
        "\r\n"
        "所有接口均为 GET http.aspx?action=动作名&参数，参数值使用 UTF-8 URL 编码，返回纯文本。\r\n"
        "除 loginIn 外，每个请求都要带上 uid（帐号）和 token（登录返回的令牌）。\r\n"
        "\r\n"
        "loginIn                   uid, pwd        登录，成功返回 OK|token\r\n"
        "getUserInfos              -               帐号信息：帐号;积分;余额;最多取号数;锁定金额;折扣\r\n"
        "getfavpro                 type, key       可取号的项目列表\r\n"
        "getinfo                   pid, lock, size, mobile, cr, pr, cy, way   取号码\r\n"
        "getVcodeAndHoldMobilenum  pid, mobile     取验证码短信\r\n"
        "sendSms                   pid, mobile, recv, content   用号码发送短信\r\n"
        "getSmsStatus              pid, mobile     查询发送状态\r\n"
        "ReleaseMobile             mobile          释放号码\r\n"
        "addIgnoreList             pid, mobiles    号码加入黑名单\r\n"
        "getprolist                pagesize, ipageno, protype, keystr, favtype   项目目录\r\n"
        "getfavlist                -               收藏的项目\r\n"
        "setfav                    favtype, pid    收藏或取消收藏\r\n"
        "getpayinfo                -               收款帐户\r\n"
        "onlinepay                 paytype, order  提交充值单\r\n"
        "\r\n"
        "通用错误：login_error（帐号或令牌错误），account_is_locked（帐号已锁定），parameter_error（参数错误）。\r\n";
    return TDemoReply{200, doc, "text/plain; charset=utf-8"};
}
