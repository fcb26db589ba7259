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
    ctx.SetRequestStarter([this](const QString& cmd, const QString& surl, int isleep) { ExecCMD(cmd, surl, isleep); });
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
    if (!objhttp || ctx.ReplyHandled)
        return false;
    objhttp->Abandon();
    HandleApiResult(nullptr);
    return true;
}

void TRequestController::ExecCMD(const QString& cmd, const QString& surl, int isleep) {
    if (ctx.ApiBaseUrl.isEmpty())
        return;
    QString url;
    if (cmd == QStringLiteral("loginIn")) {
        url = BuildApiUrl(ctx.ApiBaseUrl, cmd, QString(), QString(), surl);
    } else {
        if (cmd == QStringLiteral("getfavlist"))
            ctx.WaitText = QStringLiteral("正在获取已收藏项目");
        else if (cmd == QStringLiteral("getprolist"))
            ctx.WaitText = QStringLiteral("正在获取项目列表");
        else
            ctx.WaitText.clear();
        url = BuildApiUrl(ctx.ApiBaseUrl, cmd, EncodeQueryText(ctx.UserInfo.user), EncodeQueryText(ctx.UserInfo.token),
                          surl);
        if (cmd != QStringLiteral("getUserInfos"))
            SetBusy(false);
    }
    url = EncodeRequestUrl(url);
    ctx.ReplyHandled = false;
    auto* request = new TGetHttp(cmd, url, isleep, this);
    objhttp = request;
    connect(request, &TGetHttp::Done, this, [this](TGetHttp* done) {
        // An abandoned request's late reply is discarded.
        if (!done->Abandoned())
            HandleApiResult(done);
    });
    request->Start();
}

void TRequestController::HandleApiResult(TGetHttp* request) {
    ctx.ReplyHandled = true;
    SetBusy(true);
    if (!request)
        return;
    const QString reply = request->sRtn;
    const QString cmd = request->APICMD;
    const QString error = ApiErrorMessage(reply);
    if (!error.isEmpty()) {
        emit ErrorReply(cmd);
        ShowMsg(error, QString::fromUtf16(MsgCaption), MsgInfo);
        ctx.Dispatch().DispatchErrorToken(cmd);
        return;
    }
    if (cmd == QStringLiteral("getfavpro"))
        ctx.FavProLoaded = true;
    ctx.Dispatch().Dispatch(cmd, reply);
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
