#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TPlugin;

// The dialog in which the user types one particular number to rent. Made once at program start and reused, so
// it keeps the last number typed.
class TFrmGetOne final : public QDialog {
    Q_OBJECT
public:
    explicit TFrmGetOne(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TFrmGetOne)
    ~TFrmGetOne() override;

    void FormActivate();
    void btnOKClick();
    void btnCancelClick();

    // Set by whoever opens the dialog: false, with its tip, when a task already has the typed number.
    std::function<bool(const QString& number)> NumberUnique;
    // Shows the dialog's tips; nullptr gives boxes.
    TPlugin* Plugin = nullptr;

    QLabel* Label1 = nullptr;
    QLineEdit* EdtNum = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// The program's one get-one dialog; nullptr before the start made it and after it is gone.
extern TFrmGetOne* FrmGetOne;
