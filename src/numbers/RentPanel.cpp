/*
 * Builds the two rows of rent controls and turns their state into a rent request. Both rent
 * buttons end in RequestNumbers, the general one with an empty number and the one for a particular
 * number with the text its dialog accepted; there the picker's choice and the count are checked
 * before the task list gets the request and the project. The province combo drives the city combo,
 * both filled from objpc. The count is guarded as keys are typed, when the edit is left and before
 * a rent, the last two against upnum's maximum.
 */
#include "numbers/RentPanel.h"

#include "core/AppContext.h"
#include "core/DllImport.h"
#include "core/Global.h"
#include "gui/UpDown.h"
#include "gui/WheelGuard.h"
#include "numbers/AreaCity.h"
#include "numbers/NumberReplies.h"
#include "numbers/ProjectPicker.h"
#include "numbers/TabWidgets.h"
#include "numbers/TaskList.h"
#include "numbers/frmOne.h"
#include "platform/SplitText.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

const QColor Maroon(128, 0, 0);

// The characters the count edit takes: digits. Keys that type nothing, the edit keys (select all, copy, cut, paste,
// undo: control characters or keys held with Ctrl) and the keys the window itself handles pass as well.
bool CountKeyAllowed(const QKeyEvent* key) {
    const QString text = key->text();
    if (text.isEmpty() || (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
        return true;
    // The first character decides: "7" passes and "a" does not, while a key such as Backspace,
    // whose text is character 8, passes as a control character.
    const char16_t c = text.at(0).unicode();
    return (c >= u'0' && c <= u'9') || c < 32 || c == 127;
}

} // namespace

TRentPanel::TRentPanel(TAppContext& context, TProjectPicker& projectPicker, TTaskList& taskList, QWidget* top)
    : QObject(top), ctx(context), picker(projectPicker), tasks(taskList), objpc(std::make_unique<TProCity>()) {
    setObjectName(QStringLiteral("rentPanel"));
    // Has to come before FillProvinces, which writes to the combos made here.
    BuildRows(top);
    FillProvinces();
}

// Defined here because the header only forward-declares TProCity, and unique_ptr needs the
// complete type to delete it.
TRentPanel::~TRentPanel() = default;

void TRentPanel::BuildRows(QWidget* top) {
    row2 = new QHBoxLayout();
    row2->setSpacing(6);
    chklock = new QCheckBox(TabText(u"同一项目同一号码接收多条短信"), top);
    chklock->setObjectName(QStringLiteral("chklock"));
    chklock->setStyleSheet(QStringLiteral("QCheckBox { color: %1; font-weight: bold; }").arg(Maroon.name()));
    Label4 = MakeTabLabel(QStringLiteral("Label4"), TabText(u"省份："), top);
    cbpro = MakeTabList(QStringLiteral("cbpro"), 106, top);
    cbpro->setMaxVisibleItems(20);
    Label5 = MakeTabLabel(QStringLiteral("Label5"), TabText(u"城市："), top);
    cbcity = MakeTabList(QStringLiteral("cbcity"), 106, top);
    cbcity->setMaxVisibleItems(20);
    Label6 = MakeTabLabel(QStringLiteral("Label6"), TabText(u"方式："), top);
    cbways = MakeTabList(QStringLiteral("cbways"), 138, top);
    // The index goes into the request as way, so the order of the two items carries meaning: 0
    // takes the chosen region, 1 excludes it.
    cbways->addItems({TabText(u"选定的地区"), TabText(u"排除选定的地区")});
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

    row3 = new QHBoxLayout();
    row3->setSpacing(6);
    Label2 = MakeTabLabel(QStringLiteral("Label2"), TabText(u"获取数量："), top);
    edtnum = new QLineEdit(top);
    edtnum->setObjectName(QStringLiteral("edtnum"));
    edtnum->setPlaceholderText(TabText(u"数量"));
    // Two digits leave room for 10 but also for 11 to 99, so the limit still needs its own checks.
    edtnum->setMaxLength(2);
    edtnum->setFixedWidth(edtnum->fontMetrics().horizontalAdvance(QStringLiteral("000")) + 12);
    edtnum->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    upnum = new TUpDown(top);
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
    Label3 = MakeTabLabel(QStringLiteral("Label3"), TabText(u"运营商："), top);
    cbocr = MakeTabList(QStringLiteral("cbocr"), 106, top);
    // The index becomes the request's cr, so reordering these items would change which carrier is
    // asked for.
    cbocr->addItems({TabText(u"不限"), TabText(u"电信"), TabText(u"移动"), TabText(u"联通"), TabText(u"170虚拟运营商")});
    cbocr->setCurrentIndex(0);
    btnget = MakeTabButton(QStringLiteral("btnget"), TabText(u"获取号码"), top);
    btnfree = MakeTabButton(QStringLiteral("btnfree"), TabText(u"释放所有"), top);
    btngetone = MakeTabButton(QStringLiteral("btngetone"), TabText(u"指定号码"), top);
    Button1 = MakeTabButton(QStringLiteral("Button1"), TabText(u"复制所有号码"), top);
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
    for (QComboBox* combo : {cbpro, cbcity, cbways, cbocr})
        GuardWheel(combo);

    connect(cbpro, &QComboBox::currentIndexChanged, this, [this] { cbproChange(); });
    connect(btnget, &QPushButton::clicked, this, [this] { RequestNumbers(QString()); });
    connect(btngetone, &QPushButton::clicked, this, [this] { btngetoneClick(); });
    connect(btnfree, &QPushButton::clicked, this, [this] { btnfreeClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Done last: the filter's handlers use edtnum, upnum and btnget, which all exist by now.
    edtnum->installEventFilter(this);
}

bool TRentPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtnum) {
        // Returning true swallows the key press, so the edit never sees a refused character.
        if (event->type() == QEvent::KeyPress && !CountKeyAllowed(static_cast<QKeyEvent*>(event)))
            return true;
        // Selected once the click that brought the focus is over, so what is typed replaces the count.
        if (event->type() == QEvent::FocusIn)
            QTimer::singleShot(0, edtnum, [edit = edtnum] {
                // The call is queued, and the focus may have moved on before it runs. With edtnum
                // as its context object, it is dropped if the edit is destroyed first.
                if (edit->hasFocus())
                    edit->selectAll();
            });
        if (event->type() == QEvent::FocusOut)
            edtnumExit(static_cast<QFocusEvent*>(event)->reason());
    }
    // Focus events are only watched here and still reach the edit.
    return QObject::eventFilter(watched, event);
}

void TRentPanel::SetMaxCount(int maximum) {
    // 25 becomes 10 and 3 stays 3. The checks read the maximum back from upnum, so a new limit
    // applies from the next check on.
    upnum->SetMax(maximum <= 10 ? maximum : 10);
}

// ---- Region filters ---------------------------------------------------------------------

void TRentPanel::FillProvinces() {
    cbpro->clear();
    cbpro->addItem(TabText(u"不限"));
    // The no-limit item comes first, so entry n of SLPro stands at combo index n + 1. The PID
    // rides along as item data for SelectedProvinceId.
    for (const auto& entry : objpc->SLPro)
        cbpro->addItem(entry.Object->ProName, entry.Object->PID);
    cbpro->setCurrentIndex(0);
    // Selecting item 0 of a combo that was already on it raises no change; the city list is filled regardless.
    cbproChange();
}

void TRentPanel::cbproChange() {
    // Cities belong to one province, so each change rebuilds the list and drops the chosen city
    // back to no limit.
    cbcity->clear();
    cbcity->addItem(TabText(u"不限"));
    cbcity->setCurrentIndex(0);
    const int index = cbpro->currentIndex();
    // Covers the no-limit item and the -1 of an emptied combo; only the no-limit city is offered
    // then.
    if (index < 1)
        return;
    // Undoes the shift made by the first item: combo index 3 is entry 2.
    const TProInfo* province = objpc->SLPro.Object(index - 1);
    if (!province)
        return;
    for (const auto& entry : province->CityList)
        cbcity->addItem(entry.Object->CityName, entry.Object->CID);
}

QWidget* TRentPanel::LastControl() const {
    // Button1 is the last control made and the last in row3; a control added after it has to take
    // its place here.
    return Button1;
}

int TRentPanel::SelectedProvinceId() const {
    if (cbpro->currentIndex() < 1)
        return 0;
    bool ok = false;
    // Read back through its text, and anything that is not a decimal number gives 0, the same
    // value as no limit.
    const int id = cbpro->currentData().toString().toInt(&ok, 10);
    return ok ? id : 0;
}

int TRentPanel::SelectedCityId() const {
    // As with the province, 0 stands for no limit.
    if (cbcity->currentIndex() < 1)
        return 0;
    bool ok = false;
    const int id = cbcity->currentData().toString().toInt(&ok, 10);
    return ok ? id : 0;
}

// ---- Numbers ----------------------------------------------------------------------------

void TRentPanel::btngetoneClick() {
    // Tested before the dialog opens, so no number is typed in vain; RequestNumbers tests again,
    // because the choice can change until the dialog is accepted.
    if (!picker.CheckSelected())
        return;
    TFrmGetOne* dialog = FrmGetOne;
    if (!dialog)
        return;
    dialog->Plugin = ctx.Plugin.get();
    // Looks the project up at each call and keeps no pointer, since a new list reply would leave
    // one dangling. With no project chosen there is nothing to compare, so the number passes here
    // and RequestNumbers gives the tip.
    dialog->NumberUnique = [this](const QString& number) {
        const TFavPro* project = picker.ChosenProject();
        if (!project || !tasks.HasTask(project->PID, number))
            return true;
        ShowTip(ctx.Plugin.get(), TabText(u"已存在相同项目号码,请更换号码或项目！"), true, 1000);
        return false;
    };
    // The same dialog object serves each click. A connection left from an earlier one would make a
    // single accept rent more than once.
    disconnect(getOneDone);
    getOneDone = connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        disconnect(getOneDone);
        if (result == QDialog::Accepted)
            RequestNumbers(dialog->EdtNum->text());
    });
    // open() returns at once, so the result is known only in the finished handler above.
    dialog->open();
}

