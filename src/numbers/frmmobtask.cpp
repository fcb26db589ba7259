#include "numbers/frmmobtask.h"

#include "account/UserInfo.h"
#include "core/ApiDispatch.h"
#include "core/AppContext.h"
#include "core/DllImport.h"
#include "core/GetHttp.h"
#include "extract/structutil.h"
#include "gui/LinkLabel.h"
#include "gui/WheelGuard.h"
#include "numbers/CodeTabPlugin.h"
#include "numbers/NumberReplies.h"
#include "numbers/ProjectList.h"
#include "platform/Clock.h"
#include "platform/SplitText.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor LinkBlue(0, 0, 255);
// A focused code label is framed, so the keyboard's place among the codes shows.
const QString CodeLabelStyle =
    QStringLiteral("QLabel { color: #0000ff; font-weight: bold; border: 1px solid transparent; }"
                   "QLabel:focus { border: 1px dotted #0000ff; }");
const QString CopiedStyle =
    QStringLiteral("QLabel { color: #ff0000; font-weight: bold; border: 1px solid transparent; }"
                   "QLabel:focus { border: 1px dotted #ff0000; }");

// Enter, Return and Space act on a focused control as a click does.
bool IsActivationKey(const QKeyEvent* key) {
    return key->modifiers() == Qt::NoModifier &&
           (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space);
}

void ShowTipText(TPlugin* plugin, const TReplyTip& tip) {
    if (tip.Ms > 0)
        ShowTip(plugin, tip.Text, true, tip.Ms);
}

void SetUnderline(QWidget* widget, bool on) {
    QFont font = widget->font();
    font.setUnderline(on);
    widget->setFont(font);
}

// The colour comes from the palette, not a style sheet: a style sheet gives each of the hundreds of task labels a
// style object and rule caches of its own, most of what a task costs in memory and in the time to add it.
void SetTextColor(QLabel* label, const QColor& color) {
    label->setStyleSheet(QString());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    label->setPalette(palette);
}

void SetLinkLook(QLabel* label) {
    SetTextColor(label, LinkBlue);
    SetUnderline(label, true);
}

// The width of a text in a widget's font. Every task frame sizes the same few texts in the same fonts, and measuring
// them (shaping Chinese text) was a good part of what building a frame cost, so each is measured once.
int TextWidth(const QWidget* widget, const QString& text) {
    static QHash<QString, int> widths;
    const QString key = widget->font().key() + u'\x1f' + text;
    const auto found = widths.constFind(key);
    if (found != widths.cend())
        return found.value();
    const int width = widget->fontMetrics().horizontalAdvance(text);
    widths.insert(key, width);
    return width;
}

// A link that no longer does anything turns grey and loses its underline.
void DisableLink(QLabel* label) {
    label->setEnabled(false);
    SetUnderline(label, false);
}

} // namespace

Tframemob::Tframemob(TAppContext& context, QWidget* parent) : QFrame(parent), ctx(context) {
    BuildLayout();
    Tag = 0;
    bshowtip = false;
    iStartTick = TickCount();
    Memo1->clear();
    bSubmitted = false;
    iPollCount = 0;
    bSmsShown = false;
    tmrsend.setInterval(CodeTimeMs());
    connect(&tmrsend, &QTimer::timeout, this, [this] { tmrsendTimer(); });
    connect(&trmget, &QTimer::timeout, this, [this] { trmgetTimer(); });
    StartWait(trmget, pollWait);
    connect(&ctx.Events(), &TAppEvents::CodeTimeChanged, this, [this] { CodeTimeChanged(); });
    ShowCodeState();
}

Tframemob::~Tframemob() {
    // The request would be abandoned with its owner anyway; saying so first keeps the order obvious.
    if (objhttp)
        objhttp->Abandon();
}

