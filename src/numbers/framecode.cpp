#include "numbers/framecode.h"

#include "account/UserInfo.h"
#include "core/AppContext.h"
#include "core/AppPaths.h"
#include "core/DllImport.h"
#include "core/Global.h"
#include "gui/LinkLabel.h"
#include "gui/UpDown.h"
#include "gui/WheelGuard.h"
#include "numbers/AreaCity.h"
#include "numbers/CodeTabPlugin.h"
#include "numbers/NumberReplies.h"
#include "numbers/TaskStore.h"
#include "numbers/frmOne.h"
#include "numbers/frmmobtask.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

const QColor Navy(0, 0, 128);
const QColor Maroon(128, 0, 0);
const QColor LinkBlue(0, 0, 255);
// Pixels the task area moves for one wheel step.
constexpr int WheelLinePx = 20;

QString Tr(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Two links of a chain, the usual sign for "opens a web page".
QPixmap LinkIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1E, 0x64, 0xB4), 2));
    p.setBrush(Qt::NoBrush);
    p.translate(8, 8);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-7.5, -2.5, 8, 5), 2.5, 2.5);
    p.drawRoundedRect(QRectF(-0.5, -2.5, 8, 5), 2.5, 2.5);
    return pixmap;
}

QLabel* MakeLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QComboBox* MakeList(const QString& name, int width, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(false);
    combo->setFixedWidth(width);
    return combo;
}

QPushButton* MakeButton(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumWidth(qMax(80, button->sizeHint().width()));
    return button;
}

void Tip(const Tfrmcode* code, const QString& text, int ms = 1000) {
    ShowTip(code->Context().Plugin.get(), text, true, ms);
}

// The characters the count edit takes: digits, backspace and the paste key; keys that type nothing and the keys
// the window itself handles (tab, enter, escape, delete) pass as well.
bool CountKeyAllowed(const QKeyEvent* key) {
    const QString text = key->text();
    if (text.isEmpty())
        return true;
    const char16_t c = text.at(0).unicode();
    return (c >= u'0' && c <= u'9') || c == 8 || c == 22 || c == 9 || c == 13 || c == 27 || c == 127;
}

} // namespace

Tfrmcode::Tfrmcode(TAppContext& context, QWidget* parent) : QFrame(parent), ctx(context) {
    setObjectName(QStringLiteral("frmcode"));
    iMaxID = 0;
    itip1 = 0;
    objpc = std::make_unique<TProCity>();
    BuildLayout();
    FillProvinces();
    ctx.Dispatch().Register(QStringLiteral("getfavpro"), this, [this](const QString& r) { getfavpro(r); });
    ctx.Dispatch().Register(QStringLiteral("getinfo"), this, [this](const QString& r) { getMobilenum(r); });
    // An error token is a failed release or blacklisting as well.
    for (const QString& action : {QStringLiteral("ReleaseMobile"), QStringLiteral("addIgnoreList")})
        ctx.Dispatch().RegisterErrorToken(action, this, [this, action] { RemovalAnswered(action, false); });
    trmsave.setSingleShot(true);
    trmsave.setInterval(0);
    connect(&trmsave, &QTimer::timeout, this, [this] {
        if (!bBatch)
            SaveTasks();
    });
    trmaccount.setSingleShot(true);
    connect(&trmaccount, &QTimer::timeout, this, [this] { RefreshAccount(); });
    for (const QString& cmd : {QStringLiteral("ReleaseMobile"), QStringLiteral("addIgnoreList")})
        ctx.Dispatch().Register(cmd, this, [this, cmd](const QString& r) { HandleReleaseReply(cmd, r); });
}

Tfrmcode::~Tfrmcode() {
    // The last changes are written; the program is ending, so a failure is not told in a box that would hold it up.
    bNotKeptTold = true;
    if (trmsave.isActive())
        SaveTasks();
    ClearProjects();
    // The task frames go with the frame; their requests are abandoned with them.
}

