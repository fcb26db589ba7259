#pragma once

#include <QString>

class QWidget;
class TAppContext;

// What the code tab and its tasks ask of the plug-in: a guide tip at one of their controls, closing it, and the
// information page in the task area. The calls go to the context's plug-in; a test installs a recorder instead,
// since the plug-in's own effects cannot be read back.
class TCodeTabPluginCalls {
public:
    virtual ~TCodeTabPluginCalls() = default;
    virtual void GuideInfo(QWidget* control, const QString& text) = 0;
    virtual void CloseGuide() = 0;
    virtual void ShowWebUrl(QWidget* owner, const QString& url) = 0;
    virtual void HideWebUrl(bool b) = 0;
};

// Installs the recorder (not owned); nullptr sends the calls to the plug-in again.
void SetCodeTabPluginCalls(TCodeTabPluginCalls* calls);

void PluginGuideInfo(TAppContext& ctx, QWidget* control, const QString& text);
void PluginCloseGuide(TAppContext& ctx);
void PluginShowWebUrl(TAppContext& ctx, QWidget* owner, const QString& url);
void PluginHideWebUrl(TAppContext& ctx, bool b);
