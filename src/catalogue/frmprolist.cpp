/*
 * Shows the project catalogue page by page, with search and filters, and changes the favourites
 * among the ticked rows. Requests go out through ctx, and the list changes only when the
 * dispatcher hands the reply to the handler registered for that action. iCurPage, iprotype,
 * SearchKey and favtype describe the page last asked for, while shown describes the one on screen,
 * to which a failed request returns. The favourites are asked for before the first page because
 * rows are marked from FavList as they are parsed.
 */
#include "catalogue/frmprolist.h"

#include "catalogue/CatalogueReplies.h"
#include "core/AppContext.h"
#include "core/DllImport.h"
#include "core/Global.h"
#include "gui/LinkLabel.h"
#include "gui/WheelGuard.h"
#include "numbers/ProjectList.h"
#include "platform/SplitText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int RowHeight = 20;
// Column of the favourite mark: the caption is column 0, sub-item 5 is column 6.
constexpr int FavColumn = 6;
constexpr int AddressColumn = 4;

struct TColumn {
    const char16_t* caption;
    int width;
};
// The position in this table is the column number, so the order must agree with TProRow::Cells()
// and with FavColumn and AddressColumn.
constexpr TColumn Columns[] = {{u"项目ID", 70},    {u"项目名", 150}, {u"项目类型", 70}, {u"单价(元)", 70},
                               {u"项目地址", 250}, {u"状态", 50},    {u"收藏状态", 60}};

TLinkLabel* PagerLink(const QString& caption, const QString& name, QWidget* parent) {
    auto* link = new TLinkLabel(caption, QColor(0, 0, 255), parent);
    link->setObjectName(name);
    // A disabled link must look disabled, which the plain link colour would hide.
    link->setStyleSheet(QStringLiteral("QLabel { color: #0000ff; text-decoration: underline; }"
                                       "QLabel:disabled { color: palette(mid); }"));
    return link;
}

QString Caption() {
    return QString::fromUtf16(MsgCaption);
}

// The colour follows the mark text already in the row, so the mark must be set before this runs. A
// row that is no favourite has its foreground role cleared instead of being given a fixed colour,
// which lets the list's own colours apply again.
void PaintRow(QTreeWidgetItem* item) {
    const bool fav = RowDrawnAsFavourite(item);
    for (int c = 0; c < item->columnCount(); ++c) {
        if (fav)
            item->setForeground(c, FavRowColor());
        else
            item->setData(c, Qt::ForegroundRole, QVariant());
    }
}

} // namespace

QColor FavRowColor() {
    return QColor(0, 0, 255);
}

// Judged by the text of the mark cell and not by FavList, so it tells what the user sees.
bool RowDrawnAsFavourite(const QTreeWidgetItem* item) {
    return item->columnCount() > FavColumn && item->text(FavColumn) == QString::fromUtf16(FavMarkYes);
}

// The context is held by reference and must outlive the frame.
Tframepro::Tframepro(TAppContext& context, QWidget* parent) : QFrame(parent), ctx(context) {
    setObjectName(QStringLiteral("framepro"));
    BuildLayout();
    TApiDispatch& dispatch = ctx.Dispatch();
    // The frame is named as owner of its handlers: the dispatcher drops an entry whose owner is
    // gone, so nothing has to be unregistered when the frame is destroyed.
    dispatch.Register(QStringLiteral("getprolist"), this, [this](const QString& r) { getprolist(r); });
    dispatch.Register(QStringLiteral("getfavlist"), this, [this](const QString& r) { getfavlist(r); });
    dispatch.Register(QStringLiteral("setfav"), this, [this](const QString& r) { setfav(r); });
}

