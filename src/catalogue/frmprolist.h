#pragma once

#include <QFrame>
#include <QString>
#include <QtGlobal>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TAppContext;
class QTabWidget;
class TLinkLabel;
struct TProRow;

// The project tab: the paged, searchable catalogue and the user's favourites. It sends its requests through the
// context and takes the replies of "getprolist", "getfavlist" and "setfav".
class Tframepro final : public QFrame {
    Q_OBJECT
public:
    explicit Tframepro(TAppContext& context, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(Tframepro)
    ~Tframepro() override = default;

    // The tab became the active page: the first time in a run the catalogue loads, later visits keep it.
    void TabShown();
    // Forgets the filters and favourites and asks for the favourite list, whose reply asks for page 1.
    void showlist();

    void getprolist(const QString& sRtn);
    void getfavlist(const QString& sRtn);
    void setfav(const QString& sRtn);

    void btnsearchClick();
    void lblfirstClick();
    void lblpreClick();
    void lblnextClick();
    void lbllastClick();
    void btnaddClick();
    void cbofavChange(int index);
    void btnfavClick();
    void btncanelfavClick();

    QString FavList;
    qint32 iCurPage = 0;
    qint32 iSumPage = 0;
    qint32 iprotype = 0;
    QString SearchKey;
    qint32 favtype = 0;
    qint32 ifavopr = 0;

    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edtkey = nullptr;
    QComboBox* cbtype = nullptr;
    QPushButton* btnsearch = nullptr;
    QPushButton* btnadd = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cbofav = nullptr;
    QTreeWidget* listpro = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* btnfav = nullptr;
    QPushButton* btncanelfav = nullptr;
    QLabel* lblsumpage = nullptr;
    TLinkLabel* lblfirst = nullptr;
    TLinkLabel* lblpre = nullptr;
    TLinkLabel* lblnext = nullptr;
    TLinkLabel* lbllast = nullptr;

private:
    void BuildLayout();
    void QueryPage(qint32 page);
    void QueryFavList();
    void ShowPager(bool visible);
    void AddRow(const TProRow& row);
    void ChangeFav(qint32 op);
    void RefreshFavMarks();

    TAppContext& ctx;
    bool bListShown = false;
    // What the list shows: a request that fails leaves it in place, and paging goes on from it.
    struct TShownQuery {
        qint32 page = 0;
        qint32 protype = 0;
        QString key;
        qint32 favtype = 0;
    };
    TShownQuery shown;
};

// Favourite rows are drawn in this colour, the others in the list's own.
QColor FavRowColor();
// Whether the row is drawn as a favourite.
bool RowDrawnAsFavourite(const QTreeWidgetItem* item);

// The first visit of the project tab (tab of tabs) loads the catalogue. Call once.
void InstallCatalogue(Tframepro& frame, QTabWidget* tabs, QWidget* tab);