void Tfrmcode::BuildLayout() {
    resize(858, 475);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    t = new QFrame(this);
    t->setObjectName(QStringLiteral("t"));
    t->setFixedHeight(92);
    auto* rows = new QVBoxLayout(t);
    rows->setContentsMargins(8, 5, 8, 5);
    rows->setSpacing(4);
    outer->addWidget(t);

    // Row 1: the project and its search, the registration link, the discount.
    auto* row1 = new QHBoxLayout();
    row1->setSpacing(6);
    Label1 = MakeLabel(QStringLiteral("Label1"), Tr(u"项目："), t);
    cbopro = MakeList(QStringLiteral("cbopro"), 230, t);
    cbopro->setMaxVisibleItems(20);
    edtkey = new QLineEdit(t);
    edtkey->setObjectName(QStringLiteral("edtkey"));
    edtkey->setPlaceholderText(Tr(u"搜索项目关键词"));
    edtkey->setFixedWidth(130);
    btnsearch = new QPushButton(Tr(u"搜   索"), t);
    btnsearch->setObjectName(QStringLiteral("btnsearch"));
    imglink = new TLinkLabel(QString(), LinkBlue, t);
    imglink->setObjectName(QStringLiteral("imglink"));
    imglink->setPixmap(LinkIcon());
    imglink->setFixedSize(16, 16);
    imglink->hide();
    linklbl = new TLinkLabel(Tr(u"打开注册页面"), LinkBlue, t);
    linklbl->setObjectName(QStringLiteral("linklbl"));
    linklbl->hide();
    lblzk = MakeLabel(QStringLiteral("lblzk"), Tr(u"您当前享有的折扣："), t);
    lblzk->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(Navy.name()));
    Label7 = new TLinkLabel(Tr(u"查看折扣说明"), Navy, t);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setStyleSheet(QStringLiteral("color: %1;").arg(Navy.name()));
    row1->addWidget(Label1);
    row1->addWidget(cbopro);
    row1->addSpacing(4);
    row1->addWidget(edtkey);
    row1->addWidget(btnsearch);
    row1->addSpacing(4);
    row1->addWidget(imglink);
    row1->addWidget(linklbl);
    row1->addStretch(1);
    row1->addWidget(lblzk);
    row1->addSpacing(4);
    row1->addWidget(Label7);
    rows->addLayout(row1);

    // Row 2: lock mode and the region.
    auto* row2 = new QHBoxLayout();
    row2->setSpacing(6);
    chklock = new QCheckBox(Tr(u"同一项目同一号码接收多条短信"), t);
    chklock->setObjectName(QStringLiteral("chklock"));
    chklock->setStyleSheet(QStringLiteral("QCheckBox { color: %1; font-weight: bold; }").arg(Maroon.name()));
    Label4 = MakeLabel(QStringLiteral("Label4"), Tr(u"省份："), t);
    cbpro = MakeList(QStringLiteral("cbpro"), 106, t);
    cbpro->setMaxVisibleItems(20);
    Label5 = MakeLabel(QStringLiteral("Label5"), Tr(u"城市："), t);
    cbcity = MakeList(QStringLiteral("cbcity"), 106, t);
    cbcity->setMaxVisibleItems(20);
    Label6 = MakeLabel(QStringLiteral("Label6"), Tr(u"方式："), t);
    cbways = MakeList(QStringLiteral("cbways"), 138, t);
    cbways->addItems({Tr(u"选定的地区"), Tr(u"排除选定的地区")});
    cbways->setCurrentIndex(0);
    row2->addWidget(chklock);
    row2->addSpacing(12);
    row2->addWidget(Label4);
    row2->addWidget(cbpro);
    row2->addSpacing(8);
    row2->addWidget(Label5);
    row2->addWidget(cbcity);
    row2->addSpacing(8);
    row2->addWidget(Label6);
    row2->addWidget(cbways);
    row2->addStretch(1);
    rows->addLayout(row2);

    // Row 3: how many, which carrier, and the actions on numbers.
    auto* row3 = new QHBoxLayout();
    row3->setSpacing(6);
    Label2 = MakeLabel(QStringLiteral("Label2"), Tr(u"获取数量："), t);
    edtnum = new QLineEdit(t);
    edtnum->setObjectName(QStringLiteral("edtnum"));
    edtnum->setPlaceholderText(Tr(u"数量"));
    edtnum->setMaxLength(2);
    edtnum->setFixedWidth(edtnum->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);
    edtnum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    upnum = new TUpDown(t);
    upnum->setObjectName(QStringLiteral("upnum"));
    upnum->setFixedHeight(edtnum->sizeHint().height());
    upnum->SetMin(1);
    upnum->SetMax(10);
    upnum->SetAssociate(edtnum);
    upnum->SetPosition(1);
    auto* count = new QHBoxLayout();
    count->setSpacing(0);
    count->addWidget(edtnum);
    count->addWidget(upnum);
    Label3 = MakeLabel(QStringLiteral("Label3"), Tr(u"运营商："), t);
    cbocr = MakeList(QStringLiteral("cbocr"), 106, t);
    cbocr->addItems({Tr(u"不限"), Tr(u"电信"), Tr(u"移动"), Tr(u"联通"), Tr(u"170虚拟运营商")});
    cbocr->setCurrentIndex(0);
    btnget = MakeButton(QStringLiteral("btnget"), Tr(u"获取号码"), t);
    btnfree = MakeButton(QStringLiteral("btnfree"), Tr(u"释放所有"), t);
    btngetone = MakeButton(QStringLiteral("btngetone"), Tr(u"指定号码"), t);
    Button1 = MakeButton(QStringLiteral("Button1"), Tr(u"复制所有号码"), t);
    row3->addWidget(Label2);
    row3->addLayout(count);
    row3->addSpacing(12);
    row3->addWidget(Label3);
    row3->addWidget(cbocr);
    row3->addSpacing(16);
    row3->addWidget(btnget);
    row3->addWidget(btnfree);
    row3->addWidget(btngetone);
    row3->addWidget(Button1);
    row3->addStretch(1);
    lblstate = MakeLabel(QStringLiteral("lblstate"), QString(), t);
    lblstate->setStyleSheet(QStringLiteral("color: #ff0000; font-weight: bold;"));
    lblstate->hide();
    row3->addWidget(lblstate);
    rows->addLayout(row3);
    for (QComboBox* combo : {cbopro, cbpro, cbcity, cbways, cbocr})
        GuardWheel(combo);

    // The task area and, on the right, the chosen project's description.
    pnltask = new QFrame(this);
    pnltask->setObjectName(QStringLiteral("pnltask"));
    auto* taskRow = new QHBoxLayout(pnltask);
    taskRow->setContentsMargins(0, 0, 0, 0);
    taskRow->setSpacing(0);
    outer->addWidget(pnltask, 1);

    sbbox = new QScrollArea(pnltask);
    sbbox->setObjectName(QStringLiteral("sbbox"));
    sbbox->setFrameShape(QFrame::NoFrame);
    sbbox->setWidgetResizable(true);
    sbbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbbox->verticalScrollBar()->setSingleStep(WheelLinePx);
    QPalette white = sbbox->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    sbbox->setPalette(white);
    sbbox->setAutoFillBackground(true);
    tasksArea = new QWidget();
    tasksArea->setObjectName(QStringLiteral("tasksArea"));
    tasksArea->setPalette(white);
    tasksArea->setAutoFillBackground(true);
    tasksLayout = new QVBoxLayout(tasksArea);
    tasksLayout->setContentsMargins(2, 2, 2, 2);
    tasksLayout->setSpacing(2);
    tasksLayout->addStretch(1);
    sbbox->setWidget(tasksArea);
    taskRow->addWidget(sbbox, 1);

    Panel1 = new QFrame(pnltask);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(185);
    auto* infoColumn = new QVBoxLayout(Panel1);
    infoColumn->setContentsMargins(4, 0, 4, 4);
    GroupBox1 = new QGroupBox(Tr(u"项目提示"), Panel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* infoBox = new QVBoxLayout(GroupBox1);
    infoBox->setContentsMargins(6, 4, 6, 6);
    lblinfo = new QLabel(GroupBox1);
    lblinfo->setObjectName(QStringLiteral("lblinfo"));
    lblinfo->setWordWrap(true);
    lblinfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblinfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    infoBox->addWidget(lblinfo, 1);
    infoColumn->addWidget(GroupBox1);
    taskRow->addWidget(Panel1);

    connect(btnsearch, &QPushButton::clicked, this, [this] { btnsearchClick(); });
    connect(edtkey, &QLineEdit::returnPressed, this, [this] { btnsearch->click(); });
    // Only the user's choice shows a project; the program setting the selection does not.
    connect(cbopro, &QComboBox::activated, this, [this] { cboproChange(); });
    connect(linklbl, &TLinkLabel::clicked, this, [this] { linklblClick(); });
    connect(imglink, &TLinkLabel::clicked, this, [this] { linklblClick(); });
    connect(Label7, &TLinkLabel::clicked, this, [this] { Label7Click(); });
    connect(cbpro, &QComboBox::currentIndexChanged, this, [this] { cbproChange(); });
    connect(btnget, &QPushButton::clicked, this, [this] { btngetClick(); });
    connect(btngetone, &QPushButton::clicked, this, [this] { btngetoneClick(); });
    connect(btnfree, &QPushButton::clicked, this, [this] { btnfreeClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    edtnum->installEventFilter(this);
}

bool Tfrmcode::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtnum) {
        if (event->type() == QEvent::KeyPress && !CountKeyAllowed(static_cast<QKeyEvent*>(event)))
            return true;
        if (event->type() == QEvent::FocusOut)
            edtnumExit();
    }
    return QFrame::eventFilter(watched, event);
}

