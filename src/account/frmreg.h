#pragma once

#include "account/Registration.h"
#include "platform/HttpEngine.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The registration window: collects a new account's data, checks it and sends it in one JSON POST. The POST
// runs on the request engine; the window stays modal and responsive, and shows that it is working.
class Tfmreg final : public QDialog {
    Q_OBJECT
public:
    // baseUrl: "http://host[:port]/" of the chosen server.
    Tfmreg(const QString& baseUrl, QWidget* owner);
    ~Tfmreg() override;
    Q_DISABLE_COPY_MOVE(Tfmreg)

    void btnregClick();
    void Button1Click();
    // The key filter of edtqq and edtmobile: true when the typed character may be inserted. Control
    // characters (backspace, copy, paste, cut and the like) insert nothing and pass.
    static bool edtqqKeyPress(QChar key);
    // True while the registration POST is under way.
    bool Pending() const { return objhttp != 0; }

    QLineEdit* edtuser = nullptr;
    QLineEdit* edtpwd = nullptr;
    QLineEdit* edtagain = nullptr;
    QLineEdit* edtsafepwd = nullptr;
    QLineEdit* edtsafeagain = nullptr;
    QLineEdit* edtqq = nullptr;
    QLineEdit* edtmobile = nullptr;
    QLineEdit* edtemail = nullptr;
    QLabel* lblwait = nullptr;
    QPushButton* btnreg = nullptr;
    QPushButton* Button1 = nullptr;

    // No byte from the server for this long fails the POST; a test shortens it.
    int iStallMs = RegisterStallMs;

public slots:
    // Closing while the POST is under way abandons it.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CheckInput();
    TRegInput Input() const;
    void SetPending(bool pending);
    void RegisterDone(const THttpResponse& response);
    void CancelPending();

    const QString ApiBaseUrl;
    THttpEngine::TRequestId objhttp = 0;
};
