/*
 * Turns a project search into request parameters and the service's text reply into project
 * records, combo items and panel text. SearchQuery and GetFavProParams shape the request;
 * ParseFavPro splits the reply into lines and fields, fills one TFavPro per usable line and builds
 * the items from that same list. Item 0 is the summary, so project i stands at item i + 1.
 * Malformed numbers read as zero and short lines are skipped, so one bad line does not spoil the
 * rest.
 */
#include "numbers/ProjectList.h"

#include "core/GetHttp.h"
#include "platform/SplitText.h"

#include <cmath>

qint32 ReadDecimal(const QString& text) {
    bool ok = false;
    const qint32 v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

QStringList ProjectLineFields(const QString& line) {
    return line.split(u'`');
}

namespace {

double ReadCost(const QString& text, const QLocale& locale) {
    QLocale loc = locale;
    // A price never carries group separators; "1,5" must not be read as 15.
    loc.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = loc.toDouble(text, &ok);
    // An infinity or NaN becomes 0 as well, so a parsed Cost is finite.
    return ok && std::isfinite(v) ? v : 0.0;
}

} // namespace

void TFavPro::SetPUrl(const QString& url) {
    // The lowered copy serves the prefix test alone; the stored text keeps its letter case, which
    // can matter in a URL's path.
    _PUrl = url.toLower().startsWith(QStringLiteral("http")) ? url : QStringLiteral("http://") + url;
}

void TFavPro::Clear() {
    *this = TFavPro();
}

void TFavPro::Copy(const TFavPro& src) {
    *this = src;
}

QString ProtypeName(const QString& code) {
    if (code == QStringLiteral("0"))
        return QStringLiteral("收短信");
    if (code == QStringLiteral("1"))
        return QStringLiteral("发短信");
    if (code == QStringLiteral("2"))
        return QStringLiteral("收发短信");
    return QString();
}

TFavProQuery SearchQuery(const QString& editText) {
    const QString key = TrimBlanks(editText);
    if (key.isEmpty())
        return {0, QString()};
    return {1, key};
}

QString GetFavProParams(const TFavProQuery& query) {
    // The key is appended after arg() has run, since a percent sign in it could otherwise be taken
    // for a place marker.
    return QStringLiteral("type=%1&key=").arg(query.itype) + EncodeQueryText(query.keystr);
}

TFavProReply ParseFavPro(const QString& reply, const QString& searchKey, const QLocale& locale) {
    TFavProReply r;
    const QStringList lines = SplitLines(reply);
    // The count line only says whether a list follows; the lines themselves are what is read.
    if (!lines.isEmpty() && ReadDecimal(lines[0]) > 0) {
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i].isEmpty())
                continue;
            const QStringList f = ProjectLineFields(lines[i]);
            // Index 7 is the highest one read below, so eight fields are the minimum; further
            // fields are ignored.
            if (f.size() < 8)
                continue;
            TFavPro p;
            p.PID = ReadDecimal(f[0]);
            p.PName = f[1];
            p.SetPUrl(f[2]);
            p.Cost = ReadCost(f[3], locale);
            p.Protype = ReadDecimal(f[4]);
            p.Info = f[6];
            p.RecvMob = f[7];
            r.Projects << p;
        }
    }
    if (r.Projects.isEmpty()) {
        r.Items << QStringLiteral("暂无记录");
        if (!TrimBlanks(searchKey).isEmpty())
            r.AskText = QStringLiteral("没有相关的项目，是否立即添加一个项目？");
        return r;
    }
    // Counts the projects parsed, not the reply's first line: an announced 5 with 3 usable lines
    // shows 3.
    r.Items << QStringLiteral("共有%1个项目").arg(r.Projects.size());
    for (const TFavPro& p : r.Projects)
        r.Items << FavProItemText(p);
    return r;
}

QString FavProItemText(const TFavPro& project) {
    return project.PName + QStringLiteral(" (") + ProtypeName(QString::number(project.Protype)) + u')';
}

QString ProjectInfoText(const TFavPro& project, const QLocale& locale) {
    QLocale loc = locale;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // LF before CR, not CR LF: the panel's text is defined with that order.
    const QString end = QStringLiteral("\n\r");
    return QStringLiteral("项目ID：") + QString::number(project.PID) + end + QStringLiteral("项目名称 :") +
           project.PName + end + QStringLiteral("项目单价 :") + loc.toString(project.Cost, 'g', 15) + end +
           QStringLiteral("项目说明 :") + project.Info + end;
}

QString AddProjectPage() {
    return QStringLiteral("/User/Add_project.aspx");
}
