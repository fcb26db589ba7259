#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// One project as the code tab holds it: what a get-numbers request and its tasks need to know.
class TFavPro final {
public:
    qint32 PID = 0;
    QString PName;
    double Cost = 0.0;
    // 0 receive SMS, 1 send SMS, 2 receive and send.
    qint32 Protype = 0;
    QString Info;
    // The numbers an SMS may be sent to, separated by ",".
    QString RecvMob;

    // The registration page; a value that does not start with "http" (any case) gets "http://"
    // in front, so an empty value becomes "http://".
    QString PUrl() const { return _PUrl; }
    void SetPUrl(const QString& url);

    void Clear();
    void Copy(const TFavPro& src);

private:
    QString _PUrl;
};

// Numbers the server writes in decimal; anything else, out-of-range values included, reads as 0.
qint32 ReadDecimal(const QString& text);
// The fields of one project line of a list reply, separated by the backquote. An empty last field counts: a
// project without receiving numbers ends in a backquote and still has all its fields.
QStringList ProjectLineFields(const QString& line);

// "0" → "收短信", "1" → "发短信", "2" → "收发短信"; any other code gives an empty name.
QString ProtypeName(const QString& code);

// What the project list is asked for: type 0 with an empty key lists every project, type 1
// searches by key.
struct TFavProQuery {
    quint8 itype = 0;
    QString keystr;
};

// The query of the search button for the text of the search edit.
TFavProQuery SearchQuery(const QString& editText);
// The parameter text of "getfavpro"; the key is encoded as one value, so it reaches the server as typed.
QString GetFavProParams(const TFavProQuery& query);

// A "getfavpro" reply taken apart: the projects in reply order and the project combo's items,
// whose item 0 (the summary or "暂无记录") is the one to select.
struct TFavProReply {
    QList<TFavPro> Projects;
    QStringList Items;
    // The add-project question, asked when nothing was found for a typed search key; empty otherwise.
    QString AskText;
};

// searchKey is the search edit's text when the reply arrives; Cost is read with locale's decimal
// separator.
TFavProReply ParseFavPro(const QString& reply, const QString& searchKey = QString(),
                         const QLocale& locale = QLocale::system());

// The combo item of a project: its name and its type's name in brackets.
QString FavProItemText(const TFavPro& project);
// The text of the project information panel.
QString ProjectInfoText(const TFavPro& project, const QLocale& locale = QLocale::system());

// The service page that the add-project question opens on OK.
QString AddProjectPage();
