#include "numbers/CodeTabPlugin.h"

#include "core/AppContext.h"
#include "core/DllImport.h"

#include <QWidget>

namespace {

TCodeTabPluginCalls* Recorder = nullptr;

TPlugin* LoadedPlugin(TAppContext& ctx) {
    TPlugin* plugin = ctx.Plugin.get();
    return plugin && plugin->Loaded() ? plugin : nullptr;
}

} // namespace

void SetCodeTabPluginCalls(TCodeTabPluginCalls* calls) {
    Recorder = calls;
}

void PluginGuideInfo(TAppContext& ctx, QWidget* control, const QString& text) {
    if (Recorder) {
        Recorder->GuideInfo(control, text);
        return;
    }
    if (TPlugin* plugin = LoadedPlugin(ctx); plugin && control)
        plugin->FGuideInfo(PluginHandle(control), text);
}

void PluginCloseGuide(TAppContext& ctx) {
    if (Recorder) {
        Recorder->CloseGuide();
        return;
    }
    if (TPlugin* plugin = LoadedPlugin(ctx))
        plugin->FCloseGuide();
}

void PluginShowWebUrl(TAppContext& ctx, QWidget* owner, const QString& url) {
    if (Recorder) {
        Recorder->ShowWebUrl(owner, url);
        return;
    }
    if (TPlugin* plugin = LoadedPlugin(ctx); plugin && owner)
        plugin->FShowWebUrl(PluginHandle(owner), url);
}

void PluginHideWebUrl(TAppContext& ctx, bool b) {
    if (Recorder) {
        Recorder->HideWebUrl(b);
        return;
    }
    if (TPlugin* plugin = LoadedPlugin(ctx))
        plugin->FHideWebUrl(b);
}