void Tfrmcode::wheelEvent(QWheelEvent* event) {
    sbbox->verticalScrollBar()->triggerAction(event->angleDelta().y() < 0 ? QAbstractSlider::SliderSingleStepAdd
                                                                          : QAbstractSlider::SliderSingleStepSub);
    // Left unhandled, as the window around may want the wheel too.
    event->ignore();
}

// ---- Account figures --------------------------------------------------------------------

void Tfrmcode::ShowAccount(const TUserInfo& user, bool withDiscount) {
    upnum->SetMax(user.MaxMobNum <= 10 ? user.MaxMobNum : 10);
    if (withDiscount)
        lblzk->setText(DiscountCaption(user.DisCount));
    if (!ctx.FavProLoaded)
        GetFavProlist(0, QString());
}

// ---- Projects ---------------------------------------------------------------------------

void Tfrmcode::GetFavProlist(quint8 itype, const QString& keystr) {
    ctx.ExecCMD(QStringLiteral("getfavpro"), GetFavProParams({itype, keystr}), 0);
}

void Tfrmcode::ClearProjects() {
    SLCbo.clear();
    if (cbopro)
        cbopro->clear();
}

void Tfrmcode::getfavpro(const QString& sRtn) {
    ClearProjects();
    const TFavProReply reply = ParseFavPro(sRtn, edtkey->text());
    SLCbo = reply.Projects;
    linklbl->hide();
    imglink->hide();
    cbopro->addItems(reply.Items);
    if (!reply.AskText.isEmpty() && ShowMsg(reply.AskText, QString::fromUtf16(MsgCaption), MsgQuestion) == MsgAnswerOk)
        ctx.GoMainUrl(AddProjectPage());
    cbopro->setCurrentIndex(0);
}