void TRentPanel::RequestNumbers(const QString& mobile) {
    if (!picker.CheckSelected())
        return;
    // One particular number is one, whatever the count says.
    if (TrimBlanks(mobile).isEmpty() && !CountWithinLimit())
        return;
    // Not null, because CheckSelected has just passed. Rent copies the project before it sends the
    // request, so the pointer need not outlast the call.
    const TFavPro* project = picker.ChosenProject();
    TGetInfoRequest request;
    request.PID = project->PID;
    request.bLock = chklock->isChecked();
    // Passed on as typed; Rent derives the number from it and clamps that to 1 to 10.
    request.CountText = edtnum->text();
    request.Mobile = mobile;
    request.cr = cbocr->currentIndex();
    request.pr = SelectedProvinceId();
    request.cy = SelectedCityId();
    request.way = cbways->currentIndex();
    tasks.Rent(request, *project);
}

void TRentPanel::btnfreeClick() {
    if (ShowMsg(TabText(u"释放号码会同时停止任务，是否释放所有号码？"), QString::fromUtf16(MsgCaption), MsgQuestion) !=
        MsgAnswerOk)
        return;
    // Takes the tasks off the tab at once and puts them back if the request does not go out, so
    // nothing has to be undone here.
    tasks.ReleaseAll();
}