void Tframemob::BuildLayout() {
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(TaskHeightBoth);
    setMinimumWidth(560);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 0, 2, 2);
    gb = new QGroupBox(this);
    gb->setObjectName(QStringLiteral("gb"));
    outer->addWidget(gb);

    // The number's and the code's rows with the SMS text beside them; the send row, when there is one, below them
    // at the frame's whole width, so that the text to send has room.
    auto* body = new QVBoxLayout(gb);
    body->setContentsMargins(6, 2, 6, 5);
    body->setSpacing(4);
    bodyLayout = body;
    auto* columns = new QHBoxLayout();
    columns->setSpacing(8);
    body->addLayout(columns, 1);
    auto* rows = new QVBoxLayout();
    rows->setSpacing(4);
    columns->addLayout(rows, 1);

    auto* rowMob = new QHBoxLayout();
    rowMob->setSpacing(6);
    Label1 = new QLabel(QStringLiteral("手机号："), gb);
    Label1->setObjectName(QStringLiteral("Label1"));
    edtmob = new QLineEdit(gb);
    edtmob->setObjectName(QStringLiteral("edtmob"));
    edtmob->setReadOnly(true);
    edtmob->setCursor(Qt::PointingHandCursor);
    edtmob->setFixedWidth(TextWidth(edtmob, QStringLiteral("00000000000")) + 16);
    Label3 = new TLinkLabel(QStringLiteral("释放号码"), LinkBlue, gb);
    Label3->setObjectName(QStringLiteral("Label3"));
    SetLinkLook(Label3);
    Label5 = new TLinkLabel(QStringLiteral("加入黑名单"), LinkBlue, gb);
    Label5->setObjectName(QStringLiteral("Label5"));
    SetLinkLook(Label5);
    lblget = new TLinkLabel(QStringLiteral("获取验证码"), LinkBlue, gb);
    lblget->setObjectName(QStringLiteral("lblget"));
    SetLinkLook(lblget);
    lblget->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Fixed in both directions, so the caption that changes with every poll only repaints the label: while its
    // size may follow the text, every poll lays the whole frame out again. It fits the service faults shown there too.
    int pollCaptionWidth = TextWidth(lblget, QStringLiteral("第0000次获取中")) + 4;
    for (const TPollState fault : {TPollState::LoginError, TPollState::AccountLocked, TPollState::ParameterError,
                                   TPollState::Unreachable, TPollState::ProxyFault})
        pollCaptionWidth = std::max(pollCaptionWidth, TextWidth(lblget, PollStateCaption(fault)) + 4);
    lblget->setFixedSize(std::max(84, pollCaptionWidth), lblget->sizeHint().height());
    rowMob->addWidget(Label1);
    rowMob->addWidget(edtmob);
    rowMob->addSpacing(4);
    rowMob->addWidget(Label3);
    rowMob->addWidget(Label5);
    rowMob->addStretch(1);
    rowMob->addWidget(lblget);
    rows->addLayout(rowMob);
    rows->addStretch(1);
    auto* rowCode = new QHBoxLayout();
    rowCode->setSpacing(6);
    Label2 = new QLabel(QStringLiteral("验证码："), gb);
    Label2->setObjectName(QStringLiteral("Label2"));
    pnlcode = new QFrame(gb);
    pnlcode->setObjectName(QStringLiteral("pnlcode"));
    pnlcode->setCursor(Qt::PointingHandCursor);
    // A plain box is drawn as filled rectangles, whole at any scale; the styled frame loses edges at 150 %.
    pnlcode->setFrameStyle(QFrame::Box | QFrame::Plain);
    pnlcode->setAutoFillBackground(true);
    QPalette white = pnlcode->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, QColor(0xA0, 0xA0, 0xA0));
    pnlcode->setPalette(white);
    pnlcode->setMinimumHeight(edtmob->sizeHint().height());
    auto* codes = new QHBoxLayout(pnlcode);
    codes->setContentsMargins(4, 0, 4, 0);
    codes->setSpacing(0);
    lbltip = new QLabel(pnlcode);
    lbltip->setObjectName(QStringLiteral("lbltip"));
    SetTextColor(lbltip, QColor(0x80, 0, 0));
    codes->addWidget(lbltip);
    codes->addStretch(1);
    rowCode->addWidget(Label2);
    rowCode->addWidget(pnlcode, 1);
    rows->addLayout(rowCode);

    Memo1 = new QPlainTextEdit(gb);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFrameStyle(QFrame::Box | QFrame::Plain);
    QPalette framed = Memo1->palette();
    framed.setColor(QPalette::WindowText, QColor(0xA0, 0xA0, 0xA0));
    Memo1->setPalette(framed);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setToolTip(QStringLiteral("点击复制"));
    Memo1->viewport()->setCursor(Qt::PointingHandCursor);
    Memo1->setFixedWidth(241);
    // Tab goes on to the next control; the text is only read here.
    Memo1->setTabChangesFocus(true);
    columns->addWidget(Memo1);

    edtmob->installEventFilter(this);
    Memo1->installEventFilter(this);
    Memo1->viewport()->installEventFilter(this);
    pnlcode->installEventFilter(this);
    connect(lblget, &TLinkLabel::clicked, this, [this] { lblgetClick(); });
    connect(Label3, &TLinkLabel::clicked, this, [this] { Label3Click(); });
    connect(Label5, &TLinkLabel::clicked, this, [this] { Label5Click(); });
}

