#pragma once

#include "platform/HttpProxy.h"

#include <QString>

class TSysInfo;
class TUserInfo;

// Every read and write of client.cfg, in one place: the start's read, the saves of the user's choices, the
// first-use marks and the notices' switch. The first write that cannot keep everything is told to the user once.
class TSettingsStore final {
public:
    TSettingsStore() = default;
    ~TSettingsStore() = default;
    Q_DISABLE_COPY_MOVE(TSettingsStore)

    // client.cfg in the configuration folder of this run.
    static QString SettingsPath();

    // Reads the file into user and sys; true on the first start (no desktop launcher made yet), which
    // FirstStartDone marks as over.
    bool LoadPara(TUserInfo& user, TSysInfo& sys);
    void FirstStartDone();
    // A password that cannot be stored exactly is not stored at all, and the user hears of it.
    bool SavePara(const TUserInfo& user, const TSysInfo& sys);
    void SetFirstTip();
    // The notices' switch; a failed write is not told, the switch still holds for this run.
    void SetNotify(bool on);
    // Copying codes as they arrive; like the notices' switch.
    void SetAutoCopy(bool on);
    // The proxy, its password enciphered like the login's; it holds for this run whatever could be kept. Like
    // SavePara, a password that cannot be stored exactly is not stored, and the user hears of it.
    bool SetProxy(const THttpProxy& proxy);

    // As read at the start: the first-use tips were shown; codes are told by notices.
    bool FirstTip() const { return bfirsttip; }
    bool Notify() const { return bnotify; }
    bool AutoCopy() const { return bautocopy; }
    // As read at the start, with its password, or as last set.
    const THttpProxy& Proxy() const { return proxy; }

private:
    void ReportUnsaved();

    bool bfirsttip = false;
    bool bnotify = true;
    bool bautocopy = false;
    THttpProxy proxy;
    bool bSaveWarned = false;
};
