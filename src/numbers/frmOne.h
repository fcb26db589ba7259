#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class Tfrmcode;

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

    // The code tab that opened the dialog; its tasks are what a typed number must not repeat.
    QPointer<Tfrmcode> CodeTab;

    QLabel* Label1 = nullptr;
    QLineEdit* EdtNum = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// The program's one get-one dialog; nullptr before the start made it and after it is gone.
extern TFrmGetOne* FrmGetOne;
