/*
 * Shows a small frameless window with a waiting text and a cancel link. The text is composed at
 * each showing, and a click on the link asks CancelRequest to stop the pending work.
 */
#include "core/frmwait.h"

#include "gui/LinkLabel.h"

Tfmwait* fmwait = nullptr;

Tfmwait::Tfmwait(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fmwait"));
    setFixedSize(255, 79);
    Panel1 = new QLabel(QStringLiteral("正在处理，请稍后..."), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Fills the whole window; the link is created after it and so lies on top and receives the
    // clicks.
    Panel1->setGeometry(0, 0, 255, 79);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    auto* link = new TLinkLabel(QStringLiteral("[取消]"), Qt::blue, this);
    Label1 = link;
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(104, 53);
    Label1->adjustSize();
    connect(link, &TLinkLabel::clicked, this, [this] { Label1Click(); });
}

void Tfmwait::showEvent(QShowEvent* event) {
    // Text set while the window is visible appears only at the next showing.
    Panel1->setText(WaitText.isEmpty() ? QStringLiteral("正在处理，请稍后...")
                                       : WaitText + QStringLiteral("，请稍后..."));
    QWidget::showEvent(event);
}

void Tfmwait::Label1Click() {
    // With no CancelRequest set, or when it returns false, nothing is emitted.
    if (CancelRequest && CancelRequest())
        emit Cancelled();
}