// Every widget gets a parent within the frame, so Qt deletes them with it. The signals are
// connected at the end, when all the widgets their slots use exist.
void Tframepro::BuildLayout() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(49);
    Label1 = new QLabel(QStringLiteral("搜索关键词："), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    edtkey = new QLineEdit(Panel1);
    edtkey->setObjectName(QStringLiteral("edtkey"));
    edtkey->setPlaceholderText(QStringLiteral("请输入搜索关键词"));
    edtkey->setMinimumWidth(160);
    cbtype = new QComboBox(Panel1);
    cbtype->setObjectName(QStringLiteral("cbtype"));
    // The index of an entry is sent as the protype parameter, so the order of these entries is
    // part of the request.
    cbtype->addItems({QStringLiteral("--项目类型--"), QStringLiteral("收短信"), QStringLiteral("发短信"),
                      QStringLiteral("收发短信")});
    btnsearch = new QPushButton(QStringLiteral("搜    索"), Panel1);
    btnsearch->setObjectName(QStringLiteral("btnsearch"));
    btnadd = new QPushButton(QStringLiteral("添加项目"), Panel1);
    btnadd->setObjectName(QStringLiteral("btnadd"));
    Label2 = new QLabel(QStringLiteral("收藏类型："), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    cbofav = new QComboBox(Panel1);
    cbofav->setObjectName(QStringLiteral("cbofav"));
    // As with cbtype, the index itself is the request value: favtype 0 or 1.
    cbofav->addItems({QStringLiteral("-所有项目--"), QStringLiteral("已收藏")});
    GuardWheel(cbtype);
    GuardWheel(cbofav);
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(8, 0, 8, 0);
    top->addWidget(Label1);
    top->addWidget(edtkey);
    top->addWidget(cbtype);
    top->addWidget(btnsearch);
    top->addWidget(btnadd);
    top->addStretch(1);
    top->addWidget(Label2);
    top->addWidget(cbofav);

    listpro = new QTreeWidget(this);
    listpro->setObjectName(QStringLiteral("listpro"));
    listpro->setRootIsDecorated(false);
    listpro->setIndentation(0);
    // The view may then measure one row and use its height for all, which holds because AddRow
    // gives every row the same RowHeight.
    listpro->setUniformRowHeights(true);
    listpro->setAllColumnsShowFocus(true);
    listpro->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listpro->setSelectionBehavior(QAbstractItemView::SelectRows);
    listpro->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listpro->setColumnCount(std::size(Columns));
    QStringList captions;
    for (const TColumn& c : Columns)
        captions << QString::fromUtf16(c.caption);
    listpro->setHeaderLabels(captions);
    listpro->header()->setStretchLastSection(false);
    listpro->header()->setSectionsMovable(false);
    for (int i = 0; i < int(std::size(Columns)); ++i)
        listpro->setColumnWidth(i, Columns[i].width);
    // Addresses are the longest cells: their column takes the list's spare width, so they are read whole.
    listpro->header()->setSectionResizeMode(AddressColumn, QHeaderView::Stretch);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(32);
    btnfav = new QPushButton(QStringLiteral("收藏项目"), Panel2);
    btnfav->setObjectName(QStringLiteral("btnfav"));
    btncanelfav = new QPushButton(QStringLiteral("取消收藏"), Panel2);
    btncanelfav->setObjectName(QStringLiteral("btncanelfav"));
    lblsumpage = new QLabel(QStringLiteral("总页数"), Panel2);
    lblsumpage->setObjectName(QStringLiteral("lblsumpage"));
    lblsumpage->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblsumpage->setStyleSheet(QStringLiteral("color: #0000ff;"));
    lblfirst = PagerLink(QStringLiteral("首页"), QStringLiteral("lblfirst"), Panel2);
    lblpre = PagerLink(QStringLiteral("上一页"), QStringLiteral("lblpre"), Panel2);
    lblnext = PagerLink(QStringLiteral("下一页"), QStringLiteral("lblnext"), Panel2);
    lbllast = PagerLink(QStringLiteral("尾页"), QStringLiteral("lbllast"), Panel2);
    auto* bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(8, 0, 8, 0);
    bottom->setSpacing(10);
    bottom->addWidget(btnfav);
    bottom->addWidget(btncanelfav);
    bottom->addStretch(1);
    bottom->addWidget(lblsumpage);
    bottom->addWidget(lblfirst);
    bottom->addWidget(lblpre);
    bottom->addWidget(lblnext);
    bottom->addWidget(lbllast);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    layout->addWidget(listpro, 1);
    layout->addWidget(Panel2);

    connect(btnsearch, &QPushButton::clicked, this, [this] { btnsearchClick(); });
    // Enter goes through the button, so it does nothing while the button is disabled.
    connect(edtkey, &QLineEdit::returnPressed, this, [this] { btnsearch->click(); });
    connect(btnadd, &QPushButton::clicked, this, [this] { btnaddClick(); });
    // The activated signal comes only from a choice by the user. When getprolist sets the box back
    // after a failure, no new request follows.
    connect(cbofav, &QComboBox::activated, this, [this](int index) { cbofavChange(index); });
    connect(btnfav, &QPushButton::clicked, this, [this] { btnfavClick(); });
    connect(btncanelfav, &QPushButton::clicked, this, [this] { btncanelfavClick(); });
    connect(lblfirst, &TLinkLabel::clicked, this, [this] { lblfirstClick(); });
    connect(lblpre, &TLinkLabel::clicked, this, [this] { lblpreClick(); });
    connect(lblnext, &TLinkLabel::clicked, this, [this] { lblnextClick(); });
    connect(lbllast, &TLinkLabel::clicked, this, [this] { lbllastClick(); });
}

void Tframepro::TabShown() {
    if (bListShown)
        return;
    // Set when the load is started, not when it succeeds: a later visit sends nothing even if the
    // first load failed.
    bListShown = true;
    showlist();
}

void Tframepro::showlist() {
    FavList.clear();
    SearchKey.clear();
    iprotype = 0;
    favtype = 0;
    QueryFavList();
}

void Tframepro::QueryPage(qint32 page) {
    // The page number moves ahead of the reply; getprolist then either records it in shown or puts
    // the old one back.
    iCurPage = page;
    ctx.ExecCMD(QStringLiteral("getprolist"), ProListParams(page, iprotype, SearchKey, favtype), 0);
}

void Tframepro::QueryFavList() {
    ctx.ExecCMD(QStringLiteral("getfavlist"), QString(), 0);
}

void Tframepro::ShowPager(bool visible) {
    // The labels have different classes, and the braced list needs one common pointer type.
    for (QWidget* w : {static_cast<QWidget*>(lblfirst), static_cast<QWidget*>(lblsumpage),
                       static_cast<QWidget*>(lblpre), static_cast<QWidget*>(lblnext), static_cast<QWidget*>(lbllast)})
        w->setVisible(visible);
}

void Tframepro::AddRow(const TProRow& row) {
    // Giving the list as parent appends the row at once and makes the list its owner.
    auto* item = new QTreeWidgetItem(listpro, row.Cells());
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
    // The check box is the user's choice of rows to act on; the mark column and the colour tell the favourites.
    item->setCheckState(0, Qt::Unchecked);
    item->setSizeHint(0, QSize(0, RowHeight));
    // The address may still be longer than its column in a narrow window.
    item->setToolTip(AddressColumn, row.Url);
    // Comes after the cells are filled, since the colour is read from the mark cell.
    PaintRow(item);
}

void Tframepro::getprolist(const QString& sRtn) {
    const TProListReply reply = ParseProList(sRtn, FavList);
    // Before any list has arrived shown holds page 0 and no filters. Going back to that is
    // harmless for paging: NextPage(0, 0) still gives page 1.
    if (reply.bNoReply) {
        // The page asked for never came: the one shown stays, and the user hears why nothing changed.
        iCurPage = shown.page;
        iprotype = shown.protype;
        SearchKey = shown.key;
        favtype = shown.favtype;
        // Only this box needs setting back, because its choice takes effect at once. cbtype and
        // edtkey are read when a search starts, so they may keep what the user entered.
        cbofav->setCurrentIndex(favtype);
        ShowTip(ctx.Plugin.get(), QStringLiteral("获取项目列表失败，请检查网络后重试！"), true, 2000);
        return;
    }
    // An empty result counts as shown too: if the next request fails, its filters are the ones
    // restored.
    shown = {iCurPage, iprotype, SearchKey, favtype};
    // This deletes the rows together with their ticks, so a choice of rows does not carry over to
    // another page.
    listpro->clear();
    if (reply.AskAdd()) {
        if (ShowMsg(AddProjectQuestion(), Caption(), MsgQuestion) == MsgAnswerOk)
            ctx.GoMainUrl(AddProjectPage());
    } else {
        // Without this the list could repaint while it is being filled. Updates must be switched
        // on again before the branch ends.
        listpro->setUpdatesEnabled(false);
        for (const TProRow& row : reply.Rows)
            AddRow(row);
        listpro->setUpdatesEnabled(true);
        const TPagerState pager = PagerState(iCurPage, reply.Total);
        // The next and last links take their target from this count. With 50 projects it is 4, and
        // on page 2 all four links are enabled.
        iSumPage = pager.iSumPage;
        lblfirst->setEnabled(pager.bFirst);
        lblpre->setEnabled(pager.bFirst);
        lblnext->setEnabled(pager.bLast);
        lbllast->setEnabled(pager.bLast);
        lblsumpage->setText(pager.SumText);
        ShowPager(true);
    }
    // This also covers a positive total whose lines all had too few fields: with no rows there is
    // nothing to page through. After an empty result iSumPage keeps its former value, which the
    // hidden links cannot use.
    if (listpro->topLevelItemCount() == 0)
        ShowPager(false);
}

void Tframepro::btnsearchClick() {
    // Type and key are taken from the widgets only here, so text typed without searching does not
    // affect paging. The favourites filter stays as it is.
    iprotype = cbtype->currentIndex();
    SearchKey = TrimBlanks(edtkey->text());
    // The current page number may lie past the end of the new result, so a search starts over at
    // page 1.
    QueryPage(1);
}

void Tframepro::lblfirstClick() {
    QueryPage(1);
}

void Tframepro::lblpreClick() {
    QueryPage(PrevPage(iCurPage));
}

void Tframepro::lblnextClick() {
    QueryPage(NextPage(iCurPage, iSumPage));
}

void Tframepro::lbllastClick() {
    // The count is 0 until a list with a positive total has arrived; page 1 is asked for then.
    QueryPage(iSumPage > 0 ? iSumPage : 1);
}

void Tframepro::btnaddClick() {
    ctx.GoMainUrl(AddProjectButtonPage());
}

// ---- Favourites ----

void Tframepro::getfavlist(const QString& sRtn) {
    const TFavListStep step = GetFavListStep(sRtn, FavList);
    // Stored before page 1 is asked for, because the rows of that reply are marked from it.
    FavList = step.FavList;
    if (step.bQueryPage)
        QueryPage(1);
}

void Tframepro::cbofavChange(int index) {
    // The signal also comes when the user picks the entry already selected, which needs no
    // request.
    if (index == favtype)
        return;
    favtype = index;
    QueryPage(1);
}

void Tframepro::btnfavClick() {
    ChangeFav(0);
}

void Tframepro::btncanelfavClick() {
    ChangeFav(1);
}

void Tframepro::ChangeFav(qint32 op) {
    // The reply to "setfav" does not say whether favourites were added or removed, so the
    // operation is kept for wording its tip.
    ifavopr = op;
    QList<TCheckedRow> rows;
    // Only the page on screen can be acted on, since the list holds no other rows.
    for (int i = 0; i < listpro->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = listpro->topLevelItem(i);
        rows << TCheckedRow{item->text(0), item->checkState(0) == Qt::Checked, item->text(1)};
    }
    const QString ids = ChangeFavIds(rows, FavList, op);
    // Empty when nothing is ticked, and also when every ticked row is already in the state asked
    // for.
    if (ids.isEmpty()) {
        ShowTip(ctx.Plugin.get(), NothingToChangeTip(op), true, 1000);
        return;
    }
    QStringList names;
    // Uses the same selection as the IDs, so the question counts exactly what is sent. If 12 is a
    // favourite, 34 is not and both are ticked, adding names and sends only 34.
    for (const TCheckedRow& row : ChangeFavRows(rows, FavList, op))
        names << row.Name;
    // Any answer other than MsgAnswerCancel sends the request.
    if (ShowMsg(ChangeFavQuestion(op, names), Caption(), MsgQuestion) == MsgAnswerCancel)
        return;
    ctx.ExecCMD(QStringLiteral("setfav"), SetFavParams(op, ids), 0);
}

void Tframepro::setfav(const QString& sRtn) {
    const TSetFavStep step = SetFavStep(sRtn, FavList, ifavopr);
    // After a failure the marks, FavList and the ticks all stay, so the user can try the same rows
    // again.
    if (step.bOk) {
        // The code tab lists the favourites too; it reloads them when it becomes the active page.
        ctx.FavProLoaded = false;
        FavList = step.FavList;
        // Needs the new FavList in place. The page is not requested again, so a row just removed
        // from the favourites stays visible even while the list is filtered to favourites.
        RefreshFavMarks();
    }
    ShowTip(ctx.Plugin.get(), step.Tip, true, 1000);
}

void Tframepro::RefreshFavMarks() {
    const QString yes = QString::fromUtf16(FavMarkYes);
    const QString no = QString::fromUtf16(FavMarkNo);
    for (int i = 0; i < listpro->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = listpro->topLevelItem(i);
        if (item->columnCount() <= FavColumn)
            continue;
        const bool fav = IsFavourite(FavList, item->text(0));
        const QString& mark = fav ? yes : no;
        // Rows whose mark does not change are left alone and keep their ticks.
        if (item->text(FavColumn) == mark)
            continue;
        item->setText(FavColumn, mark);
        // Done with: the tick was the user's choice for this change.
        item->setCheckState(0, Qt::Unchecked);
        // The mark was changed above, so the colour is worked out anew from it.
        PaintRow(item);
    }
}

void InstallCatalogue(Tframepro& frame, QTabWidget* tabs, QWidget* tab) {
    // With the frame as context the connection ends when the frame is destroyed. Pages are
    // compared by widget, so the tab may change its position. A tab that is already current when
    // this is called gives no signal until it is chosen again.
    QObject::connect(tabs, &QTabWidget::currentChanged, &frame, [&frame, tabs, tab](int index) {
        if (tabs->widget(index) == tab)
            frame.TabShown();
    });
}
