#pragma once

#include "extract/structutil.h"
#include "platform/HttpProxy.h"
#include "platform/ProfileFile.h"

#include <QString>

class TSysInfo;
class TUserInfo;

// What a read of the settings file gives besides the user and extraction settings.
struct TSettingsLoad {
    bool firsttip = false; // the first-use tips were shown
    bool first = false;    // the first start is over: the desktop shortcut exists
    bool notify = true;    // codes arriving while the window is out of sight are told by a notice
    bool autocopy = false; // a code goes to the clipboard as it arrives
    THttpProxy proxy;      // with its password deciphered, as the login's
};

// How a save went; anything but Complete() is worth the one warning to the user.
struct TSettingsSave {
    bool written = false;    // the file holds every key exactly as given (the password aside, below)
    bool pwdRefused = false; // the password cannot be stored exactly, so "pwd" or "proxypwd" was written empty
    bool Complete() const { return written && !pwdRefused; }
};

// The client's settings file (section "config"): the user's login choices, the extraction and
// window settings, the two first-use marks and the proxy. The remembered passwords (the login's and
// the proxy's) are kept enciphered under the settings-file key.
class TSettingsFile final {
public:
    static constexpr char16_t Section[] = u"config";
    // A file without "getkey" gets the recommended keywords; a stored keyword text is kept as it is.
    static constexpr const char16_t* DefaultGetKey = RecommendedGetKey;

    TSettingsFile(QString path, QString key, TProfileStorage& storage = TProfileStorage::Disk());

    const QString& Path() const { return FFile.Path(); }

    // Reads the file once into user (user, pwd deciphered, repwd, autologin) and sys (wintop,
    // codetime, codetype, autogetcode, getkey, autorelease). Missing keys and values that are not integers give
    // the defaults; a stored password that cannot be deciphered reads as none. Removes first what an
    // earlier process, ended in the middle of a write, left of its temporary files.
    TSettingsLoad Load(TUserInfo& user, TSysInfo& sys);
    // Writes the ten keys of the user's choices in one replacement of the file; "pwd" is empty
    // unless user.repwd is set and the password can be enciphered exactly.
    TSettingsSave Save(const TUserInfo& user, const TSysInfo& sys);
    // "firsttip" = 1 and "first" = 1; false when the file could not be written.
    bool SetFirstTip();
    bool SetFirst();
    // "notify" = 1 or 0; false when the file could not be written.
    bool SetNotify(bool on);
    // "autocopy" = 1 or 0; false when the file could not be written.
    bool SetAutoCopy(bool on);
    // The proxy keys ("proxy", "proxytype", "proxyhost", "proxyport", "proxyuser", "proxypwd") in one replacement
    // of the file; "proxypwd" is enciphered like "pwd", and empty without a user or when the password cannot be
    // stored exactly.
    TSettingsSave SetProxy(const THttpProxy& proxy);

private:
    TProfileFile FFile;
    QString FKey;
};