int Tframemob::CodeTimeMs() const {
    return ctx.SysInfo.GetCodeTime() * 1000;
}

void Tframemob::BuildSendRow() {
    if (btnsend)
        return;
    auto* rowSend = new QHBoxLayout();
    rowSend->setSpacing(4);
    Label6 = new QLabel(QStringLiteral("接收号码："), gb);
    Label6->setObjectName(QStringLiteral("Label6"));
    cborecv = new QComboBox(gb);
    cborecv->setObjectName(QStringLiteral("cborecv"));
    cborecv->setFixedWidth(TextWidth(cborecv, QStringLiteral("10690000000")) + 34);
    GuardWheel(cborecv);
    Label4 = new QLabel(QStringLiteral("短信内容："), gb);
    Label4->setObjectName(QStringLiteral("Label4"));
    edtsms = new QLineEdit(gb);
    edtsms->setObjectName(QStringLiteral("edtsms"));
    edtsms->setPlaceholderText(QStringLiteral("输入要发送的短信内容"));
    edtsms->setMinimumWidth(60);
    btnsend = new QPushButton(QStringLiteral("发送短信"), gb);
    btnsend->setObjectName(QStringLiteral("btnsend"));
    btnsend->setMinimumWidth(TextWidth(btnsend, QStringLiteral("发送中(00)...")) + 16);
    rowSend->addWidget(Label6);
    rowSend->addWidget(cborecv);
    rowSend->addSpacing(4);
    rowSend->addWidget(Label4);
    rowSend->addWidget(edtsms, 1);
    rowSend->addWidget(btnsend);
    // The send row is made only for projects that send: most frames never need it.
    bodyLayout->addLayout(rowSend);
    connect(btnsend, &QPushButton::clicked, this, [this] { btnsendClick(); });
}

void Tframemob::HideSend(quint8 itype) {
    protype = itype;
    if (itype == 0) {
        setFixedHeight(TaskHeightRecv);
        return;
    }
    BuildSendRow();
    if (itype == 1) {
        setFixedHeight(TaskHeightSend);
        Label2->hide();
        pnlcode->hide();
        Memo1->hide();
        trmget.stop();
        lblget->hide();
    }
}

void Tframemob::SetRecvMob(const QString& sMob) {
    if (sMob.isEmpty() || !cborecv)
        return;
    QString lines = sMob;
    lines.replace(u',', u'\n');
    cborecv->clear();
    cborecv->addItems(SplitLines(lines));
    if (cborecv->count() > 0)
        cborecv->setCurrentIndex(0);
}

void Tframemob::Detach() {
    trmget.stop();
    tmrsend.stop();
    Tag = 1;
    if (objhttp) {
        objhttp->Abandon();
        objhttp = nullptr;
    }
}

void Tframemob::Quiesce() {
    trmget.stop();
    tmrsend.stop();
    Tag = 1;
}

void Tframemob::Suspend() {
    if (bSuspended)
        return;
    bSuspended = true;
    iSuspendTick = TickCount();
    bResumeStatus = bResumeStatus || tmrsend.isActive();
    trmget.stop();
    tmrsend.stop();
    if (Waiting() && lblget->isEnabled())
        lblget->setText(QStringLiteral("等待重新登录"));
}

void Tframemob::Resume() {
    if (!bSuspended)
        return;
    bSuspended = false;
    // The wait for the new login is not the task's time: its five minutes go on from where they stood.
    iStartTick += std::max<qint64>(0, TickCount() - iSuspendTick);
    if (Tag != 0)
        return;
    if (Waiting())
        trmgetTimer();
    if (bResumeStatus) {
        bResumeStatus = false;
        StartWait(tmrsend, sendWait);
    }
    if (!sPendingSend.isEmpty() && StartTaskRequest(QStringLiteral("sendSms"), sPendingSend))
        sPendingSend.clear();
}

