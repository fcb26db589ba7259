// The plug-in's six exports and the proxy it is handed. They run inside the client's process and use its
// QApplication; without one every export but SetProxy does nothing. A call from another thread is carried over to
// the GUI thread.
#include "TipPanel.h"
#include "WebPage.h"
#include "platform/HttpProxy.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStringDecoder>
#include <QThread>

#include <cstdint>
#include <utility>

namespace {

QPointer<TTipPanel>& CurTip() {
    static QPointer<TTipPanel> tip;
    return tip;
}

QPointer<TGuidePanel>& CurGuide() {
    static QPointer<TGuidePanel> guide;
    return guide;
}

QPointer<TWebPage>& CurPage() {
    static QPointer<TWebPage> page;
    return page;
}

// Texts arrive as zero-terminated GBK bytes; null is the empty text.
QString FromGbk(const char* text) {
    if (!text)
        return {};
    QStringDecoder gbk("GBK");
    return gbk.isValid() ? QString(gbk.decode(QByteArrayView(text))) : QString::fromLocal8Bit(text);
}

template <typename F> void OnGuiThread(F&& work) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, std::forward<F>(work), Qt::QueuedConnection);
}

// A handle names a widget of this process while that widget lives, by its address or by its native window;
// anything else is no widget. The address is only compared, never followed, until a live widget has it.
QWidget* FindWidget(std::uintptr_t handle) {
    if (!handle)
        return nullptr;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets)
        if (reinterpret_cast<std::uintptr_t>(widget) == handle)
            return widget;
    return QWidget::find(static_cast<WId>(handle));
}

void Discard(QWidget* widget) {
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

} // namespace

extern "C" {

Q_DECL_EXPORT void showdlgInfo(const char* text, std::uint8_t center, std::uintptr_t owner, int ms) {
    OnGuiThread([text = FromGbk(text), center, owner, ms] {
        QRect area;
        if (center) {
            const QWidget* found = FindWidget(owner);
            const QWidget* window = found ? found->window() : nullptr;
            if (window && window->isVisible() && !window->isMinimized())
                area = window->frameGeometry();
        }
        if (!area.isValid() && QGuiApplication::primaryScreen())
            area = QGuiApplication::primaryScreen()->availableGeometry();
        Discard(CurTip());
        CurTip() = new TTipPanel(text, area, ms);
        CurTip()->show();
    });
}

Q_DECL_EXPORT void GuideInfo(std::uintptr_t control, const char* text) {
    OnGuiThread([text = FromGbk(text), control] {
        QWidget* target = FindWidget(control);
        if (!target)
            return;
        Discard(CurGuide());
        CurGuide() = new TGuidePanel(text, target);
        CurGuide()->show();
    });
}

Q_DECL_EXPORT void CloseGuide() {
    OnGuiThread([] { Discard(CurGuide()); });
}

Q_DECL_EXPORT void ShowWebUrl(std::uintptr_t owner, const char* url) {
    OnGuiThread([url = FromGbk(url), owner] {
        QWidget* area = FindWidget(owner);
        if (!area)
            return;
        // One page view at a time; on the same owner it is reloaded and keeps whether it is hidden, so a page
        // that arrives while tasks fill the area does not cover them.
        if (CurPage() && CurPage()->parentWidget() != area) {
            delete CurPage();
        }
        if (!CurPage())
            CurPage() = new TWebPage(area);
        CurPage()->Load(url);
    });
}

Q_DECL_EXPORT void HideWebUrl(std::uint8_t flag) {
    OnGuiThread([flag] {
        if (!CurPage())
            return;
        CurPage()->setVisible(flag != 0);
        if (flag)
            CurPage()->raise();
    });
}

Q_DECL_EXPORT void DelWebUrl() {
    OnGuiThread([] { delete CurPage(); });
}

// Not one of the six: the client hands over its proxy, which the page fetch must use too. The text is
// ProxyToText's, UTF-8; it takes effect for the next fetch, on whatever thread that runs.
Q_DECL_EXPORT void SetProxy(const char* proxyText) {
    SetHttpProxy(ProxyFromText(proxyText ? QByteArray(proxyText) : QByteArray()));
}

} // extern "C"
