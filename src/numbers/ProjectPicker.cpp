/*
 * Builds the project row and the information panel and keeps the combo in step with the last
 * project list received. A search sends "getfavpro" through the context; the reply comes back
 * through the dispatcher, refills SLCbo and the combo together and selects item 0. From then on
 * combo index i means SLCbo[i - 1], a rule ChosenProject and CheckSelected both rely on. Choosing
 * a project fills the panel and puts the registration address in linklbl's tooltip, from which
 * both link controls open it.
 */
#include "numbers/ProjectPicker.h"

#include "account/UserInfo.h"
#include "core/AppContext.h"
#include "core/DllImport.h"
#include "core/Global.h"
#include "gui/LinkLabel.h"
#include "gui/WheelGuard.h"
#include "numbers/TabWidgets.h"

#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor Navy(0, 0, 128);
const QColor LinkBlue(0, 0, 255);

// Two links of a chain, the usual sign for "opens a web page".
QPixmap LinkIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1E, 0x64, 0xB4), 2));
    p.setBrush(Qt::NoBrush);
    // With the origin at the centre, the turn by -45 degrees makes the chain rise to the right.
    // The links span -7.5 to 0.5 and -0.5 to 7.5, so they overlap by one unit in the middle.
    p.translate(8, 8);
    p.rotate(-45);
    p.drawRoundedRect(QRectF(-7.5, -2.5, 8, 5), 2.5, 2.5);
    p.drawRoundedRect(QRectF(-0.5, -2.5, 8, 5), 2.5, 2.5);
    return pixmap;
}

} // namespace

TProjectPicker::TProjectPicker(TAppContext& context, QWidget* top, QWidget* panelParent)
    : QObject(top), ctx(context) {
    setObjectName(QStringLiteral("projectPicker"));
    BuildRow(top);
    BuildInfoPanel(panelParent);
    // Registered after both build steps, because the handler writes to the controls they make.
    ctx.Dispatch().Register(QStringLiteral("getfavpro"), this, [this](const QString& r) { getfavpro(r); });
}

TProjectPicker::~TProjectPicker() = default;

void TProjectPicker::BuildRow(QWidget* top) {
    row = new QHBoxLayout();
    row->setSpacing(6);
    Label1 = MakeTabLabel(QStringLiteral("Label1"), TabText(u"项目："), top);
    cbopro = MakeTabList(QStringLiteral("cbopro"), 230, top);
    cbopro->setMaxVisibleItems(20);
    GuardWheel(cbopro);
    edtkey = new QLineEdit(top);
    edtkey->setObjectName(QStringLiteral("edtkey"));
    edtkey->setPlaceholderText(TabText(u"搜索项目关键词"));
    edtkey->setFixedWidth(130);
    btnsearch = new QPushButton(TabText(u"搜   索"), top);
    btnsearch->setObjectName(QStringLiteral("btnsearch"));
    imglink = new TLinkLabel(QString(), LinkBlue, top);
    imglink->setObjectName(QStringLiteral("imglink"));
    imglink->setPixmap(LinkIcon());
    imglink->setFixedSize(16, 16);
    // Both link controls stay hidden until a project is chosen, as their target comes from it.
    imglink->hide();
    linklbl = new TLinkLabel(TabText(u"打开注册页面"), LinkBlue, top);
    linklbl->setObjectName(QStringLiteral("linklbl"));
    linklbl->hide();
    lblzk = MakeTabLabel(QStringLiteral("lblzk"), TabText(u"您当前享有的折扣："), top);
    lblzk->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(Navy.name()));
    Label7 = new TLinkLabel(TabText(u"查看折扣说明"), Navy, top);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setStyleSheet(QStringLiteral("color: %1;").arg(Navy.name()));
    row->addWidget(Label1);
    row->addWidget(cbopro);
    row->addSpacing(4);
    row->addWidget(edtkey);
    row->addWidget(btnsearch);
    row->addSpacing(4);
    row->addWidget(imglink);
    row->addWidget(linklbl);
    row->addStretch(1);
    row->addWidget(lblzk);
    row->addSpacing(4);
    row->addWidget(Label7);

    connect(btnsearch, &QPushButton::clicked, this, [this] { btnsearchClick(); });
    // Enter goes through click(), so it does nothing while the button is disabled.
    connect(edtkey, &QLineEdit::returnPressed, this, [this] { btnsearch->click(); });
    // Only the user's choice shows a project; the program setting the selection does not.
    connect(cbopro, &QComboBox::activated, this, [this] { cboproChange(); });
    // The address is read at the moment of the click, so this one connection serves every later
    // choice.
    connect(linklbl, &TLinkLabel::clicked, this, [this] { OpenUrl(linklbl->toolTip()); });
    connect(imglink, &TLinkLabel::clicked, this, [this] { OpenUrl(linklbl->toolTip()); });
    connect(Label7, &TLinkLabel::clicked, this, [this] { ctx.GoMainUrl(QStringLiteral("/auth/level.aspx")); });
}