qint64 Tframemob::AgeMs() const {
    return std::max<qint64>(0, (bSuspended ? iSuspendTick : TickCount()) - iStartTick);
}

void Tframemob::StartWait(QTimer& timer, QElapsedTimer& since) {
    timer.setInterval(CodeTimeMs());
    since.start();
    timer.start();
}

void Tframemob::CodeTimeChanged() {
    const std::pair<QTimer*, QElapsedTimer*> waits[] = {{&trmget, &pollWait}, {&tmrsend, &sendWait}};
    for (const auto& [timer, since] : waits) {
        if (!timer->isActive() || !since->isValid())
            continue;
        // A shorter time that has passed already fires at once.
        timer->start(static_cast<int>(std::max<qint64>(0, CodeTimeMs() - since->elapsed())));
    }
}

QList<QWidget*> Tframemob::FocusChain() const {
    QList<QWidget*> chain{edtmob, Label3, Label5, lblget};
    if (btnsend)
        chain << cborecv << edtsms << btnsend;
    for (QLabel* label : codeLabels)
        chain << label;
    chain << Memo1;
    return chain;
}

// ---- Kept across restarts ------------------------------------------------------------------

TStoredTask Tframemob::Snapshot() const {
    TStoredTask t;
    t.Mobile = edtmob->text();
    t.Pid = sPid.toInt();
    t.PName = gb->title();
    t.Protype = protype;
    for (int i = 0; cborecv && i < cborecv->count(); ++i)
        t.RecvMob += (i > 0 ? QStringLiteral(",") : QString()) + cborecv->itemText(i);
    t.Lock = block;
    t.RentedAtMs = QDateTime::currentMSecsSinceEpoch() - AgeMs();
    t.PollCount = iPollCount;
    t.Sms = SLSms;
    for (const QLabel* label : codeLabels)
        t.Codes << TrimBlanks(label->text());
    t.Send = !bSubmitted || !btnsend ? TStoredSendState::Idle
             : btnsend->isEnabled() ? TStoredSendState::Submitted
                                    : TStoredSendState::Sent;
    t.SendRecv = sSendRecv;
    t.SendText = sSendText;
    t.Ended = bEnded;
    return t;
}

void Tframemob::Restore(const TStoredTask& stored) {
    // A clock set back since the rent makes the task young again, never younger than new.
    const qint64 age = std::max<qint64>(0, QDateTime::currentMSecsSinceEpoch() - stored.RentedAtMs);
    iStartTick = TickCount() - age;
    iPollCount = stored.PollCount;
    SLSms = stored.Sms;
    if (!SLSms.isEmpty()) {
        bSmsShown = true;
        Memo1->setPlainText(SLSms.join(u'\n'));
    }
    for (const QString& code : stored.Codes)
        AddCodeLabel(code, false);
    if (stored.Send != TStoredSendState::Idle && btnsend) {
        bSubmitted = true;
        sSendRecv = stored.SendRecv;
        sSendText = stored.SendText;
        edtsms->setText(sSendText);
        const int recv = cborecv->findText(sSendRecv);
        if (recv >= 0)
            cborecv->setCurrentIndex(recv);
        if (stored.Send == TStoredSendState::Sent) {
            btnsend->setText(QStringLiteral("发送成功"));
            btnsend->setEnabled(false);
        } else {
            btnsend->setText(QStringLiteral("发送中..."));
            if (bSuspended)
                bResumeStatus = true;
            else
                StartWait(tmrsend, sendWait);
        }
    }
    if (protype == 1)
        return;
    if (stored.Ended) {
        trmget.stop();
        bEnded = true;
        ShowEnded();
        return;
    }
    ShowCodeState();
    if (!SLSms.isEmpty() && !block) {
        trmget.stop();
        lblget->setText(QStringLiteral("已获取"));
        DisableLink(lblget);
        return;
    }
    if (IsTaskOver(iStartTick, TickCount())) {
        // Polled once more at once; the tick after its reply ends the task.
        trmget.stop();
        if (!bSuspended)
            PollSms();
    }
}

bool Tframemob::Finished() const {
    if (bEnded)
        return true;
    const bool polls = protype != 1 && (block || !bSmsShown);
    return !polls && IsTaskOver(iStartTick, TickCount());
}

bool Tframemob::Waiting() const {
    return protype != 1 && !bEnded && (block || !bSmsShown);
}

// ---- Requests ---------------------------------------------------------------------------