void Tfrmcode::btnsearchClick() {
    const TFavProQuery query = SearchQuery(edtkey->text());
    GetFavProlist(query.itype, query.keystr);
}

const TFavPro* Tfrmcode::ChosenProject() const {
    const int i = cbopro->currentIndex() - 1;
    if (i < 0 || i >= SLCbo.size())
        return nullptr;
    return &SLCbo[i];
}

void Tfrmcode::cboproChange() {
    const TFavPro* project = ChosenProject();
    if (!project) {
        lblinfo->clear();
        linklbl->hide();
        imglink->hide();
        return;
    }
    lblinfo->setText(ProjectInfoText(*project));
    linklbl->show();
    imglink->show();
    linklbl->setToolTip(project->PUrl());
}

void Tfrmcode::linklblClick() {
    OpenUrl(linklbl->toolTip());
}

void Tfrmcode::Label7Click() {
    ctx.GoMainUrl(QStringLiteral("/auth/level.aspx"));
}

void Tfrmcode::ShowWeb() {
    PluginShowWebUrl(ctx, sbbox, ctx.ApiBaseUrl + QStringLiteral("info/info.html"));
}

void Tfrmcode::SetFirst(bool b) {
    if (b)
        itip1 = 1;
}

// ---- Region filters ---------------------------------------------------------------------

