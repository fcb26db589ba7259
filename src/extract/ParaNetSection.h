#pragma once

#include "platform/HttpProxy.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The settings dialog's part for what happens around the requests and codes: copying a code as it arrives, and the
// proxy every request goes through.
class TParaNetSection final : public QWidget {
    Q_OBJECT
public:
    explicit TParaNetSection(QWidget* parent = nullptr);
    ~TParaNetSection() override = default;
    Q_DISABLE_COPY_MOVE(TParaNetSection)

    // systemProxy: what "使用系统代理" stands for now, as ProxyDisplayName says it; empty when the system names none.
    void SetValues(bool autocopy, const THttpProxy& proxy, const QString& systemProxy);
    bool AutoCopy() const;
    // The proxy as chosen; the manual fields are kept whatever the choice, so switching back finds them.
    THttpProxy Proxy() const;
    // What keeps the chosen proxy from being saved; empty when it can be. FocusProblem puts the cursor there.
    QString Problem() const;
    void FocusProblem();

    QGroupBox* GroupBox3 = nullptr;
    QCheckBox* chkautocopy = nullptr;
    QLabel* lblcopyhint = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QRadioButton* rbproxynone = nullptr;
    QRadioButton* rbproxysys = nullptr;
    QRadioButton* rbproxyman = nullptr;
    QLabel* lblproxysys = nullptr;
    QComboBox* cboproxytype = nullptr;
    QLineEdit* edtproxyhost = nullptr;
    QLineEdit* edtproxyport = nullptr;
    QLineEdit* edtproxyuser = nullptr;
    QLineEdit* edtproxypwd = nullptr;

private:
    void ModeChanged();
    QList<QWidget*> manualFields;
};