bool Tframemob::StartTaskRequest(const QString& cmd, const QString& params) {
    if (objhttp)
        return false;
    // The task's own parameters are encoded by their callers; the account's name and token are
    // encoded here as every other request encodes them, so a name with a blank or Chinese characters
    // still polls.
    const QString url = BuildApiUrl(ctx.ApiBaseUrl, cmd, EncodeQueryText(ctx.UserInfo.user),
                                    EncodeQueryText(ctx.UserInfo.token), params);
    auto* request = new TGetHttp(cmd, url, 0, this);
    // A poll the service is slow to answer may still bring an SMS it charges for: it is given up only when the
    // task's five minutes are over, never sooner by the general stall limit.
    if (cmd == QStringLiteral("getVcodeAndHoldMobilenum"))
        request->StallLimitMs = static_cast<int>(std::max<qint64>(0, TaskLifeMs - AgeMs()));
    sRequestUser = ctx.UserInfo.user;
    sRequestToken = ctx.UserInfo.token;
    objhttp = request;
    emit TaskRequestCreated(request);
    connect(request, &TGetHttp::Done, this, [this](TGetHttp* done) { TaskRequestDone(done); });
    request->Start();
    return true;
}

void Tframemob::TaskRequestDone(TGetHttp* request) {
    if (objhttp == request)
        objhttp = nullptr;
    const QString& cmd = request->APICMD;
    if (HandleLoginError(cmd, request->sRtn))
        return;
    if (cmd == QStringLiteral("getVcodeAndHoldMobilenum"))
        HandlePollReply(request->sRtn, request->sProxyFault);
    else if (cmd == QStringLiteral("sendSms"))
        HandleSendReply(request->sRtn);
    else if (cmd == QStringLiteral("getSmsStatus"))
        HandleStatusReply(request->sRtn);
    if (!sPendingSend.isEmpty() && Tag == 0 && !bSuspended && StartTaskRequest(QStringLiteral("sendSms"), sPendingSend))
        sPendingSend.clear();
}

bool Tframemob::HandleLoginError(const QString& cmd, const QString& reply) {
    if (ServiceToken(reply) != TServiceToken::LoginError || !ctx.LoginErrorAnswered(sRequestUser, sRequestToken))
        return false;
    // The session lapsed and the task waits for the next login; what the refused request wanted follows then.
    if (cmd == QStringLiteral("sendSms"))
        sPendingSend = sLastSend;
    else if (cmd == QStringLiteral("getSmsStatus"))
        bResumeStatus = true;
    Suspend();
    return true;
}

// ---- Polling ----------------------------------------------------------------------------

void Tframemob::trmgetTimer() {
    trmget.stop();
    pollWait.invalidate();
    if (bSuspended)
        return;
    if (IsTaskOver(iStartTick, TickCount())) {
        EndTask();
        return;
    }
    PollSms();
    trmget.setInterval(PollRetryMs);
    if (Tag == 0)
        trmget.start();
}

void Tframemob::EndTask() {
    const bool first = !bEnded;
    bEnded = true;
    ShowEnded();
    if (!first)
        return;
    emit Changed();
    if (!bSmsShown && ctx.SysInfo.AutoRelease && Tag == 0)
        emit AutoReleaseWanted();
}

void Tframemob::ShowEnded() {
    lblget->setText(QStringLiteral("任务已结束"));
    DisableLink(lblget);
    for (const QString& line : TaskEndLines())
        Memo1->appendPlainText(line);
    ShowCodeState();
}

void Tframemob::ShowCodeState() {
    if (!codeLabels.isEmpty())
        return;
    QString text;
    if (!ctx.SysInfo.AutoGetCode)
        text = QStringLiteral("没有打开自动提取验证码，可在“参数设置”中进行设置");
    else if (bSmsShown)
        text = QStringLiteral("短信中未找到验证码，请查看短信内容");
    else if (bEnded)
        text = QStringLiteral("任务已结束，未收到短信");
    else
        text = QStringLiteral("正在获取验证码，请稍后...");
    lbltip->setText(text);
}

void Tframemob::lblgetClick() {
    PollSms();
}

void Tframemob::PollSms() {
    ++iPollCount;
    lblget->setText(PollCaption(iPollCount));
    StartTaskRequest(QStringLiteral("getVcodeAndHoldMobilenum"), PollSmsParams(sPid, edtmob->text()));
}