void Tfrmcode::FillProvinces() {
    cbpro->clear();
    cbpro->addItem(Tr(u"不限"));
    for (const auto& entry : objpc->SLPro)
        cbpro->addItem(entry.Object->ProName, entry.Object->PID);
    cbpro->setCurrentIndex(0);
    // Selecting item 0 of a combo that was already on it raises no change; the city list is filled regardless.
    cbproChange();
}

void Tfrmcode::cbproChange() {
    cbcity->clear();
    cbcity->addItem(Tr(u"不限"));
    cbcity->setCurrentIndex(0);
    const int index = cbpro->currentIndex();
    if (index < 1)
        return;
    const TProInfo* province = objpc->SLPro.Object(index - 1);
    if (!province)
        return;
    for (const auto& entry : province->CityList)
        cbcity->addItem(entry.Object->CityName, entry.Object->CID);
}

int Tfrmcode::SelectedProvinceId() const {
    if (cbpro->currentIndex() < 1)
        return 0;
    bool ok = false;
    const int id = cbpro->currentData().toString().toInt(&ok, 10);
    return ok ? id : 0;
}

int Tfrmcode::SelectedCityId() const {
    if (cbcity->currentIndex() < 1)
        return 0;
    bool ok = false;
    const int id = cbcity->currentData().toString().toInt(&ok, 10);
    return ok ? id : 0;
}

// ---- Numbers and tasks ------------------------------------------------------------------

void Tfrmcode::btngetClick() {
    RequestNumbers(QString());
}

void Tfrmcode::btngetoneClick() {
    if (!CheckProjectSelected(this))
        return;
    TFrmGetOne* dialog = FrmGetOne;
    if (!dialog)
        return;
    dialog->Plugin = ctx.Plugin.get();
    dialog->NumberUnique = [tab = QPointer<Tfrmcode>(this)](const QString& number) {
        return CheckTaskUnique(tab, number);
    };
    disconnect(getOneDone);
    getOneDone = connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        disconnect(getOneDone);
        if (result == QDialog::Accepted)
            RequestNumbers(dialog->EdtNum->text());
    });
    dialog->open();
}

void Tfrmcode::RequestNumbers(const QString& mobile) {
    const bool lock = chklock->isChecked();
    CurPro.Clear();
    if (!CheckProjectSelected(this))
        return;
    CurPro.Copy(*ChosenProject());
    TGetInfoRequest request;
    request.PID = CurPro.PID;
    request.bLock = lock;
    request.CountText = edtnum->text();
    request.Mobile = mobile;
    request.cr = cbocr->currentIndex();
    request.pr = SelectedProvinceId();
    request.cy = SelectedCityId();
    request.way = cbways->currentIndex();
    ctx.ExecCMD(QStringLiteral("getinfo"), GetInfoParams(request), 0);
}

void Tfrmcode::getMobilenum(const QString& sRtn) {
    const TGetInfoReply reply = ParseGetInfo(sRtn);
    if (reply.Outcome != TGetInfoOutcome::Numbers) {
        Tip(this, reply.Tip.Text, reply.Tip.Ms);
        return;
    }
    const bool lock = chklock->isChecked();
    // One write of the task file for the whole reply. Nothing runs the event loop while the frames are added, so
    // they are laid out and painted once, together: every frame put on top moves all the others down, and painting
    // the task area again for each one was most of what a frame cost.
    bBatch = true;
    for (qsizetype i = 0; i < reply.Numbers.size(); ++i) {
        if (itip1 == 1 && i == reply.Numbers.size() - 1) {
            itip1 = 0;
            AddTask(reply.Numbers[i], lock, true);
            ctx.SetFirstTip();
        } else {
            AddTask(reply.Numbers[i], lock, false);
        }
    }
    bBatch = false;
    if (!reply.Numbers.isEmpty())
        SaveTasks();
    if (reply.bRefreshAccount)
        ctx.GetUserInfo();
}

