/*
 * Runs the recharge dialog, where the user picks a payee, pays outside the client and hands in the
 * payment's order number. The server's reply enters through SetInfo, which only stores the payees;
 * SetPay then copies one of them into the visible fields, so SetInfo has to come first. The radio
 * buttons lead back to SetPay through their tag. A confirmed order number goes on to TRecharge,
 * which must outlive the window.
 */
#include "account/frmonalipay.h"

#include "account/Recharge.h"
#include "account/RechargeReplies.h"
#include "core/AppContext.h"
#include "core/DllImport.h"
#include "core/Global.h"
#include "gui/LinkLabel.h"
#include "platform/SplitText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

// The destructor clears this, but the constructor does not set it: the code that creates the
// window has to.
Tfmonalipay* fmonalipay = nullptr;

namespace {

QLabel* ColouredLabel(const QString& text, const char* color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
    return label;
}

} // namespace

Tfmonalipay::Tfmonalipay(TRecharge& owner, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      recharge(owner) {
    setObjectName(QStringLiteral("fmonalipay"));
    // Closing destroys the window, so it must be created with new, and a plain pointer to it
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("在线充值"));
    setFixedSize(420, 300);

    GroupBox1 = new QGroupBox(QStringLiteral("充值方式"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(16, 8, 388, 52);
    RadioButton1 = new QRadioButton(QStringLiteral("支付宝充值"), GroupBox1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    // The tag is the value handed to SetPay, so 0 and 1 here must match its two branches.
    RadioButton1->setProperty("tag", 0);
    RadioButton1->setGeometry(24, 22, 140, 22);
    // Agrees with the initial paytype of 0 but fills no field: the handlers listen to clicked,
    // which setChecked does not emit. The payee appears only once SetPay is called.
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("财付通充值"), GroupBox1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setProperty("tag", 1);
    RadioButton2->setGeometry(200, 22, 140, 22);

    lblinfo = ColouredLabel(QString(), "blue", this);
    lblinfo->setObjectName(QStringLiteral("lblinfo"));
    lblinfo->setGeometry(96, 68, 308, 20);

    Label2 = new QLabel(QStringLiteral("收款账号："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(20, 98, 76, 20);
    edtname = new QLineEdit(this);
    edtname->setObjectName(QStringLiteral("edtname"));
    edtname->setReadOnly(true);
    edtname->setGeometry(96, 94, 200, 26);
    Button3 = new QPushButton(QStringLiteral("复制付款账号"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(304, 93, 100, 28);
    // A push button in a dialog is an auto-default one: with the focus on it, Enter would copy the
    // account instead of confirming through Button2.
    Button3->setAutoDefault(false);

    Label1 = new QLabel(QStringLiteral("订单号："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(20, 136, 76, 20);
    edtorder = new QLineEdit(this);
    edtorder->setObjectName(QStringLiteral("edtorder"));
    edtorder->setPlaceholderText(QStringLiteral("请输入付款订单号"));
    edtorder->setGeometry(96, 132, 200, 26);
    // Digits only, pasted text included: the number travels as a request parameter, where "&" or "=" would
    // smuggle in parameters of their own.
    edtorder->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtorder));
    edtorder->setAttribute(Qt::WA_InputMethodEnabled, false);
    Button4 = new QPushButton(QStringLiteral("粘贴订单号"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setGeometry(304, 131, 100, 28);
    Button4->setAutoDefault(false);

    // The typed pointer is kept for the connect below, since Label4 is a plain QLabel pointer and
    // has no clicked signal.
    auto* link = new TLinkLabel(QStringLiteral("进入官网充值"), QColor(Qt::darkBlue), this);
    Label4 = link;
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->move(96, 170);
    Label5 = ColouredLabel(QStringLiteral("新用户建议先充值少量熟悉充值流程，最低0.1元起冲。"), "red", this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(20, 198, 384, 20);
    Label3 = ColouredLabel(QStringLiteral("若充值失败，请联系客服进行处理。"), "red", this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(20, 220, 384, 20);

    Button2 = new QPushButton(QStringLiteral("确  定"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(96, 254, 83, 30);
    Button2->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("关  闭"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(213, 254, 83, 30);
    Button1->setAutoDefault(false);

    // Each call puts its second widget right behind its first, so the chain is built from front to
    // back.
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, edtname);
    setTabOrder(edtname, Button3);
    setTabOrder(Button3, edtorder);
    setTabOrder(edtorder, Button4);
    setTabOrder(Button4, Button2);
    setTabOrder(Button2, Button1);

    connect(RadioButton1, &QRadioButton::clicked, this, [this] { RadioButton1Click(RadioButton1); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { RadioButton1Click(RadioButton2); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(link, &TLinkLabel::clicked, this, [this] { Label4Click(); });
}

// The test matters because a close with WA_DeleteOnClose defers the deletion: a successor may
// already be registered when this runs, and its pointer must survive.
Tfmonalipay::~Tfmonalipay() {
    if (fmonalipay == this)
        fmonalipay = nullptr;
}

// The raw text and its lines are replaced each time, while a payee absent from the reply keeps its
// stored name and hint. The widgets are not touched, so SetPay must follow for a change to show.
void Tfmonalipay::SetInfo(const QString& sRtn) {
    const TPayInfoReply reply = ParsePayInfo(sRtn);
    payinfo = sRtn;
    SLInfo = reply.SLInfo;
    if (reply.alipay) {
        alipayname = reply.alipay->name;
        // The hint is optional on its own: a line with just a name updates alipayname and leaves
        // alipayinfo as it was.
        if (reply.alipay->info)
            alipayinfo = *reply.alipay->info;
    }
    if (reply.cft) {
        cftname = reply.cft->name;
        if (reply.cft->info)
            cftinfo = *reply.cft->info;
    }
}

// Does not move the radio selection, so a caller other than the radio buttons has to keep that in
// step itself.
void Tfmonalipay::SetPay(quint8 itype) {
    paytype = static_cast<qint8>(itype);
    if (itype == 0) {
        edtname->setText(alipayname);
        lblinfo->setText(alipayinfo);
    } else if (itype == 1) {
        edtname->setText(cftname);
        lblinfo->setText(cftinfo);
    }
}

void Tfmonalipay::RadioButton1Click(QRadioButton* clicked) {
    SetPay(static_cast<quint8>(clicked->property("tag").toInt()));
}

// Copies from the field rather than from the stored names, so the clipboard gets exactly the
// account on display.
void Tfmonalipay::Button3Click() {
    QGuiApplication::clipboard()->setText(edtname->text());
    ShowTip(recharge.Context().Plugin.get(), PayeeCopiedTip(edtname->text()), true, 1000);
}

// setText bypasses the field's validator, so the digits-only rule rests on OrderDigits here. A
// clipboard that yields no digits leaves the number already entered alone.
void Tfmonalipay::Button4Click() {
    const QString digits = OrderDigits(QGuiApplication::clipboard()->text());
    if (!digits.isEmpty())
        edtorder->setText(digits);
}

// Submits in three stages: a blank number is refused, a doubtful length has to be confirmed, and
// then the order goes out. The text is copied first, so the number asked about is the number sent.
void Tfmonalipay::Button2Click() {
    const QString order = edtorder->text();
    // Nothing to check a length of: the service would only refuse it.
    if (TrimBlanks(order).isEmpty()) {
        ShowTip(recharge.Context().Plugin.get(), QStringLiteral("请填写付款订单号"), true, 2000);
        edtorder->setFocus();
        return;
    }
    const QString question = OrderLengthQuestion(paytype, order);
    if (!question.isEmpty()) {
        // The window can be closed and deleted while the question is open; the guarded pointer
        // then turns null.
        const QPointer<Tfmonalipay> self(this);
        const int answer = ShowMsg(question, QString::fromUtf16(MsgCaption), MsgQuestion);
        // The pointer is tested before any member is used again. Any answer but OK keeps the
        // number in the field for correction.
        if (!self || answer != MsgAnswerOk)
            return;
    }
    // OnlinePay counts the ways from one: paytype 0 is passed as 1, and 1 as 2. The window must
    // still exist when the call returns, because Button2 is used next.
    recharge.OnlinePay(paytype + 1, order);
    // Stops a second click from submitting the same order again; no method of this class enables
    // the button afterwards.
    Button2->setEnabled(false);
}

void Tfmonalipay::Button1Click() {
    close();
}

// The window stays open, so the user can pay on the web page and come back to enter the order
// number.
void Tfmonalipay::Label4Click() {
    recharge.GoMainUrl(RechargePage);
}
