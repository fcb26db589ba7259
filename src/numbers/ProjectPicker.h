#pragma once

#include "numbers/ProjectList.h"

#include <QList>
#include <QObject>
#include <QString>

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;
class TAppContext;
class TLinkLabel;

// The code tab's project picker: the project list (cbopro) with its search, the registration link of the chosen
// project, the account's discount, and the information panel that describes the chosen project.
class TProjectPicker final : public QObject {
    Q_OBJECT
public:
    // The row's controls are made in top, the information panel in panelParent; the tab lays both out.
    TProjectPicker(TAppContext& context, QWidget* top, QWidget* panelParent);
    ~TProjectPicker() override;
    Q_DISABLE_COPY_MOVE(TProjectPicker)

    QHBoxLayout* Row() const { return row; }
    QFrame* InfoPanel() const { return Panel1; }

    // Asks for the project list: type 0 with an empty key lists the favourites, type 1 searches by key.
    void GetFavProlist(quint8 itype, const QString& keystr);
    void ClearProjects();
    // The loaded project the combo points at, or nullptr for the summary line, "暂无记录" or a stale choice.
    const TFavPro* ChosenProject() const;
    // The tips of a project choice that is missing or stale; true when a loaded project is chosen.
    bool CheckSelected() const;
    void ShowDiscount(const QString& discount);
    // The projects the list holds, in its order.
    const QList<TFavPro>& Projects() const { return SLCbo; }

private:
    void BuildRow(QWidget* top);
    void BuildInfoPanel(QWidget* parent);
    // The "getfavpro" reply.
    void getfavpro(const QString& sRtn);
    void btnsearchClick();
    // The user chose an entry of the project combo.
    void cboproChange();

    TAppContext& ctx;
    QList<TFavPro> SLCbo;
    QHBoxLayout* row = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbopro = nullptr;
    QLineEdit* edtkey = nullptr;
    QPushButton* btnsearch = nullptr;
    TLinkLabel* imglink = nullptr;
    TLinkLabel* linklbl = nullptr;
    QLabel* lblzk = nullptr;
    TLinkLabel* Label7 = nullptr;
    QFrame* Panel1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* lblinfo = nullptr;
};