Tframemob* Tfrmcode::CreateTask(const QString& number, qint32 pid, const QString& pname, int protype,
                                const QString& recv, bool lock, qint64 order) {
    PluginHideWebUrl(ctx, false);
    ++iMaxID;
    auto* task = new Tframemob(ctx, tasksArea);
    task->iOrder = order;
    qsizetype at = 0;
    const QList<Tframemob*> list = Tasks();
    while (at < list.size() && list[at]->iOrder < order)
        ++at;
    task->HideSend(static_cast<quint8>(protype));
    if (protype > 0)
        task->SetRecvMob(recv);
    tasks.insert(at, task);
    // Newest first on screen.
    tasksLayout->insertWidget(static_cast<int>(tasks.size() - 1 - at), task);
    task->edtmob->setText(number);
    task->sPid = QString::number(pid);
    task->gb->setTitle(pname);
    task->block = lock;
    task->setObjectName(QStringLiteral("task%1").arg(iMaxID));
    connect(task, &Tframemob::DelFrameRequested, this, [this](const QString& fname) { DelFrame(fname); });
    connect(task, &Tframemob::PollChecked, this, [this](TPollState state) { TaskPollChecked(state); });
    connect(task, &Tframemob::RemovalSent, this, [this, task](const QString& action) {
        pendingRemovals << TPendingRemoval{action, {{task->iOrder, task->Snapshot()}}};
    });
    connect(task, &Tframemob::Changed, this, [this] { ScheduleSave(); });
    connect(task, &Tframemob::SmsReceived, this, [this] { TaskSmsReceived(); });
    task->show();
    // Rented and restored tasks alike are announced, so their codes are noticed.
    emit TaskAdded(task);
    return task;
}

void Tfrmcode::AddTask(const QString& number, bool lock, bool guide) {
    Tframemob* task = CreateTask(number, CurPro.PID, CurPro.PName, CurPro.Protype, CurPro.RecvMob, lock, iNextOrder++);
    ScheduleSave();
    if (guide) {
        itip1 = 0;
        task->bshowtip = true;
        // The balloon is placed from the edit's position, so the new frame is laid out first.
        tasksLayout->activate();
        PluginGuideInfo(ctx, task->edtmob, Tr(u"点击此处即可复制“号码”"));
    }
}

QList<Tframemob*> Tfrmcode::Tasks() const {
    QList<Tframemob*> list;
    for (const QPointer<Tframemob>& task : tasks)
        if (task)
            list << task.data();
    return list;
}

void Tfrmcode::ShowTask(QWidget* task) {
    if (!task || !isAncestorOf(task))
        return;
    // A hidden window's layouts are settled only when asked, so the task's place is known.
    if (QLayout* layout = sbbox->widget()->layout())
        layout->activate();
    sbbox->ensureWidgetVisible(task);
}

void Tfrmcode::HandleReleaseReply(const QString& cmd, const QString& sRtn) {
    TReplyTip tip;
    bool refresh = false;
    bool ok = false;
    if (cmd == QStringLiteral("ReleaseMobile")) {
        const TReleaseReply reply = ParseReleaseMobile(sRtn);
        tip = reply.Tip;
        refresh = reply.bRefreshAccount;
        ok = reply.bOk;
    } else {
        const TIgnoreReply reply = ParseIgnoreReply(sRtn);
        tip = reply.Tip;
        refresh = reply.bRefreshAccount;
        ok = reply.Count >= 0;
    }
    ShowTip(ctx.Plugin.get(), tip.Text, true, tip.Ms);
    // A failed release or blacklisting brings its tasks back.
    RemovalAnswered(cmd, ok);
    if (refresh)
        ctx.GetUserInfo();
}

void Tfrmcode::RemoveTask(Tframemob* task) {
    ScheduleSave();
    task->Detach();
    tasks.removeAll(task);
    tasksLayout->removeWidget(task);
    task->hide();
    // Removal is often asked for from a click handler of the task itself, which must return into a live frame.
    task->deleteLater();
}