void Tframemob::HandlePollReply(const QString& reply, const QString& proxyFault) {
    trmget.stop();
    trmget.setInterval(CodeTimeMs());
    pollWait.invalidate();
    const TPollReply r = ParsePollReply(reply, block, Tag != 0, ctx.SysInfo);
    if (r.bSms) {
        if (r.bReceived) {
            lblget->setText(QStringLiteral("已获取"));
            DisableLink(lblget);
        }
        if (!bSmsShown) {
            bSmsShown = true;
            Memo1->setPlainText(r.SmsText);
        } else {
            Memo1->appendPlainText(r.SmsText);
        }
        SLSms << r.SmsText;
        if (!r.Code.isEmpty()) {
            AddCodeLabel(r.Code);
        } else {
            ShowCodeState();
            emit SmsWithoutCode(edtmob->text(), gb->title(), r.SmsText);
        }
        emit SmsReceived();
        emit Changed();
    }
    const TPollCheck check = CheckPollReply(reply, iFailedPolls, !proxyFault.isEmpty());
    iFailedPolls = check.FailedInRow;
    // Shown in place of the poll count until the next poll; a task that has ended or got its SMS keeps its caption.
    if (const QString fault = PollStateCaption(check.State); !fault.isEmpty() && lblget->isEnabled())
        lblget->setText(fault);
    if (r.bRestartPoll && !bSuspended)
        StartWait(trmget, pollWait);
    // Only a change is passed on, so a fault that stays with this task alone is not told again on every poll; a
    // failed request alone changes nothing, as the service counts as unreachable only after several in a row.
    if (check.State != TPollState::NoReply && check.State != LastPollState) {
        LastPollState = check.State;
        emit PollChecked(check.State);
    }
}

void Tframemob::AddCodeLabel(const QString& code, bool announce) {
    if (!lbltip->isHidden())
        lbltip->hide();
    auto* label = new QLabel(code + QStringLiteral("  "), pnlcode);
    label->setObjectName(QStringLiteral("code%1").arg(codeLabels.size() + 1));
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(QStringLiteral("点击复制"));
    label->setStyleSheet(CodeLabelStyle);
    // Reached with Tab after the task's links, before the SMS text; Enter or Ctrl+C copies it.
    label->setFocusPolicy(Qt::StrongFocus);
    auto* codes = static_cast<QHBoxLayout*>(pnlcode->layout());
    // Before the stretch, after the labels already there: codes read left to right in arrival order.
    codes->insertWidget(codes->count() - 1, label);
    label->installEventFilter(this);
    QWidget* before = !codeLabels.isEmpty() ? codeLabels.last() : btnsend ? static_cast<QWidget*>(btnsend) : lblget;
    QWidget::setTabOrder(before, label);
    codeLabels << label;
    if (announce)
        emit CodeArrived(edtmob->text(), gb->title(), code);
}

// ---- Copying and the first-use guide ---------------------------------------------------

void Tframemob::edtmobClick() {
    if (bshowtip) {
        iGuideStep = 1;
        PluginCloseGuide(ctx);
        if (!Memo1->isHidden())
            PluginGuideInfo(ctx, Memo1, QStringLiteral("点击此处可复制“短信内容”"));
    }
    const QString number = edtmob->text();
    QGuiApplication::clipboard()->setText(number);
    edtmob->setStyleSheet(QStringLiteral("color: #ff0000;"));
    ShowTip(ctx.Plugin.get(), number + QStringLiteral(" 号码已复制"), true, 10);
}

