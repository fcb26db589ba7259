#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Projects a page of the catalogue holds.
inline constexpr int ProPageSize = 15;

// The favourite marks of the catalogue's rows.
inline constexpr auto FavMarkYes = u"已收藏";
inline constexpr auto FavMarkNo = u"未收藏";

// One row of the catalogue list: the item caption, the six cells after it, and whether it is a favourite.
struct TProRow {
    QString ID;
    QString Name;
    QString TypeName;
    QString Price;
    QString Url;
    QString Status;
    bool bFav = false;

    QString FavMark() const;
    // The caption followed by the six sub-items, in column order.
    QStringList Cells() const;
};

// A "getprolist" reply taken apart.
struct TProListReply {
    // No line at all: the request failed. Nothing is shown and nothing asked.
    bool bNoReply = true;
    // The first line read as a decimal integer; 0 when it is not one.
    qint32 Total = 0;
    // The project lines with at least six fields, in reply order.
    QList<TProRow> Rows;

    // A total of 0 or below, or a first line that is not a number: the add-project question follows.
    bool AskAdd() const { return !bNoReply && Total <= 0; }
};

// favList: the favourite IDs as the frame holds them (",12,345,"). Prices are read with locale.
TProListReply ParseProList(const QString& reply, const QString& favList, const QLocale& locale = QLocale::system());

// A project counts as a favourite exactly when "," + id + "," occurs in favList.
bool IsFavourite(const QString& favList, const QString& id);

// The price cell: a positive number rounded to three decimals (half to even) in general format, anything
// else as received.
QString PriceText(const QString& text, const QLocale& locale = QLocale::system());
// "审核中" for status "1", else "正常".
QString StatusText(const QString& text);

// The pager after a list reply with a positive total, shown on page iCurPage.
struct TPagerState {
    qint32 iSumPage = 0;
    bool bFirst = false; // 首页 and 上一页 enabled
    bool bLast = false;  // 下一页 and 尾页 enabled
    QString SumText;
};
// Pages that total projects fill: total ÷ 15 rounded up.
qint32 SumPages(qint32 total);
TPagerState PagerState(qint32 iCurPage, qint32 total);
// The page that 上一页 and 下一页 ask for.
qint32 PrevPage(qint32 iCurPage);
qint32 NextPage(qint32 iCurPage, qint32 iSumPage);

// The parameter text of "getprolist"; the key is encoded as one value, so it reaches the server as typed.
QString ProListParams(qint32 page, qint32 protype, const QString& searchKey, qint32 favtype);

// The question after an empty list; on OK the code tab's AddProjectPage() opens.
QString AddProjectQuestion();
// The service page of the "添加项目" button.
QString AddProjectButtonPage();

// ---- Favourites ----

// A "getfavlist" or "setfav" reply: "OK|" and the ID list. bOk when the reply has at least two parts and the
// first is "OK", the empty list after a final "|" included; FavList is then "," + the ID list with every "@"
// removed.
struct TFavReply {
    bool bOk = false;
    QString FavList;
};
TFavReply ParseFavReply(const QString& reply);

// What the "getfavlist" reply does to the frame's FavList, and whether page 1 is asked for next.
struct TFavListStep {
    QString FavList;
    bool bQueryPage = true;
};
TFavListStep GetFavListStep(const QString& reply, const QString& favList);

// What a "setfav" reply does: on success the new FavList; the tip in either case.
struct TSetFavStep {
    bool bOk = false;
    QString FavList;
    QString Tip;
};
// ifavopr: 0 the request added favourites, anything else removed them.
TSetFavStep SetFavStep(const QString& reply, const QString& favList, qint32 ifavopr);

// One list row as ChangeFav sees it: ticked by the user, or not.
struct TCheckedRow {
    QString ID;
    bool bChecked = false;
    QString Name{};
};
// The rows op (0 add, 1 remove) acts on, top to bottom: the ticked rows that are not favourites yet when adding, those
// that are when removing.
QList<TCheckedRow> ChangeFavRows(const QList<TCheckedRow>& rows, const QString& favList, qint32 op);
// The IDs of ChangeFavRows joined by ","; empty: nothing is to be sent.
QString ChangeFavIds(const QList<TCheckedRow>& rows, const QString& favList, qint32 op);
// The question before a change: how many projects, and the names of the first few.
QString ChangeFavQuestion(qint32 op, const QStringList& names);
// The tip when no ticked row is one op can act on.
QString NothingToChangeTip(qint32 op);
QString SetFavParams(qint32 op, const QString& ids);
