/*
 * Turns a proxy failure into the sentence shown to the user, keeps the latest such sentence, and
 * checks a manually entered proxy. In both the fault texts and the check, an empty result means
 * there is nothing to report.
 */
#include "core/NetProxy.h"

namespace {

// Built on first use and shared by LastProxyFault and NoteProxyFault without a lock, hence their
// main-thread rule.
QString& LastFault() {
    static QString text;
    return text;
}

} // namespace

QString ProxyFaultText(TProxyFault fault, const QString& proxyName) {
    switch (fault) {
    case TProxyFault::None:
        break;
    case TProxyFault::Unreachable:
        return QStringLiteral("无法连接代理服务器 %1，请检查“参数设置”中的网络代理。").arg(proxyName);
    case TProxyFault::AuthRequired:
        return QStringLiteral("代理服务器 %1 需要用户名和密码，请在“参数设置”的网络代理中填写。").arg(proxyName);
    case TProxyFault::AuthRejected:
        return QStringLiteral("代理服务器 %1 拒绝了用户名或密码，请在“参数设置”的网络代理中检查。").arg(proxyName);
    case TProxyFault::TargetFailed:
        return QStringLiteral("代理服务器 %1 无法连接到服务器。").arg(proxyName);
    case TProxyFault::Refused:
        return QStringLiteral("代理服务器 %1 拒绝了连接，请检查代理的类型和端口。").arg(proxyName);
    }
    return {};
}

QString ProxyFaultText(const THttpResponse& response) {
    return ProxyFaultText(response.proxyFault, response.proxyName);
}

QString LastProxyFault() {
    return LastFault();
}

void NoteProxyFault(const QString& text) {
    LastFault() = text;
}

// Reports only the first problem found, so the user corrects one field at a time.
QString ManualProxyProblem(const THttpProxy& proxy) {
    if (proxy.host.trimmed().isEmpty())
        return QStringLiteral("请填写代理服务器的地址！");
    if (!ProxyHostAcceptable(proxy.host))
        return QStringLiteral("代理服务器的地址只能含字母、数字、“.”、“-”和“:”！");
    if (proxy.port < 1 || proxy.port > 65535)
        return QStringLiteral("代理端口应为 1 到 65535 之间的数字！");
    // TSettingsFile::SetProxy drops a password that has no user, so it is refused here; a user
    // without a password passes.
    if (proxy.user.isEmpty() && !proxy.password.isEmpty())
        return QStringLiteral("填写了代理密码，请同时填写用户名！");
    return {};
}
