#include "account/Recharge.h"

#include "account/RechargeReplies.h"
#include "account/frmonalipay.h"
#include "core/AppContext.h"
#include "core/Global.h"

#include <QAction>
#include <QWidget>

TRecharge::TRecharge(TAppContext& context, QAction* N11, QWidget* owner) : QObject(owner), ctx(context), window(owner) {
    setObjectName(QStringLiteral("Recharge"));
    N11->setEnabled(true);
    connect(N11, &QAction::triggered, this, [this] { N11Click(); });
    TApiDispatch& dispatch = ctx.Dispatch();
    dispatch.Register(QStringLiteral("getpayinfo"), this, [this](const QString& r) { ShowPayInfo(r); });
    dispatch.Register(QStringLiteral("onlinepay"), this, [this](const QString& r) { OnlinePayResult(r); });
    // A refused order gets no reply of its own, yet the user must be able to send it again.
    dispatch.RegisterErrorToken(QStringLiteral("onlinepay"), this, [] {
        if (fmonalipay)
            fmonalipay->Button2->setEnabled(true);
    });
}

TRecharge::~TRecharge() {
    // The window calls back into this object, so it may not outlive it.
    delete fmonalipay;
}

void TRecharge::N11Click() {
    GetPayInfo();
}

void TRecharge::GetPayInfo() {
    ctx.ExecCMD(QStringLiteral("getpayinfo"), QString(), 0);
}

void TRecharge::ShowPayInfo(const QString& sRtn) {
    if (ParsePayInfo(sRtn).bOpenWeb) {
        GoMainUrl(RechargePage);
        return;
    }
    if (!fmonalipay)
        fmonalipay = new Tfmonalipay(*this, window);
    fmonalipay->SetInfo(sRtn);
    fmonalipay->SetPay(0);
    // The shown way follows the fields: a Tenpay button left checked beside Alipay's payee would send the
    // order as the wrong way.
    fmonalipay->RadioButton1->setChecked(true);
    fmonalipay->show();
    fmonalipay->raise();
    fmonalipay->activateWindow();
}

void TRecharge::OnlinePay(int paytype, const QString& strorder) {
    ctx.ExecCMD(QStringLiteral("onlinepay"), OnlinePayParams(paytype, strorder), 0);
}

void TRecharge::OnlinePayResult(const QString& sRtn) {
    if (fmonalipay)
        fmonalipay->Button2->setEnabled(true);
    const TOnlinePayReply reply = ParseOnlinePay(sRtn);
    ShowMsg(reply.Text, reply.Caption, reply.bUnknown ? MsgWarning : MsgInfo);
    if (reply.bUnknown) {
        // The balance shows whether the order was credited.
        ctx.GetUserInfo();
        return;
    }
    if (!reply.bSuccess)
        return;
    // The box let events run: the window may have been closed meanwhile, so the reference is read again.
    if (Tfmonalipay* open = fmonalipay) {
        fmonalipay = nullptr;
        open->close();
    }
    ctx.GetUserInfo();
}

void TRecharge::GoMainUrl(const QString& str) {
    ctx.GoMainUrl(str);
}

TRecharge* InstallRecharge(TAppContext& context, QAction* N11, QWidget* window) {
    if (N11 == nullptr)
        return nullptr;
    if (auto* installed = window->findChild<TRecharge*>(QString(), Qt::FindDirectChildrenOnly))
        return installed;
    return new TRecharge(context, N11, window);
}
