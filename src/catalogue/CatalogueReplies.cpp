/*
 * Turns the service's text replies about projects and favourites into rows, pager states and tips,
 * and builds the parameter text and questions that go the other way. The functions keep nothing
 * between calls: the caller passes in its favourites string and page numbers and stores what comes
 * back. ParseFavReply gives the favourites string the shape that IsFavourite searches, and that
 * search decides both a row's mark and which ticked rows a change may act on.
 */
#include "catalogue/CatalogueReplies.h"

#include "core/GetHttp.h"
#include "numbers/ProjectList.h"
#include "platform/SplitText.h"

#include <cmath>

namespace {

// Halfway values go to the even neighbour; the scaled value is exact for the prices that are halfway.
double RoundToThousandths(double v) {
    // 0.0625 scales to exactly 62.5 and stays at the even 62, giving 0.062; 0.1875 scales to 187.5
    // and goes up to 188, giving 0.188.
    const double scaled = v * 1000.0;
    // Past this size a double has no thousandths left to round.
    if (!(std::fabs(scaled) < 1e17))
        return v;
    const double lower = std::floor(scaled);
    const double rest = scaled - lower;
    double rounded = lower;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(lower, 2.0) != 0.0))
        rounded = lower + 1.0;
    return rounded / 1000.0;
}

} // namespace

QString TProRow::FavMark() const {
    return QString::fromUtf16(bFav ? FavMarkYes : FavMarkNo);
}

QStringList TProRow::Cells() const {
    return {ID, Name, TypeName, Price, Url, Status, FavMark()};
}

bool IsFavourite(const QString& favList, const QString& id) {
    // The commas on both sides keep the match to whole IDs: 34 is not found in ",12,345,". The
    // last ID of a list is found only when the list ends in a comma.
    return favList.contains(u',' + id + u',');
}

TProListReply ParseProList(const QString& reply, const QString& favList, const QLocale& locale) {
    TProListReply r;
    const QStringList lines = SplitLines(reply);
    if (lines.isEmpty())
        return r;
    r.bNoReply = false;
    r.Total = ReadDecimal(lines[0]);
    // Rows stays empty here, and with bNoReply already false AskAdd() becomes true.
    if (r.Total <= 0)
        return r;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].isEmpty())
            continue;
        const QStringList f = ProjectLineFields(lines[i]);
        // The code below reads up to f[5]. A shorter line is dropped without lowering Total, so
        // the page count still follows the number the service gave.
        if (f.size() < 6)
            continue;
        // The reply has its fields in another order than the columns: address at 2, price at 3,
        // type at 4.
        TProRow row;
        row.ID = f[0];
        row.Name = f[1];
        row.TypeName = ProtypeName(f[4]);
        row.Price = PriceText(f[3], locale);
        row.Url = f[2];
        row.Status = StatusText(f[5]);
        row.bFav = IsFavourite(favList, row.ID);
        r.Rows << row;
    }
    return r;
}

QString PriceText(const QString& text, const QLocale& locale) {
    QLocale loc = locale;
    // A price with group separators fails to parse and is shown as received; the formatted result
    // gets no separators either.
    loc.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    bool ok = false;
    const double v = loc.toDouble(text, &ok);
    if (!ok || !std::isfinite(v) || !(v > 0))
        return text;
    // Fifteen significant digits hide the binary remainder of the division, and the general format
    // drops trailing zeros, so 1.500 becomes 1.5. A positive price below half a thousandth shows
    // as 0.
    return loc.toString(RoundToThousandths(v), 'g', 15);
}

QString StatusText(const QString& text) {
    return text == QStringLiteral("1") ? QStringLiteral("审核中") : QStringLiteral("正常");
}

qint32 SumPages(qint32 total) {
    // 30 projects give 2 pages, 31 give 2 + 1 = 3. Adding the remainder's page separately avoids
    // the overflow that rounding up by adding to total first could cause.
    return total / ProPageSize + (total % ProPageSize != 0 ? 1 : 0);
}

TPagerState PagerState(qint32 iCurPage, qint32 total) {
    TPagerState s;
    s.iSumPage = SumPages(total);
    // On page 1 of 1 both flags are false, so no link leads anywhere.
    s.bFirst = iCurPage != 1;
    s.bLast = iCurPage != s.iSumPage;
    s.SumText = QStringLiteral("页数 %1/%2 共%3条记录").arg(iCurPage).arg(s.iSumPage).arg(total);
    return s;
}

