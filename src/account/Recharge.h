#pragma once

#include <QObject>
#include <QString>

class QAction;
class QWidget;
class TAppContext;

// The recharge window's page of the service, opened when the server offers no payee.
inline const QString RechargePage = QStringLiteral("/auth/money.aspx");

// Recharging: the menu item "在线充值" (N11), the getpayinfo and onlinepay requests and their reply handlers, and
// the recharge window they open. A child of the window that holds the menu; it closes the recharge window when it
// goes.
class TRecharge final : public QObject {
    Q_OBJECT
public:
    TRecharge(TAppContext& context, QAction* N11, QWidget* window);
    ~TRecharge() override;
    Q_DISABLE_COPY_MOVE(TRecharge)

    TAppContext& Context() const { return ctx; }

    void N11Click();
    void GetPayInfo();
    void ShowPayInfo(const QString& sRtn);
    // paytype 1 Alipay, 2 Tenpay.
    void OnlinePay(int paytype, const QString& strorder);
    void OnlinePayResult(const QString& sRtn);
    void GoMainUrl(const QString& str);

private:
    TAppContext& ctx;
    QWidget* window;
};

// Enables N11 and registers the two reply handlers. A second call for the same window returns the recharge side
// already installed; nullptr when there is no menu item yet.
TRecharge* InstallRecharge(TAppContext& context, QAction* N11, QWidget* window);
