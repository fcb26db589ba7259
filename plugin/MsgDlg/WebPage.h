#pragma once

#include "PageFetch.h"

#include <QTextBrowser>

#include <atomic>
#include <memory>
#include <mutex>

// A read-only page that covers its owner widget and follows its size. The text is fetched on a worker thread;
// the view never loads files, images or other resources, and links open in the desktop browser.
class TWebPage final : public QTextBrowser {
    Q_OBJECT
public:
    explicit TWebPage(QWidget* owner);
    ~TWebPage() override;
    Q_DISABLE_COPY_MOVE(TWebPage)

    // Shows the loading text at once and the page (or the failure text) when the fetch ends; a newer Load
    // abandons the older fetch.
    void Load(const QString& url);
    QString Url() const { return pageUrl; }

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shared with one worker thread: the worker posts its result only while receiver is set, under the lock,
    // so the view can never be destroyed halfway through a post.
    struct TFetchJob {
        std::atomic<bool> abandon{false};
        std::mutex lock;
        TWebPage* receiver = nullptr;
    };

    void Abandon();
    void ShowReply(const TPageReply& reply);
    void OpenLink(const QUrl& link);

    QString pageUrl;
    std::shared_ptr<TFetchJob> job;
};
