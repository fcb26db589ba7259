/*
 * Loads an optional library and passes calls on to the exports found in it. The constructor
 * resolves each export once; a failed load leaves LibHandle false and the pointers null, and the
 * forwarding methods test both before calling. Only tips have a substitute: ShowTipWithoutPlugin
 * takes over when there is no plug-in object or no loaded library. Texts given as QString go
 * through TAnsiArg, which converts them for a single call.
 */
#include "core/DllImport.h"

#include "core/Global.h"
#include "platform/AnsiCodec.h"

namespace {

// Keeps the bytes alive for the duration of one call; empty text is passed as null.
class TAnsiArg {
public:
    explicit TAnsiArg(const QString& text) : bytes(ToAnsi(text)) {}
    const char* get() const { return bytes.isEmpty() ? nullptr : bytes.constData(); }

private:
    QByteArray bytes;
};

// Gives null for a missing export, so a library with only some of them stays usable and calls for
// the rest do nothing.
template <typename T> T Resolve(QLibrary& lib, const char* name) {
    // Function pointers from a library symbol: the only cast that expresses it.
    return reinterpret_cast<T>(lib.resolve(name));
}

} // namespace

QString PluginFileName() {
#ifdef Q_OS_WIN
    return QStringLiteral("MsgDlg.dll");
#else
    return QStringLiteral("MsgDlg.so");
#endif
}

quintptr PluginHandle(const QWidget* widget) {
    return reinterpret_cast<quintptr>(widget);
}

TPlugin::TPlugin(quintptr ownen) : FOwnen(ownen) {
    lib.setFileName(AppDir() + PluginFileName());
    if (!lib.load())
        return;
    LibHandle = true;
    pShowdlgInfo = Resolve<TShowdlgInfo>(lib, "showdlgInfo");
    pGuideInfo = Resolve<TGuideInfo>(lib, "GuideInfo");
    pCloseGuide = Resolve<TCloseGuide>(lib, "CloseGuide");
    pShowWebUrl = Resolve<TShowWebUrl>(lib, "ShowWebUrl");
    pHideWebUrl = Resolve<THideWebUrl>(lib, "HideWebUrl");
    pDelWebUrl = Resolve<TDelWebUrl>(lib, "DelWebUrl");
    pSetProxy = Resolve<TSetProxy>(lib, "SetProxy");
}

void TPlugin::FShowdlgInfo(const QString& sinfo, int itime, bool Center) {
    if (!LibHandle) {
        ShowTipWithoutPlugin(sinfo, Center, itime);
        return;
    }
    // The export takes the centre flag and the owner before the time, while this method takes the
    // time before the flag.
    if (pShowdlgInfo)
        pShowdlgInfo(TAnsiArg(sinfo).get(), Center ? 1 : 0, FOwnen, itime);
}

void TPlugin::FGuideInfo(quintptr OWner, const QString& sinfo) {
    if (LibHandle && pGuideInfo)
        pGuideInfo(OWner, TAnsiArg(sinfo).get());
}

void TPlugin::FCloseGuide() {
    if (LibHandle && pCloseGuide)
        pCloseGuide();
}

void TPlugin::FShowWebUrl(quintptr OWner, const QString& surl) {
    if (LibHandle && pShowWebUrl)
        pShowWebUrl(OWner, TAnsiArg(surl).get());
}

void TPlugin::FHideWebUrl(bool b) {
    if (LibHandle && pHideWebUrl)
        pHideWebUrl(b ? 1 : 0);
}

void TPlugin::FDelWebUrl() {
    if (LibHandle && pDelWebUrl)
        pDelWebUrl();
}

void TPlugin::FSetProxy(const QByteArray& proxyText) {
    // Empty text arrives as an empty string here, not as null as with TAnsiArg, since constData
    // never gives null.
    if (LibHandle && pSetProxy)
        pSetProxy(proxyText.constData());
}

void ShowTip(TPlugin* plugin, const QString& text, bool center, int ms) {
    if (plugin)
        plugin->FShowdlgInfo(text, ms, center);
    else
        ShowTipWithoutPlugin(text, center, ms);
}