void Tfrmcode::DelFrame(const QString& fname) {
    const QList<Tframemob*> list = Tasks();
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list[i]->objectName() == fname) {
            RemoveTask(list[i]);
            break;
        }
    }
    if (Tasks().isEmpty())
        PluginHideWebUrl(ctx, true);
}

void Tfrmcode::FreeAllTasks() {
    const QList<Tframemob*> list = Tasks();
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        RemoveTask(list[i]);
}

void Tfrmcode::FreeNum(const QString& selmob) {
    ctx.ExecCMD(QStringLiteral("ReleaseMobile"), ReleaseMobileParams(selmob), 0);
}

void Tfrmcode::btnfreeClick() {
    if (ShowMsg(Tr(u"释放号码会同时停止任务，是否释放所有号码？"), QString::fromUtf16(MsgCaption), MsgQuestion) !=
        MsgAnswerOk)
        return;
    TPendingRemoval removal{QStringLiteral("ReleaseMobile"), {}};
    for (const Tframemob* task : Tasks())
        removal.tasks << qMakePair(task->iOrder, task->Snapshot());
    pendingRemovals << removal;
    FreeAllTasks();
    if (Tasks().isEmpty())
        PluginHideWebUrl(ctx, true);
    FreeNum(QString());
}

void Tfrmcode::Button1Click() {
    QString text;
    const QList<Tframemob*> list = Tasks();
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        AppendWithSeparator(text, list[i]->edtmob->text(), QStringLiteral("\r\n"));
    if (text.isEmpty()) {
        Tip(this, Tr(u"还没有获取号码！"));
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    Tip(this, Tr(u"号码已复制！"));
}

void Tfrmcode::edtnumExit() {
    const QString text = CountTextOnExit(edtnum->text(), upnum->Max());
    if (text != edtnum->text())
        edtnum->setText(text);
}

void Tfrmcode::TaskPollChecked(TPollState state) {
    if (state == PollFault)
        return;
    // Recorded before the tip, which may wait for a click while other tasks' replies come in.
    PollFault = state;
    const QString text = PollStateText(state);
    lblstate->setText(text);
    lblstate->setVisible(!text.isEmpty());
    if (!text.isEmpty())
        Tip(this, text, 2000);
}

// ---- Checks of the get-one dialog ------------------------------------------------------

bool CheckProjectSelected(const Tfrmcode* code) {
    if (!code)
        return true;
    const int i = code->cbopro->currentIndex() - 1;
    if (i < 0) {
        Tip(code, Tr(u"还没有选择项目，请选择项目后再继续操作！"));
        return false;
    }
    if (i >= code->SLCbo.size()) {
        Tip(code, Tr(u"项目不存在，请重新选择！"));
        return false;
    }
    return true;
}

bool CheckTaskUnique(const Tfrmcode* code, const QString& number) {
    if (!code)
        return true;
    const TFavPro* project = code->ChosenProject();
    if (!project)
        return true;
    const QList<Tframemob*> list = code->Tasks();
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        bool ok = false;
        const int pid = list[i]->sPid.toInt(&ok, 10);
        if (ok && pid == project->PID && list[i]->edtmob->text() == number) {
            Tip(code, Tr(u"已存在相同项目号码,请更换号码或项目！"));
            return false;
        }
    }
    return true;
}

// ---- Tasks kept across restarts ---------------------------------------------------------

QList<TStoredTask> Tfrmcode::TaskSnapshots() const {
    QList<QPair<qint64, TStoredTask>> list;
    for (const Tframemob* task : Tasks())
        if (!task->Finished())
            list << qMakePair(task->iOrder, task->Snapshot());
    // Until the service has answered, a release or blacklisting may still fail and bring the task back.
    for (const TPendingRemoval& removal : pendingRemovals)
        list << removal.tasks;
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<TStoredTask> stored;
    for (const auto& entry : list)
        stored << entry.second;
    return stored;
}

void Tfrmcode::ScheduleSave() {
    if (bSession && !trmsave.isActive())
        trmsave.start();
}

void Tfrmcode::SaveTasks() {
    trmsave.stop();
    if (!bSession)
        return;
    if (!objstore || !objstore->Save(TaskSnapshots()))
        WarnNotKept();
}

