#pragma once

#include "core/ApiDispatch.h"

#include <QString>
#include <functional>
#include <memory>

class TPlugin;
class TSysInfo;
class TUserInfo;

// The shared program state that the main window, its frames and their tasks reach: the user and token,
// the extraction settings, the chosen server, the plug-in, the reply handlers and the request starter.
// It outlives every window, so a frame may read it while it is torn down; a test builds one without a
// main window or a login.
class TAppContext final {
public:
    using TRequestStarter = std::function<void(const QString& cmd, const QString& surl, int isleep)>;

    // Creates UserInfo and SysInfo and makes them the program's.
    TAppContext();
    ~TAppContext();
    Q_DISABLE_COPY_MOVE(TAppContext)

    TUserInfo& User() { return *user; }
    TSysInfo& Sys() { return *sys; }
    // "http://host[:port]/" of the chosen server; empty until the probe has ended.
    const QString& BaseUrl() const;
    // The plug-in once the start has created it; nullptr before (tips then fall back to boxes).
    TPlugin* Plugin() const { return plugin.get(); }
    void SetPlugin(std::unique_ptr<TPlugin> created);
    TApiDispatch& Dispatch() { return dispatch; }

    // Starts a request of the main window (ExecCMD); does nothing until a starter is set.
    void ExecCMD(const QString& cmd, const QString& surl, int isleep) const;
    void SetRequestStarter(TRequestStarter starter) { requestStarter = std::move(starter); }

    // Writes the settings file (SavePara) and the first-tip flag (SetFirstTip); no-ops until set.
    std::function<bool()> SavePara;
    std::function<void()> SetFirstTip;

private:
    std::unique_ptr<TUserInfo> user;
    std::unique_ptr<TSysInfo> sys;
    std::unique_ptr<TPlugin> plugin;
    TApiDispatch dispatch;
    TRequestStarter requestStarter;
};

// The context of the running program (the one most recently created), nullptr when there is none.
TAppContext* AppContext();
