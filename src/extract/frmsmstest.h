#pragma once

#include <QDialog>
#include <QString>
#include <QtGlobal>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TSysInfo;

// The extraction test window: runs the extractor on a pasted SMS with the keywords of the settings dialog.
// While it is open the tested keywords and code type are the live settings; closing it puts back the ones it
// found when it was created.
class Tfmsmstest final : public QDialog {
    Q_OBJECT
public:
    Tfmsmstest(TSysInfo& sys, QWidget* owner);
    Q_DISABLE_COPY_MOVE(Tfmsmstest)
    ~Tfmsmstest() override = default;

    void FormCreate();
    void btnokClick();
    void FormClose();

    QString _TMPKeyStr;
    quint8 _TmpKeyType = 0;
    QString KeyStr;
    quint8 KeyType = 0;
    // A test of this window is in force: it has run and the window has not put the settings back yet.
    bool bTesting = false;

    QLabel* Label1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* btnok = nullptr;
    QLabel* Label2 = nullptr;

protected:
    // Every way of closing the window (title bar, Esc, its owner closing it) passes here.
    void done(int result) override;

private:
    TSysInfo& sys;
};
