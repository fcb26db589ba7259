#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class TAppContext;
class Tfmreg;

// The login window: the first and, until a login succeeds, the only visible window.
class Tfmlogin final : public QWidget {
    Q_OBJECT
public:
    explicit Tfmlogin(TAppContext& context, QWidget* owner = nullptr);
    ~Tfmlogin() override;
    Q_DISABLE_COPY_MOVE(Tfmlogin)

    void SetBtn(bool b);
    // Shows the window, centred, with this caption and the name, password and switches the context remembers.
    void Present(const QString& caption);
    void ShowMe();
    // The waiting panel covers the window, and takes its input too, until the server is chosen.
    void SetWaiting(bool waiting);
    bool Waiting() const;

    void btnloginClick();
    // Opens the registration window; when it closes with a new account, that account is logged in.
    void btnregClick();
    void chkpwdClick();
    void chkautoClick();
    void Label4Click();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtusers = nullptr;
    QLineEdit* edtpwd = nullptr;
    QCheckBox* chkpwd = nullptr;
    QCheckBox* chkauto = nullptr;
    QPushButton* btnlogin = nullptr;
    QPushButton* btnreg = nullptr;
    QLabel* Label4 = nullptr;
    QWidget* pnlwait = nullptr;
    QLabel* Image1 = nullptr;
    // The registration window while it is open.
    QPointer<Tfmreg> objfmreg;

signals:
    // The user asks to log in with these choices; the button waits until SetBtn(true).
    void LoginWanted(const QString& username, const QString& pwd, bool repwd, bool reauto);
    // The window was closed.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter logs in from anywhere in the window but the registration button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool CheckInput();

    TAppContext& ctx;
};

// The login window while it exists, else nullptr.
extern Tfmlogin* fmlogin;
