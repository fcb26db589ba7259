/*
 * A text browser laid over its owner that shows a page fetched on a detached thread. Load drops
 * the previous job and starts a new one; view and worker share the job, and the worker hands its
 * reply back to the view's thread as a queued call that ends in ShowReply.
 */
#include "WebPage.h"

#include <QDesktopServices>
#include <QEvent>
#include <QPointer>

#include <thread>

TWebPage::TWebPage(QWidget* owner) : QTextBrowser(owner) {
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTextBrowser::anchorClicked, this, &TWebPage::OpenLink);
    owner->installEventFilter(this);
    setGeometry(owner->rect());
    show();
    raise();
}

TWebPage::~TWebPage() {
    Abandon();
}

void TWebPage::Abandon() {
    if (!job)
        return;
    job->abandon = true;
    // Waits out a worker that is just posting; once receiver is cleared, the worker no longer
    // touches the view.
    const std::lock_guard guard(job->lock);
    job->receiver = nullptr;
    job.reset();
}

void TWebPage::Load(const QString& url) {
    Abandon();
    pageUrl = url;
    setPlainText(QStringLiteral("正在加载..."));
    if (!IsHttpAddress(url)) {
        ShowReply(TPageReply());
        return;
    }
    job = std::make_shared<TFetchJob>();
    job->receiver = this;
    std::thread([fetch = job, url, guard = QPointer<TWebPage>(this)] {
        const TPageReply reply = FetchPage(url, fetch->abandon);
        const std::lock_guard lock(fetch->lock);
        if (!fetch->receiver || fetch->abandon)
            return;
        QMetaObject::invokeMethod(
            fetch->receiver,
            [guard, fetch, reply] {
                // Checked again because a newer Load or the view's destruction can come between
                // the post and this call.
                if (guard && !fetch->abandon)
                    guard->ShowReply(reply);
            },
            Qt::QueuedConnection);
    }).detach();
}

void TWebPage::ShowReply(const TPageReply& reply) {
    job.reset();
    if (!reply.ok)
        setPlainText(QStringLiteral("页面加载失败") + QLatin1Char('\n') + pageUrl);
    else if (reply.html)
        setHtml(reply.text);
    else
        setPlainText(reply.text);
}

// An empty result keeps images and style sheets named by the page from being loaded.
QVariant TWebPage::loadResource(int, const QUrl&) {
    return {};
}

bool TWebPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QTextBrowser::eventFilter(watched, event);
}

void TWebPage::OpenLink(const QUrl& link) {
    // Resolved first, so a relative link takes the page's scheme and passes the test below.
    const QUrl target = QUrl(pageUrl).resolved(link);
    if (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(target);
}