void TProjectPicker::BuildInfoPanel(QWidget* parent) {
    Panel1 = new QFrame(parent);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(185);
    auto* infoColumn = new QVBoxLayout(Panel1);
    infoColumn->setContentsMargins(4, 0, 4, 4);
    GroupBox1 = new QGroupBox(TabText(u"项目提示"), Panel1);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* infoBox = new QVBoxLayout(GroupBox1);
    infoBox->setContentsMargins(6, 4, 6, 6);
    lblinfo = new QLabel(GroupBox1);
    lblinfo->setObjectName(QStringLiteral("lblinfo"));
    // The panel's width is fixed, so a long project description has to wrap.
    lblinfo->setWordWrap(true);
    lblinfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblinfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    infoBox->addWidget(lblinfo, 1);
    infoColumn->addWidget(GroupBox1);
}

void TProjectPicker::ShowDiscount(const QString& discount) {
    lblzk->setText(DiscountCaption(discount));
}

void TProjectPicker::GetFavProlist(quint8 itype, const QString& keystr) {
    ctx.ExecCMD(QStringLiteral("getfavpro"), GetFavProParams({itype, keystr}), 0);
}

void TProjectPicker::ClearProjects() {
    // Emptied together with the combo: items left behind would point at projects that are gone.
    SLCbo.clear();
    cbopro->clear();
}

void TProjectPicker::getfavpro(const QString& sRtn) {
    ClearProjects();
    const TFavProReply reply = ParseFavPro(sRtn, edtkey->text());
    SLCbo = reply.Projects;
    // The list starts again with no project chosen, so nothing describes one.
    lblinfo->clear();
    // cboproChange would hide these too, but it runs on activated, which setCurrentIndex below
    // does not emit.
    linklbl->hide();
    imglink->hide();
    cbopro->addItems(reply.Items);
    // AskText is set only when the reply gave no projects, so the question comes up over a list
    // that holds just the no-records line.
    if (!reply.AskText.isEmpty() && ShowMsg(reply.AskText, QString::fromUtf16(MsgCaption), MsgQuestion) == MsgAnswerOk)
        ctx.GoMainUrl(AddProjectPage());
    cbopro->setCurrentIndex(0);
}

void TProjectPicker::btnsearchClick() {
    const TFavProQuery query = SearchQuery(edtkey->text());
    GetFavProlist(query.itype, query.keystr);
}

const TFavPro* TProjectPicker::ChosenProject() const {
    // Item 0 is no project, so combo index 3 is SLCbo[2]. An empty combo reports -1, which gives
    // -2 here and ends as nullptr.
    const int i = cbopro->currentIndex() - 1;
    if (i < 0 || i >= SLCbo.size())
        return nullptr;
    // Points into SLCbo itself and is valid only until the next reply or ClearProjects changes the
    // list; copy the project to keep it longer.
    return &SLCbo[i];
}

bool TProjectPicker::CheckSelected() const {
    // Follows the index rule of ChosenProject, with the two failures kept apart so each gets its
    // own tip. After true, ChosenProject is not null as long as the list and the selection stay as
    // they are.
    const int i = cbopro->currentIndex() - 1;
    if (i < 0) {
        ShowTip(ctx.Plugin.get(), TabText(u"还没有选择项目，请选择项目后再继续操作！"), true, 1000);
        return false;
    }
    if (i >= SLCbo.size()) {
        ShowTip(ctx.Plugin.get(), TabText(u"项目不存在，请重新选择！"), true, 1000);
        return false;
    }
    return true;
}

void TProjectPicker::cboproChange() {
    const TFavPro* project = ChosenProject();
    // Going back to the summary line has to remove what an earlier choice left on screen.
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
