#pragma once

#include "extract/ParaSettings.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TAppContext;
class TSysInfo;
class TUpDown;
class QAction;
class TPlugin;
class Tfmsmstest;
class TParaNetSection;

// The extraction settings dialog: the poll interval, automatic extraction, the kind of code and the keywords,
// with test windows that try the typed keywords on a pasted SMS.
class Tfmpara final : public QDialog {
    Q_OBJECT
public:
    // plugin shows the dialog's tips; nullptr gives boxes.
    Tfmpara(TSysInfo& sys, QWidget* owner, TPlugin* plugin = nullptr);
    Q_DISABLE_COPY_MOVE(Tfmpara)
    // Test windows still open put the settings back as the dialog found them.
    ~Tfmpara() override;

    void SetValues(const TParaValues& values);
    TParaValues Values() const;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    // Puts the recommended keyword text into edtselkey; saving still decides.
    void btnrecommendClick();
    void rbnumClick();
    void rbnzClick();
    void FormClose();
    // The test windows opened so far, oldest first; those never shown among them.
    QList<Tfmsmstest*> TestWindows() const;

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edttime = nullptr;
    TUpDown* UpDown1 = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* chkrelease = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* chkcode = nullptr;
    QLabel* Label2 = nullptr;
    QRadioButton* rbnum = nullptr;
    QRadioButton* rbnz = nullptr;
    QLabel* lblcodehint = nullptr;
    QLabel* lbltitle = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* edtselkey = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* btnrecommend = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    // Copying on arrival and the network proxy.
    TParaNetSection* paranet = nullptr;

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CloseTestWindows();

    TSysInfo& sys;
    TPlugin* plugin;
    // The keyword text and code type when the dialog opened: what every test window puts back when it closes,
    // whichever closes last and whatever the others tested meanwhile.
    QString _TMPKeyStr;
    quint8 _TmpKeyType = 0;
    QList<QPointer<Tfmsmstest>> tests;
};

// Opens the settings dialog over owner, filled from the context's settings; "保  存" applies the values and
// writes the settings file. Returns when the dialog has closed.
void ShowParaDialog(TAppContext& context, QWidget* owner);

// Saving the dialog's copy switch and proxy: each kept and in force at once when it changed.
void ApplyNetValues(TAppContext& context, const TParaNetSection& section);

// Enables the menu item "参数设置" (N7) and opens the dialog over owner from it. Call once.
void InstallParaDialog(TAppContext& context, QAction* N7, QWidget* owner);
