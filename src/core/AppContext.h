#pragma once

#include "account/UserInfo.h"
#include "core/ApiDispatch.h"
#include "core/DllImport.h"
#include "extract/structutil.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TSettingsStore;
struct THttpProxy;

// What changes for every part of the client at once; parts connect with themselves as receivers.
class TAppEvents final : public QObject {
    Q_OBJECT
public:
    TAppEvents() = default;
    ~TAppEvents() override = default;
    Q_DISABLE_COPY_MOVE(TAppEvents)

signals:
    // The number tasks' poll time (GetCodeTime) was changed.
    void CodeTimeChanged();
};

// The shared program state that the main window, its features and their tasks reach: the user and token, the
// extraction settings, the chosen server, the plug-in, the reply handlers, the request starter and the settings
// store. It outlives every window, so a frame may read it while it is torn down; a test builds one without a main
// window or a login.
class TAppContext final {
public:
    // Starts a request and returns its call's id, 0 when nothing was sent.
    using TRequestStarter = std::function<quint64(const QString& cmd, const QString& surl, int isleep, TApiCall about)>;

    TAppContext();
    ~TAppContext();
    Q_DISABLE_COPY_MOVE(TAppContext)

    TUserInfo UserInfo;
    TSysInfo SysInfo;
    // "http://host[:port]/" of the chosen server; empty until the probe has ended.
    QString ApiBaseUrl;
    // The plug-in once the start has created it; nullptr before (tips then fall back to boxes).
    std::unique_ptr<TPlugin> Plugin;
    // The code tab's project list has been received since the last start or logout.
    bool FavProLoaded = false;
    // Wording of the busy overlay; empty means the default wording.
    QString WaitText;
    // False while a request of the main window is pending.
    bool ReplyHandled = false;
    // The user logged out and has not logged in again: the tasks poll on, but nothing is rented, released or sent.
    bool LoggedOut = false;
    // The service no longer knows the session's token (a login elsewhere, or a restart of the service): the tasks
    // wait for the next login.
    bool SessionLapsed = false;

    TApiDispatch& Dispatch() { return dispatch; }
    TAppEvents& Events() { return events; }
    // Every read and write of client.cfg.
    TSettingsStore& Settings() { return *settings; }

    // Starts a request with the busy display (ExecCMD); does nothing until a starter is set. about: what the request
    // is about (numbers, count, quiet), which its reply's handler gets back with the session it was signed for.
    // Returns the call's id, 0 when nothing was sent.
    quint64 ExecCMD(const QString& cmd, const QString& surl, int isleep, TApiCall about = {}) const;
    void SetRequestStarter(TRequestStarter starter) { requestStarter = std::move(starter); }

    // Asks for the account figures ("getUserInfos").
    void GetUserInfo() const;
    // A request signed for user with token was answered "login_error". While that is the session in use (logged in,
    // not logged out), the session has lapsed: the lapse handler runs once, and true is returned, now and for every
    // later answer of the kind, so that nobody tells the error on their own. False without a handler, or for a request
    // of another session, whose error is told as ever.
    bool LoginErrorAnswered(const QString& user, const QString& token);
    void SetLapseHandler(std::function<void()> handler) { lapseHandler = std::move(handler); }
    // The address that opens page of the service logged in as the current user; empty when the name or password
    // cannot be enciphered exactly.
    QString MainUrl(const QString& page) const;
    // Opens that address, or tells why it cannot.
    void GoMainUrl(const QString& page) const;
    // Writes the user and the extraction settings to client.cfg; false when not everything could be kept.
    bool SavePara();
    // Marks the first-use tips as shown in client.cfg.
    void SetFirstTip();
    // The code notices' switch: as read at the start, and kept in client.cfg when changed.
    bool Notify() const;
    void SetNotify(bool on);
    // Copying each code to the clipboard as it arrives: as read at the start, and kept in client.cfg when changed.
    bool AutoCopy() const;
    void SetAutoCopy(bool on);
    // The proxy every request uses; setting it keeps it in client.cfg and applies it at once, to requests of the
    // program and of the plug-in. False when client.cfg could not keep all of it (the user has been told).
    const THttpProxy& Proxy() const;
    bool SetProxy(const THttpProxy& proxy);
    // Applies the proxy the settings hold; the start calls it once the settings and once the plug-in are there.
    void ApplyProxy() const;

private:
    TApiDispatch dispatch;
    TAppEvents events;
    std::function<void()> lapseHandler;
    std::unique_ptr<TSettingsStore> settings;
    TRequestStarter requestStarter;
};
