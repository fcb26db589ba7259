/*
 * Connects the shared state with the code that acts on it: requests go to the starter that was
 * set, stored options to the settings store, and a proxy change to the HTTP layer and the plug-in.
 * LoginErrorAnswered compares a failed request's session with the current one and lets the first
 * match run the lapse handler. Page addresses are built from the current user and enciphered
 * before GoMainUrl opens them.
 */
#include "core/AppContext.h"

#include "core/AppGlobals.h"
#include "core/Des.h"
#include "core/Global.h"
#include "core/NetProxy.h"
#include "core/SettingsStore.h"

TAppContext::TAppContext() : settings(std::make_unique<TSettingsStore>()) {}

TAppContext::~TAppContext() = default;

quint64 TAppContext::ExecCMD(const QString& cmd, const QString& surl, int isleep, TApiCall about) const {
    return requestStarter ? requestStarter(cmd, surl, isleep, std::move(about)) : 0;
}

void TAppContext::GetUserInfo() const {
    ExecCMD(QStringLiteral("getUserInfos"), QString(), 0);
}

bool TAppContext::LoginErrorAnswered(const QString& user, const QString& token) {
    // The empty token is ruled out because before a login both tokens may be empty and would
    // otherwise match.
    if (!lapseHandler || UserInfo.token.isEmpty() || user != UserInfo.user || token != UserInfo.token)
        return false;
    if (SessionLapsed)
        return true;
    if (LoggedOut)
        return false;
    // Set before the handler runs, so an answer arriving meanwhile returns true above instead of
    // starting it again.
    SessionLapsed = true;
    // Copied, as the handler may replace itself while it runs.
    const std::function<void()> handler = lapseHandler;
    handler();
    return true;
}

QString TAppContext::MainUrl(const QString& page) const {
    // One arg call fills in all three values, so a "%2" inside a name is left alone: "ann", "x1"
    // and "p" give "ann|x1|p".
    const QString text = QStringLiteral("%1|%2|%3").arg(UserInfo.user, UserInfo.pwd, page);
    try {
        return ApiBaseUrl + QStringLiteral("ref.aspx?q=") + DesEncryptHex(text, ClientSettings.webKey);
    } catch (const EDesError&) {
        // A name or password the cipher cannot carry exactly would log in as somebody else, or nobody.
        return {};
    }
}

void TAppContext::GoMainUrl(const QString& page) const {
    const QString url = MainUrl(page);
    if (url.isEmpty()) {
        ShowMsg(QStringLiteral("无法打开网页：用户名或密码含有无法加密的字符。"), QString::fromUtf16(MsgCaption),
                MsgWarning);
        return;
    }
    OpenUrl(url);
}

bool TAppContext::SavePara() {
    return settings->SavePara(UserInfo, SysInfo);
}

void TAppContext::SetFirstTip() {
    settings->SetFirstTip();
}

bool TAppContext::Notify() const {
    return settings->Notify();
}

void TAppContext::SetNotify(bool on) {
    settings->SetNotify(on);
}

bool TAppContext::AutoCopy() const {
    return settings->AutoCopy();
}

void TAppContext::SetAutoCopy(bool on) {
    settings->SetAutoCopy(on);
}

const THttpProxy& TAppContext::Proxy() const {
    return settings->Proxy();
}

bool TAppContext::SetProxy(const THttpProxy& proxy) {
    const bool kept = settings->SetProxy(proxy);
    // Runs even when the store reports a failure, so the proxy it holds is in force either way.
    ApplyProxy();
    return kept;
}

void TAppContext::ApplyProxy() const {
    SetHttpProxy(settings->Proxy());
    // A fault of the proxy before is no fault of the one now in force.
    NoteProxyFault(QString());
    if (Plugin)
        Plugin->FSetProxy(ProxyToText(settings->Proxy()));
}
