#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class TAppContext;
class TProCity;
class TProjectPicker;
class TTaskList;
class TUpDown;

// The code tab's rent panel: lock mode, the region and carrier filters, the count, and the actions on numbers
// (获取号码, 指定号码, 释放所有, 复制所有号码). It rents for the project the picker has chosen and hands the rent to
// the task list.
class TRentPanel final : public QObject {
    Q_OBJECT
public:
    // The controls are made in top; the tab lays out the two rows.
    TRentPanel(TAppContext& context, TProjectPicker& picker, TTaskList& tasks, QWidget* top);
    ~TRentPanel() override;
    Q_DISABLE_COPY_MOVE(TRentPanel)

    // Lock mode and the region.
    QHBoxLayout* FilterRow() const { return row2; }
    // The count, the carrier and the actions.
    QHBoxLayout* ActionRow() const { return row3; }

    // The count never goes above the account's limit or ten.
    void SetMaxCount(int maximum);
    // Rents numbers of the chosen project: any numbers with an empty mobile, else that one.
    void RequestNumbers(const QString& mobile);
    int SelectedProvinceId() const;
    int SelectedCityId() const;
    // The last of the panel's controls in the order Tab visits them.
    QWidget* LastControl() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildRows(QWidget* top);
    void FillProvinces();
    void cbproChange();
    void btngetoneClick();
    void btnfreeClick();
    void Button1Click();
    void edtnumExit(Qt::FocusReason reason);
    // False, with a tip that names the limit, when the count typed is above it.
    bool CountWithinLimit();

    TAppContext& ctx;
    TProjectPicker& picker;
    TTaskList& tasks;
    std::unique_ptr<TProCity> objpc;
    QMetaObject::Connection getOneDone;
    QHBoxLayout* row2 = nullptr;
    QHBoxLayout* row3 = nullptr;
    QCheckBox* chklock = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* cbpro = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* cbcity = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* cbways = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtnum = nullptr;
    TUpDown* upnum = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* cbocr = nullptr;
    QPushButton* btnget = nullptr;
    QPushButton* btnfree = nullptr;
    QPushButton* btngetone = nullptr;
    QPushButton* Button1 = nullptr;
};
