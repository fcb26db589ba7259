#pragma once

#include <QLibrary>
#include <QString>
#include <QtGlobal>

#include <cstdint>

class QWidget;

// File name of the optional tips/guide/web-page plug-in beside the executable.
QString PluginFileName();

// The handle by which the plug-in finds a widget: its address, which the plug-in looks up among the application's
// live widgets. A native window handle would do as well, but asking a control for one makes the control and all
// its ancestors native windows, and those are left behind, unpainted, when the window system recreates the main
// window (as switching stay-on-top does on X11).
quintptr PluginHandle(const QWidget* widget);

// Forwards tips, guide tips and the embedded web page to the optional plug-in library. Without the
// library, tips fall back to an information box and everything else does nothing.
class TPlugin final {
public:
    // Texts travel as zero-terminated GBK bytes (null for empty); owners are PluginHandle()s. The
    // types are the exports' own (std::uintptr_t, not Qt's quintptr, a distinct type of the same size), since
    // a call through a pointer of another function type is undefined.
    using TShowdlgInfo = void (*)(const char* text, std::uint8_t center, std::uintptr_t owner, int ms);
    using TGuideInfo = void (*)(std::uintptr_t control, const char* text);
    using TCloseGuide = void (*)();
    using TShowWebUrl = void (*)(std::uintptr_t owner, const char* url);
    using THideWebUrl = void (*)(quint8 flag);
    using TDelWebUrl = void (*)();
    // Our own addition: the plug-in fetches its page with a copy of the HTTP layer, which needs the client's proxy.
    using TSetProxy = void (*)(const char* proxyText);

    // Loads AppDir + PluginFileName(); ownen is the main window's handle.
    explicit TPlugin(quintptr ownen);
    // The library stays loaded for the rest of the program.
    ~TPlugin() = default;
    Q_DISABLE_COPY_MOVE(TPlugin)

    bool Loaded() const { return LibHandle; }

    void FShowdlgInfo(const QString& sinfo, int itime, bool Center);
    void FGuideInfo(quintptr OWner, const QString& sinfo);
    void FCloseGuide();
    void FShowWebUrl(quintptr OWner, const QString& surl);
    void FHideWebUrl(bool b);
    void FDelWebUrl();
    // Hands the proxy (ProxyToText) to a plug-in that has the export "SetProxy"; others are skipped.
    void FSetProxy(const QByteArray& proxyText);

private:
    QLibrary lib;
    bool LibHandle = false;
    quintptr FOwnen = 0;
    TShowdlgInfo pShowdlgInfo = nullptr;
    TGuideInfo pGuideInfo = nullptr;
    TCloseGuide pCloseGuide = nullptr;
    TShowWebUrl pShowWebUrl = nullptr;
    THideWebUrl pHideWebUrl = nullptr;
    TDelWebUrl pDelWebUrl = nullptr;
    TSetProxy pSetProxy = nullptr;
};

// A transient tip through the plug-in, or an information box when there is none (nullptr) or it is not loaded.
void ShowTip(TPlugin* plugin, const QString& text, bool center, int ms);
