#include "extract/ParaNetSection.h"

#include "core/NetProxy.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

template <typename T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

TParaNetSection::TParaNetSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("paranet"));
    GroupBox3 = Named(new QGroupBox(QStringLiteral("复制验证码"), this), "GroupBox3");
    chkautocopy = Named(new QCheckBox(QStringLiteral("验证码到达时自动复制"), GroupBox3), "chkautocopy");
    lblcopyhint =
        Named(new QLabel(QStringLiteral("在主界面按 Ctrl+Shift+C 复制最新的验证码"), GroupBox3), "lblcopyhint");
    lblcopyhint->setStyleSheet(QStringLiteral("color: #606060;"));
    auto* copy = new QVBoxLayout(GroupBox3);
    copy->addWidget(chkautocopy);
    copy->addWidget(lblcopyhint);

    GroupBox4 = Named(new QGroupBox(QStringLiteral("网络代理"), this), "GroupBox4");
    rbproxynone = Named(new QRadioButton(QStringLiteral("不使用代理"), GroupBox4), "rbproxynone");
    rbproxysys = Named(new QRadioButton(QStringLiteral("使用系统代理"), GroupBox4), "rbproxysys");
    rbproxyman = Named(new QRadioButton(QStringLiteral("手动设置"), GroupBox4), "rbproxyman");
    rbproxysys->setChecked(true);
    lblproxysys = Named(new QLabel(GroupBox4), "lblproxysys");
    lblproxysys->setStyleSheet(QStringLiteral("color: #606060;"));
    cboproxytype = Named(new QComboBox(GroupBox4), "cboproxytype");
    cboproxytype->addItems({QStringLiteral("HTTP"), QStringLiteral("SOCKS5")});
    edtproxyhost = Named(new QLineEdit(GroupBox4), "edtproxyhost");
    edtproxyhost->setPlaceholderText(QStringLiteral("代理服务器地址"));
    edtproxyport = Named(new QLineEdit(GroupBox4), "edtproxyport");
    edtproxyport->setValidator(new QIntValidator(1, 65535, edtproxyport));
    edtproxyport->setMaxLength(5);
    edtproxyport->setFixedWidth(56);
    edtproxyuser = Named(new QLineEdit(GroupBox4), "edtproxyuser");
    edtproxyuser->setPlaceholderText(QStringLiteral("可不填"));
    edtproxypwd = Named(new QLineEdit(GroupBox4), "edtproxypwd");
    edtproxypwd->setEchoMode(QLineEdit::Password);
    edtproxypwd->setPlaceholderText(QStringLiteral("可不填"));

    auto* modes = new QHBoxLayout;
    modes->addWidget(rbproxynone);
    modes->addWidget(rbproxysys);
    modes->addWidget(rbproxyman);
    modes->addStretch(1);
    auto* fields = new QGridLayout;
    auto* typeLabel = new QLabel(QStringLiteral("类型："), GroupBox4);
    auto* hostLabel = new QLabel(QStringLiteral("地址："), GroupBox4);
    auto* portLabel = new QLabel(QStringLiteral("端口："), GroupBox4);
    auto* userLabel = new QLabel(QStringLiteral("用户名："), GroupBox4);
    auto* pwdLabel = new QLabel(QStringLiteral("密码："), GroupBox4);
    fields->addWidget(typeLabel, 0, 0);
    fields->addWidget(cboproxytype, 0, 1);
    fields->addWidget(portLabel, 0, 2);
    fields->addWidget(edtproxyport, 0, 3);
    fields->addWidget(hostLabel, 1, 0);
    fields->addWidget(edtproxyhost, 1, 1, 1, 3);
    fields->addWidget(userLabel, 2, 0);
    fields->addWidget(edtproxyuser, 2, 1, 1, 3);
    fields->addWidget(pwdLabel, 3, 0);
    fields->addWidget(edtproxypwd, 3, 1, 1, 3);
    fields->setColumnStretch(1, 1);
    auto* proxy = new QVBoxLayout(GroupBox4);
    proxy->addLayout(modes);
    proxy->addWidget(lblproxysys);
    proxy->addLayout(fields);
    manualFields = {typeLabel,    cboproxytype, hostLabel,    edtproxyhost, portLabel,
                    edtproxyport, userLabel,    edtproxyuser, pwdLabel,     edtproxypwd};

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(GroupBox3);
    layout->addWidget(GroupBox4);

    for (QRadioButton* mode : {rbproxynone, rbproxysys, rbproxyman})
        connect(mode, &QRadioButton::toggled, this, [this] { ModeChanged(); });
    ModeChanged();
}

void TParaNetSection::ModeChanged() {
    for (QWidget* field : std::as_const(manualFields))
        field->setEnabled(rbproxyman->isChecked());
    lblproxysys->setVisible(rbproxysys->isChecked());
}

void TParaNetSection::SetValues(bool autocopy, const THttpProxy& proxy, const QString& systemProxy) {
    chkautocopy->setChecked(autocopy);
    lblproxysys->setText(systemProxy.isEmpty() ? QStringLiteral("系统未设置代理，将直接连接")
                                               : QStringLiteral("系统代理：%1").arg(systemProxy));
    switch (proxy.mode) {
    case TProxyMode::None:
        rbproxynone->setChecked(true);
        break;
    case TProxyMode::System:
        rbproxysys->setChecked(true);
        break;
    case TProxyMode::Manual:
        rbproxyman->setChecked(true);
        break;
    }
    cboproxytype->setCurrentIndex(proxy.type == TProxyType::Socks5 ? 1 : 0);
    edtproxyhost->setText(proxy.host);
    edtproxyport->setText(proxy.port > 0 ? QString::number(proxy.port) : QString());
    edtproxyuser->setText(proxy.user);
    edtproxypwd->setText(proxy.password);
    ModeChanged();
}

bool TParaNetSection::AutoCopy() const {
    return chkautocopy->isChecked();
}

THttpProxy TParaNetSection::Proxy() const {
    THttpProxy proxy;
    proxy.mode = rbproxyman->isChecked()    ? TProxyMode::Manual
                 : rbproxynone->isChecked() ? TProxyMode::None
                                            : TProxyMode::System;
    proxy.type = cboproxytype->currentIndex() == 1 ? TProxyType::Socks5 : TProxyType::Http;
    proxy.host = edtproxyhost->text().trimmed();
    bool ok = false;
    const int port = edtproxyport->text().toInt(&ok);
    proxy.port = ok ? port : 0;
    proxy.user = edtproxyuser->text();
    proxy.password = proxy.user.isEmpty() ? QString() : edtproxypwd->text();
    return proxy;
}

QString TParaNetSection::Problem() const {
    if (!rbproxyman->isChecked())
        return {};
    THttpProxy proxy = Proxy();
    proxy.password = edtproxypwd->text();
    return ManualProxyProblem(proxy);
}

void TParaNetSection::FocusProblem() {
    const THttpProxy proxy = Proxy();
    if (proxy.host.isEmpty() || !ProxyHostAcceptable(proxy.host))
        edtproxyhost->setFocus();
    else if (proxy.port < 1 || proxy.port > 65535)
        edtproxyport->setFocus();
    else
        edtproxyuser->setFocus();
}