void Tframemob::Memo1Click() {
    if (bshowtip) {
        iGuideStep = 2;
        PluginCloseGuide(ctx);
        if (!pnlcode->isHidden())
            PluginGuideInfo(ctx, pnlcode, QStringLiteral("点击此处可直接复制“验证码”"));
    }
    const QString text = Memo1->toPlainText();
    if (TrimBlanks(text).isEmpty()) {
        ShowTip(ctx.Plugin.get(), QStringLiteral("还没有短信内容，无法复制"), true, 1000);
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    ShowTip(ctx.Plugin.get(), QStringLiteral("短信内容已复制"), true, 10);
}

void Tframemob::pnlcodeClick() {
    if (bshowtip) {
        bshowtip = false;
        PluginCloseGuide(ctx);
    }
    // A click beside the codes copies the newest, the one the user most likely waits for.
    if (!codeLabels.isEmpty()) {
        CodeLabelClick(codeLabels.last());
        return;
    }
    ShowTip(ctx.Plugin.get(), QStringLiteral("暂无验证码可复制"), true, 10);
}

void Tframemob::CodeLabelClick(QLabel* label) {
    const QString code = TrimBlanks(label->text());
    QGuiApplication::clipboard()->setText(code);
    ShowCodeCopied(label);
    ShowTip(ctx.Plugin.get(), code + QStringLiteral(" 验证码已复制"), true, 10);
}

void Tframemob::ShowCodeCopied(QLabel* label) {
    label->setStyleSheet(CopiedStyle);
}

bool Tframemob::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (auto* label = qobject_cast<QLabel*>(watched); label && codeLabels.contains(label)) {
            if (IsActivationKey(key) || key->matches(QKeySequence::Copy)) {
                CodeLabelClick(label);
                return true;
            }
        } else if (IsActivationKey(key)) {
            if (watched == edtmob) {
                edtmobClick();
                return true;
            }
            if (watched == Memo1) {
                Memo1Click();
                return true;
            }
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (mouse->button() == Qt::LeftButton && widget && widget->rect().contains(mouse->position().toPoint())) {
            if (auto* label = qobject_cast<QLabel*>(watched); label && codeLabels.contains(label)) {
                // Taken here, so the click does not go on to the panel behind the label.
                event->accept();
                CodeLabelClick(label);
                return true;
            }
            if (watched == edtmob)
                edtmobClick();
            else if (watched == Memo1->viewport())
                Memo1Click();
            else if (watched == pnlcode)
                pnlcodeClick();
        }
    }
    return QFrame::eventFilter(watched, event);
}

// ---- Sending ----------------------------------------------------------------------------

void Tframemob::btnsendClick() {
    iStatusCount = 0;
    if (bSubmitted) {
        tmrsend.stop();
        tmrsend.start();
        PollSendStatus();
        return;
    }
    if (edtsms->text().isEmpty()) {
        ShowTip(ctx.Plugin.get(), QStringLiteral("还没输入短信内容！"), true, 1500);
        return;
    }
    btnsend->setText(QStringLiteral("发送中..."));
    bSubmitted = true;
    sSendRecv = cborecv->currentText();
    sSendText = edtsms->text();
    sPendingSend = SendSmsParams(sPid, edtmob->text(), sSendRecv, sSendText);
    sLastSend = sPendingSend;
    // With a poll in flight the SMS goes out as soon as that poll's reply is in, rather than never
    // while the button says it is being sent.
    if (StartTaskRequest(QStringLiteral("sendSms"), sPendingSend))
        sPendingSend.clear();
    tmrsend.start();
    emit Changed();
}

void Tframemob::tmrsendTimer() {
    tmrsend.stop();
    sendWait.invalidate();
    if (bSuspended)
        return;
    PollSendStatus();
    tmrsend.setInterval(PollRetryMs);
    tmrsend.start();
}

void Tframemob::PollSendStatus() {
    ++iStatusCount;
    btnsend->setText(SendStatusCaption(iStatusCount));
    StartTaskRequest(QStringLiteral("getSmsStatus"), PollSendStatusParams(sPid, edtmob->text()));
}

void Tframemob::HandleSendReply(const QString& reply) {
    const TSendReply r = ParseSendReply(reply);
    ShowTipText(ctx.Plugin.get(), r.Tip);
    if (r.bStopStatusTimer)
        tmrsend.stop();
}

void Tframemob::HandleStatusReply(const QString& reply) {
    tmrsend.setInterval(CodeTimeMs());
    const TStatusReply r = ParseStatusReply(reply);
    if (!r.Caption.isEmpty())
        btnsend->setText(r.Caption);
    if (r.bDisableSend && btnsend->isEnabled()) {
        btnsend->setEnabled(false);
        emit Changed();
    }
    switch (r.Timer) {
    case TTimerAction::Start:
        if (!bSuspended)
            StartWait(tmrsend, sendWait);
        break;
    case TTimerAction::Stop:
        tmrsend.stop();
        break;
    case TTimerAction::Keep:
        break;
    }
}

// ---- Release and blacklist --------------------------------------------------------------

void Tframemob::Label3Click() {
    emit RemovalWanted(QStringLiteral("ReleaseMobile"));
}

void Tframemob::Label5Click() {
    emit RemovalWanted(QStringLiteral("addIgnoreList"));
}
