#include "shell/RequestController.h"

#include "core/AppContext.h"
#include "core/DllImport.h"
#include "core/GetHttp.h"
#include "core/Global.h"
#include "core/frmwait.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

// Swallows the input meant for the target while a request is pending, without disabling it: a disabled look on
// every fast request would repaint the whole window twice.
class TInputBlocker final : public QObject {
public:
    explicit TInputBlocker(QWidget* blocked) : target(blocked) {}
    Q_DISABLE_COPY_MOVE(TInputBlocker)
    ~TInputBlocker() override { SetActive(false); }

    void SetActive(bool on) {
        if (on == active)
            return;
        active = on;
        if (on)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    bool Active() const { return active; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && target && (widget == target || target->isAncestorOf(widget)))
                return true;
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> target;
    bool active = false;
};

TRequestController::TRequestController(TAppContext& context, QObject* parent) : QObject(parent), ctx(context) {
    setObjectName(QStringLiteral("Requests"));
    ctx.SetRequestStarter([this](const QString& cmd, const QString& surl, int isleep, TApiCall about) {
        return ExecCMD(cmd, surl, isleep, std::move(about));
    });
    trmbusy.setSingleShot(true);
    trmbusy.setInterval(BusyOverlayDelayMs);
    connect(&trmbusy, &QTimer::timeout, this, [this] { ShowBusyOverlay(); });
}

TRequestController::~TRequestController() {
    ctx.SetRequestStarter({});
}

void TRequestController::Attach(QWidget* busyTarget) {
    target = busyTarget;
    objblocker = std::make_unique<TInputBlocker>(busyTarget);
}

void TRequestController::SetOverlay(Tfmwait* waitOverlay) {
    if (overlay) {
        overlay->CancelRequest = {};
        disconnect(overlay, nullptr, this, nullptr);
    }
    overlay = waitOverlay;
    if (!overlay)
        return;
    overlay->CancelRequest = [this] { return CancelRequest(); };
    connect(overlay, &Tfmwait::Cancelled, this,
            [this] { ShowTip(ctx.Plugin.get(), QStringLiteral("操作已取消!!"), true, 1000); });
}

bool TRequestController::CancelRequest() {
    bool held = false;
    for (auto it = pending.begin(); it != pending.end();) {
        if (!it->holdsBusy) {
            ++it;
            continue;
        }
        held = true;
        if (ActionChangesState(it->call.Action)) {
            // Numbers rented or released are paid for or freed whether or not anybody waits for the answer.
            it->holdsBusy = false;
            ++it;
            continue;
        }
        if (it->http)
            it->http->Abandon();
        it = pending.erase(it);
    }
    if (!held)
        return false;
    ctx.ReplyHandled = pending.isEmpty();
    SetBusy(true);
    return true;
}

bool TRequestController::ChangesPending() const {
    for (const TPendingCall& entry : pending)
        if (ActionChangesState(entry.call.Action))
            return true;
    return false;
}

quint64 TRequestController::ExecCMD(const QString& cmd, const QString& surl, int isleep, TApiCall about) {
    if (ctx.ApiBaseUrl.isEmpty())
        return 0;
    const bool login = cmd == QStringLiteral("loginIn");
    // Logged out, the windows of the session are gone; nothing may rent, release or pay on its behalf.
    if (ctx.LoggedOut && !login && ActionChangesState(cmd))
        return 0;
    TApiCall call = std::move(about);
    call.Id = ++iLastCallId;
    call.Action = cmd;
    call.Server = ctx.ApiBaseUrl;
    QString url;
    bool holdsBusy = false;
    if (login) {
        call.Token.clear();
        url = BuildApiUrl(ctx.ApiBaseUrl, cmd, QString(), QString(), surl);
    } else {
        if (cmd == QStringLiteral("getfavlist"))
            ctx.WaitText = QStringLiteral("正在获取已收藏项目");
        else if (cmd == QStringLiteral("getprolist"))
            ctx.WaitText = QStringLiteral("正在获取项目列表");
        else
            ctx.WaitText.clear();
        // Signed now, with the session as it is now: a later login never changes what this request was for. A caller
        // that settles what an earlier session started signs with that session.
        if (call.User.isEmpty() || call.Token.isEmpty()) {
            call.User = ctx.UserInfo.user;
            call.Token = ctx.UserInfo.token;
        }
        url = BuildApiUrl(ctx.ApiBaseUrl, cmd, EncodeQueryText(call.User), EncodeQueryText(call.Token), surl);
        holdsBusy = cmd != QStringLiteral("getUserInfos") && !call.Quiet;
        if (holdsBusy)
            SetBusy(false);
    }
    url = EncodeRequestUrl(url);
    ctx.ReplyHandled = false;
    auto* request = new TGetHttp(cmd, url, isleep, this);
    const quint64 id = call.Id;
    pending.insert(id, TPendingCall{request, std::move(call), holdsBusy});
    connect(request, &TGetHttp::Done, this, [this, id](TGetHttp* done) {
        // An abandoned request's late reply is discarded.
        if (!done->Abandoned())
            HandleApiResult(id, done);
    });
    request->Start();
    return id;
}

void TRequestController::BusyMayEnd() {
    ctx.ReplyHandled = pending.isEmpty();
    for (const TPendingCall& entry : pending)
        if (entry.holdsBusy)
            return;
    SetBusy(true);
}

void TRequestController::HandleApiResult(quint64 id, TGetHttp* request) {
    const auto found = pending.find(id);
    if (found == pending.end())
        return;
    const TApiCall call = found->call;
    pending.erase(found);
    BusyMayEnd();
    if (!request)
        return;
    const QString reply = request->sRtn;
    // The request never reached the server: the feature undoes what it started, as for an error token, and the
    // user learns which proxy stood in the way, once for the requests that fail together.
    if (!request->sProxyFault.isEmpty()) {
        emit ErrorReply(call.Action);
        if (!bProxyFaultShown) {
            bProxyFaultShown = true;
            ShowMsg(request->sProxyFault, QString::fromUtf16(MsgCaption), MsgWarning);
            bProxyFaultShown = false;
        }
        ctx.Dispatch().DispatchErrorToken(call);
        return;
    }
    const QString error = ApiErrorMessage(reply);
    // A request of the running session refused for its token: the session lapsed, which the window tells once.
    if (ServiceToken(reply) == TServiceToken::LoginError && call.Action != QStringLiteral("loginIn") &&
        ctx.LoginErrorAnswered(call.User, call.Token)) {
        ctx.Dispatch().DispatchErrorToken(call);
        return;
    }
    if (!error.isEmpty()) {
        emit ErrorReply(call.Action);
        ShowMsg(error, QString::fromUtf16(MsgCaption), MsgInfo);
        ctx.Dispatch().DispatchErrorToken(call);
        return;
    }
    if (call.Action == QStringLiteral("getfavpro"))
        ctx.FavProLoaded = true;
    ctx.Dispatch().Dispatch(call, reply);
}

bool TRequestController::InputBlocked() const {
    return objblocker && objblocker->Active();
}

void TRequestController::SetBusy(bool done) {
    if (!objblocker)
        return;
    if (done) {
        trmbusy.stop();
        objblocker->SetActive(false);
        if (target && !target->isEnabled())
            target->setEnabled(true);
        if (overlay)
            overlay->hide();
        return;
    }
    objblocker->SetActive(true);
    if (!(overlay && overlay->isVisible()) && !trmbusy.isActive())
        trmbusy.start();
}

void TRequestController::ShowBusyOverlay() {
    if (!InputBlocked() || !target)
        return;
    if (target->isEnabled())
        target->setEnabled(false);
    if (!overlay)
        return;
    overlay->SetWaitText(ctx.WaitText);
    const QRect main = target->window()->frameGeometry();
    const QRect wait = overlay->frameGeometry();
    overlay->move(main.left() + (main.width() - wait.width()) / 2, main.top() + (main.height() - wait.height()) / 2);
    overlay->show();
    overlay->raise();
}
