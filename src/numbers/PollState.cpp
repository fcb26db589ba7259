#include "numbers/PollState.h"

#include "core/ApiDispatch.h"
#include "core/NetProxy.h"

TPollCheck CheckPollReply(const QString& reply, int failedInRow, bool atProxy) {
    if (reply.isEmpty()) {
        // Capped, as a task that keeps failing only needs to know it has failed often enough.
        const int failed = failedInRow < UnreachableAfter ? failedInRow + 1 : UnreachableAfter;
        if (failed < UnreachableAfter)
            return {TPollState::NoReply, failed};
        return {atProxy ? TPollState::ProxyFault : TPollState::Unreachable, failed};
    }
    switch (ServiceToken(reply)) {
    case TServiceToken::LoginError:
        return {TPollState::LoginError, 0};
    case TServiceToken::AccountLocked:
        return {TPollState::AccountLocked, 0};
    case TServiceToken::ParameterError:
        return {TPollState::ParameterError, 0};
    default:
        return {TPollState::Answered, 0};
    }
}

QString PollStateText(TPollState state) {
    switch (state) {
    case TPollState::LoginError:
        return QStringLiteral("登录错误！");
    case TPollState::AccountLocked:
        return QStringLiteral("用户已被锁定！");
    case TPollState::ParameterError:
        return QStringLiteral("参数错误！");
    case TPollState::Unreachable:
        return QStringLiteral("无法连接服务器！");
    case TPollState::ProxyFault:
        return LastProxyFault().isEmpty() ? QStringLiteral("网络代理出错！") : LastProxyFault();
    case TPollState::Answered:
    case TPollState::NoReply:
        break;
    }
    return {};
}

QString PollStateCaption(TPollState state) {
    return state == TPollState::ProxyFault ? QStringLiteral("代理出错！") : PollStateText(state);
}
