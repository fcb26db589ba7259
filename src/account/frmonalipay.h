#pragma once

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>

class TRecharge;

// The recharge window: the payee accounts the server names, the way to pay and the order number of a payment
// made outside the client. At most one exists; it frees itself when it closes.
class Tfmonalipay final : public QDialog {
    Q_OBJECT
public:
    Tfmonalipay(TRecharge& recharge, QWidget* owner);
    ~Tfmonalipay() override;
    Q_DISABLE_COPY_MOVE(Tfmonalipay)

    // A getpayinfo reply: its lines, and the payees of its first two lines.
    void SetInfo(const QString& sRtn);
    // 0 Alipay, 1 Tenpay: the way's payee and hint into the fields; any other value only stored.
    void SetPay(quint8 itype);
    void RadioButton1Click(QRadioButton* clicked);
    void Button3Click();
    void Button4Click();
    void Button2Click();
    void Button1Click();
    void Label4Click();

    QString alipayname;
    QString alipayinfo;
    QString cftname;
    QString cftinfo;
    QStringList SLInfo;
    QString payinfo;
    qint8 paytype = 0;

    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QLabel* lblinfo = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtname = nullptr;
    QPushButton* Button3 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edtorder = nullptr;
    QPushButton* Button4 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button1 = nullptr;

private:
    TRecharge& recharge;
};

// The recharge window while it is open, else nullptr.
extern Tfmonalipay* fmonalipay;