void TRentPanel::Button1Click() {
    // One number per line, newest first; without tasks the text is empty.
    const QString text = tasks.AllNumbers();
    if (text.isEmpty()) {
        ShowTip(ctx.Plugin.get(), TabText(u"还没有获取号码！"), true, 1000);
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    ShowTip(ctx.Plugin.get(), TabText(u"号码已复制！"), true, 1000);
}

void TRentPanel::edtnumExit(Qt::FocusReason reason) {
    const QString text = CountTextOnExit(edtnum->text());
    // setText moves the cursor and clears the undo history, so it is called only for a real
    // change.
    if (text != edtnum->text())
        edtnum->setText(text);
    // Switching to another window or opening a menu is no answer to the count, and 获取号码 says it itself.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        QApplication::focusWidget() != btnget && CountAboveLimit(edtnum->text(), upnum->Max()))
        ShowTip(ctx.Plugin.get(), CountLimitTip(upnum->Max()), true, 2000);
}

bool TRentPanel::CountWithinLimit() {
    if (!CountAboveLimit(edtnum->text(), upnum->Max()))
        return true;
    ShowTip(ctx.Plugin.get(), CountLimitTip(upnum->Max()), true, 2000);
    // Back in the edit with the whole count selected, the next digit typed replaces it.
    edtnum->setFocus(Qt::OtherFocusReason);
    edtnum->selectAll();
    return false;
}
