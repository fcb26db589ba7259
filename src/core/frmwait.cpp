#include "frmwait.h"

#include "AppGlobals.h"
#include "DllImport.h"
#include "frmmain.h"

#include <QEvent>

Tfmwait* fmwait = nullptr;

namespace {

// Follows a link label click without turning the caption into a real hyperlink.
class TClickFilter final : public QObject {
public:
    TClickFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), click(std::move(onClick)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            click();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> click;
};

} // namespace

Tfmwait::Tfmwait(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fmwait"));
    setFixedSize(255, 79);
    Panel1 = new QLabel(QStringLiteral("正在处理，请稍后..."), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 255, 79);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Label1 = new QLabel(QStringLiteral("[取消]"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(104, 53);
    Label1->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->adjustSize();
    Label1->installEventFilter(new TClickFilter(Label1, [this] { Label1Click(); }));
}

void Tfmwait::showEvent(QShowEvent* event) {
    Panel1->setText(WaitText.isEmpty() ? QStringLiteral("正在处理，请稍后...")
                                       : WaitText + QStringLiteral("，请稍后..."));
    QWidget::showEvent(event);
}

void Tfmwait::Label1Click() {
    if (CancelRequest())
        ShowTip(QStringLiteral("操作已取消!!"), true, 1000);
}