qint32 PrevPage(qint32 iCurPage) {
    return iCurPage - 1 > 0 ? iCurPage - 1 : 1;
}

qint32 NextPage(qint32 iCurPage, qint32 iSumPage) {
    const qint32 next = iCurPage + 1 > iSumPage ? iSumPage : iCurPage + 1;
    // Before the first list reply there is no page count; page 0 is no page.
    return next < 1 ? 1 : next;
}

QString ProListParams(qint32 page, qint32 protype, const QString& searchKey, qint32 favtype) {
    // The key is joined on after the arg() calls, so a percent sign and digit in it cannot be
    // taken for a placeholder.
    return QStringLiteral("pagesize=%1&ipageno=%2&protype=%3&keystr=").arg(ProPageSize).arg(page).arg(protype) +
           EncodeQueryText(searchKey) + QStringLiteral("&favtype=") + QString::number(favtype);
}

QString AddProjectQuestion() {
    return QStringLiteral("没有相关的项目，是否立即添加！");
}

QString AddProjectButtonPage() {
    return QStringLiteral("/auth/addproject.aspx");
}

// ---- Favourites ----

TFavReply ParseFavReply(const QString& reply) {
    QString text = reply;
    // With bars as line breaks one splitter serves both: "OK|12,@345," becomes "OK" and
    // "12,@345,", and FavList ends up as ",12,345,".
    text.replace(u'|', u'\n');
    QStringList lines = SplitLines(text);
    // A bar at the very end still separates a part: "OK|" is success with no favourites, as when the last
    // one was removed.
    if (reply.endsWith(u'|'))
        lines << QString();
    TFavReply r;
    if (lines.size() < 2 || lines[0] != QStringLiteral("OK"))
        return r;
    r.bOk = true;
    QString ids = lines[1];
    ids.remove(u'@');
    r.FavList = u',' + ids;
    return r;
}

TFavListStep GetFavListStep(const QString& reply, const QString& favList) {
    // The exact word "null" empties the favourites and asks for no page. Any other reply that
    // fails to parse keeps the old list and still lets page 1 load.
    if (reply == QStringLiteral("null"))
        return {QString(), false};
    const TFavReply parsed = ParseFavReply(reply);
    return {parsed.bOk ? parsed.FavList : favList, true};
}

TSetFavStep SetFavStep(const QString& reply, const QString& favList, qint32 ifavopr) {
    const QString prefix = ifavopr != 0 ? QStringLiteral("取消") : QString();
    const TFavReply parsed = ParseFavReply(reply);
    if (!parsed.bOk)
        return {false, favList, prefix + QStringLiteral("收藏失败")};
    return {true, parsed.FavList, prefix + QStringLiteral("收藏成功")};
}

QList<TCheckedRow> ChangeFavRows(const QList<TCheckedRow>& rows, const QString& favList, qint32 op) {
    QList<TCheckedRow> chosen;
    for (const TCheckedRow& row : rows)
        if (row.bChecked && IsFavourite(favList, row.ID) == (op != 0))
            chosen << row;
    return chosen;
}

QString ChangeFavIds(const QList<TCheckedRow>& rows, const QString& favList, qint32 op) {
    QString ids;
    for (const TCheckedRow& row : ChangeFavRows(rows, favList, op)) {
        if (!ids.isEmpty())
            ids += u',';
        ids += row.ID;
    }
    return ids;
}

QString ChangeFavQuestion(qint32 op, const QStringList& names) {
    // The first three names tell which rows are meant; the count tells how many.
    constexpr qsizetype NamedCount = 3;
    QString list = names.mid(0, NamedCount).join(QStringLiteral("、"));
    if (names.size() > NamedCount)
        list += QStringLiteral(" 等");
    // The names are filled in last, so a "%1" inside a project name is not replaced by a later
    // arg().
    return QStringLiteral("确定要%1选定的%2个项目（%3）吗？")
        .arg(op == 0 ? QStringLiteral("收藏") : QStringLiteral("取消收藏"))
        .arg(names.size())
        .arg(list);
}

QString NothingToChangeTip(qint32 op) {
    return op == 0 ? QStringLiteral("请先勾选要收藏的项目") : QStringLiteral("请先勾选要取消收藏的已收藏项目");
}

QString SetFavParams(qint32 op, const QString& ids) {
    return QStringLiteral("favtype=%1&pid=").arg(op) + ids;
}