void Tfrmcode::WarnNotKept() {
    if (bNotKeptTold)
        return;
    bNotKeptTold = true;
    ShowMsg(Tr(u"号码任务无法保存到数据文件夹（文件夹不可写、磁盘已满，或同一帐号的另一个程序正在使用），"
               u"程序重启后这些任务将不会恢复。"),
            QString::fromUtf16(MsgCaption), MsgWarning);
}

void Tfrmcode::DropTasks() {
    for (Tframemob* task : Tasks()) {
        task->Detach();
        tasksLayout->removeWidget(task);
        task->hide();
        task->deleteLater();
    }
    tasks.clear();
    pendingRemovals.clear();
    PluginHideWebUrl(ctx, true);
}

void Tfrmcode::SessionStarted(const QString& user, const QString& server) {
    if (bSession && user == sessionUser && server == sessionServer)
        return;
    if (bSession) {
        // The previous user's tasks are in their file already; they wait there for that user's next login.
        if (trmsave.isActive())
            SaveTasks();
        DropTasks();
    }
    objstore.reset();
    trmsave.stop();
    bSession = true;
    sessionUser = user;
    sessionServer = server;
    objstore = std::make_unique<TTaskStore>(sTaskDir.isEmpty() ? DataDir() : sTaskDir, user, server);
    const TTaskStoreOpen open = objstore->Open();
    if (!open.SetAsidePath.isEmpty()) {
        const QString text =
            open.SetAsideStatus == TTaskFileStatus::Newer
                ? Tr(u"号码任务记录由更新版本的程序写入，本程序无法读取，已另存为 %1。本次登录不恢复号码任务。")
                : Tr(u"号码任务记录已损坏或不属于本帐号，已另存为 %1。本次登录不恢复号码任务。");
        ShowMsg(text.arg(QDir::toNativeSeparators(open.SetAsidePath)), QString::fromUtf16(MsgCaption), MsgWarning);
    }
    for (const TStoredTask& stored : open.Tasks)
        RestoreTask(stored, iNextOrder++);
}

void Tfrmcode::RestoreTask(const TStoredTask& stored, qint64 order) {
    Tframemob* task =
        CreateTask(stored.Mobile, stored.Pid, stored.PName, stored.Protype, stored.RecvMob, stored.Lock, order);
    task->Restore(stored);
}

void Tfrmcode::RemovalAnswered(const QString& action, bool ok) {
    for (qsizetype i = 0; i < pendingRemovals.size(); ++i) {
        if (pendingRemovals[i].action != action)
            continue;
        const TPendingRemoval removal = pendingRemovals.takeAt(i);
        // Back in their places among the others.
        if (!ok)
            for (const auto& [order, stored] : removal.tasks)
                RestoreTask(stored, order);
        ScheduleSave();
        return;
    }
}

int Tfrmcode::WaitingCount() const {
    int n = 0;
    for (const Tframemob* task : Tasks())
        if (task->Waiting())
            ++n;
    return n;
}

QString Tfrmcode::ExitNote() const {
    const int n = WaitingCount();
    if (n == 0)
        return {};
    if (objstore && objstore->Owned())
        return Tr(u"还有%1个号码正在等待短信，下次登录后这些任务会自动恢复。").arg(n);
    return Tr(u"还有%1个号码正在等待短信，这些任务无法保存，退出后将不会恢复。").arg(n);
}

void Tfrmcode::TaskSmsReceived() {
    // The service charges on delivery; a burst of SMS brings one refresh now and at most one more afterwards.
    const qint64 now = TickCount();
    if (!bAccountRefreshed || now - iLastAccountTick >= AccountRefreshMs) {
        RefreshAccount();
        return;
    }
    if (!trmaccount.isActive())
        trmaccount.start(static_cast<int>(AccountRefreshMs - (now - iLastAccountTick)));
}

void Tfrmcode::RefreshAccount() {
    trmaccount.stop();
    bAccountRefreshed = true;
    iLastAccountTick = TickCount();
    ctx.ExecCMD(QStringLiteral("getUserInfos"), QString(), 0);
}
