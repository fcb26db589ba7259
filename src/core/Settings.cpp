/*
 * Maps the user's, extraction and proxy settings to keys of one section of the settings file and
 * back. Loading takes every value from a single read and replaces missing or unusable ones with
 * defaults. The two large saves each gather their keys into one list and write it in one call,
 * while the marks and switches are written singly. Passwords pass through the cipher helpers in
 * both directions, and a cipher failure becomes an empty password instead of an exception for the
 * caller.
 */
#include "core/Settings.h"

#include "account/UserInfo.h"
#include "core/Des.h"
#include "extract/structutil.h"

#include <utility>

namespace {

QString SectionName() {
    return QString::fromUtf16(TSettingsFile::Section);
}

// ReadBool reads these keys back in Load, so the written form has to stay one it understands.
QString Flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The remembered passwords, the login's and the proxy's, are kept enciphered under the settings-file key. A stored
// password that cannot be deciphered reads as none, so a damaged file only costs a retyped password.
QString ReadPassword(const TProfileDocument& doc, const QString& name, const QString& key) {
    const QString stored = doc.ReadString(SectionName(), name, QString());
    // Nothing stored means no password, so the cipher is not called at all.
    if (stored.isEmpty())
        return {};
    try {
        return DesDecryptHex(stored, key);
    } catch (const EDesError&) {
        return {};
    }
}

// A password as the file keeps it. One that would come back changed is not remembered (empty), and refused says so,
// so the rest can still be saved and the user told.
QString PasswordForFile(const QString& pwd, const QString& key, bool& refused) {
    try {
        return DesEncryptHex(pwd, key);
    } catch (const EDesError&) {
        // Only ever set to true here, so the caller must start it at false, as TSettingsSave does.
        refused = true;
        return {};
    }
}

} // namespace

TSettingsFile::TSettingsFile(QString path, QString key, TProfileStorage& storage)
    : FFile(std::move(path), storage), FKey(std::move(key)) {}

TSettingsLoad TSettingsFile::Load(TUserInfo& user, TSysInfo& sys) {
    FFile.RemoveStaleTemporaries();
    const QString section = SectionName();
    // All values below come from this one snapshot, so a write happening meanwhile cannot mix old
    // and new settings.
    const TProfileDocument doc = FFile.Read();
    user.user = doc.ReadString(section, QStringLiteral("user"), QString());
    user.pwd = ReadPassword(doc, QStringLiteral("pwd"), FKey);
    user.repwd = doc.ReadBool(section, QStringLiteral("repwd"), false);
    user.autologin = doc.ReadBool(section, QStringLiteral("autologin"), false);
    sys.WinTop = doc.ReadBool(section, QStringLiteral("wintop"), false);
    sys.SetGetCodeTime(doc.ReadInteger(section, QStringLiteral("codetime"), 3));
    sys.CodeType = static_cast<qint8>(doc.ReadInteger(section, QStringLiteral("codetype"), 0));
    sys.AutoGetCode = doc.ReadBool(section, QStringLiteral("autogetcode"), true);
    sys.AutoRelease = doc.ReadBool(section, QStringLiteral("autorelease"), false);
    sys.SetGetKey(doc.ReadString(section, QStringLiteral("getkey"), QString::fromUtf16(DefaultGetKey)));
    TSettingsLoad load;
    load.firsttip = doc.ReadBool(section, QStringLiteral("firsttip"), false);
    load.first = doc.ReadBool(section, QStringLiteral("first"), false);
    load.notify = doc.ReadBool(section, QStringLiteral("notify"), true);
    load.autocopy = doc.ReadBool(section, QStringLiteral("autocopy"), false);
    // The mode is stored as the number of its enumerator. It is checked before the cast, because a
    // hand-edited file can hold anything: 7 or -1 falls back to System, as a missing key does.
    const int mode = doc.ReadInteger(section, QStringLiteral("proxy"), static_cast<int>(TProxyMode::System));
    load.proxy.mode = mode >= 0 && mode <= 2 ? static_cast<TProxyMode>(mode) : TProxyMode::System;
    // Only 1 selects Socks5; any other number reads as Http. SetProxy writes the enumerator's
    // number, so Socks5 must keep the value 1 for a saved choice to come back.
    load.proxy.type =
        doc.ReadInteger(section, QStringLiteral("proxytype"), 0) == 1 ? TProxyType::Socks5 : TProxyType::Http;
    load.proxy.host = doc.ReadString(section, QStringLiteral("proxyhost"), QString());
    load.proxy.port = doc.ReadInteger(section, QStringLiteral("proxyport"), 0);
    load.proxy.user = doc.ReadString(section, QStringLiteral("proxyuser"), QString());
    // A password is only ever used with a user; one left without is not read.
    if (!load.proxy.user.isEmpty())
        load.proxy.password = ReadPassword(doc, QStringLiteral("proxypwd"), FKey);
    return load;
}

// Covers the login, window and extraction choices only. The first-use marks, the notice and copy
// switches and the proxy are not in the list; a new key of theirs belongs in their own setters.
TSettingsSave TSettingsFile::Save(const TUserInfo& user, const TSysInfo& sys) {
    TSettingsSave save;
    // With repwd off, the empty text replaces a password stored earlier. That is not a refusal:
    // pwdRefused stays false and Complete() then depends on the write alone.
    const QString pwd = user.repwd ? PasswordForFile(user.pwd, FKey, save.pwdRefused) : QString();
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("user"), user.user},
        {QStringLiteral("repwd"), Flag(user.repwd)},
        {QStringLiteral("pwd"), pwd},
        {QStringLiteral("autologin"), Flag(user.autologin)},
        {QStringLiteral("wintop"), Flag(sys.WinTop)},
        {QStringLiteral("autogetcode"), Flag(sys.AutoGetCode)},
        {QStringLiteral("getkey"), sys.GetKey()},
        {QStringLiteral("codetime"), QString::number(sys.GetCodeTime())},
        {QStringLiteral("codetype"), QString::number(sys.CodeType)},
        {QStringLiteral("autorelease"), Flag(sys.AutoRelease)},
    };
    // The write goes ahead even when the password was refused, so the other nine choices are still
    // kept.
    save.written = FFile.WriteValues(SectionName(), values);
    return save;
}

// This mark and "first" are only ever set, never cleared, by this class.
bool TSettingsFile::SetFirstTip() {
    return FFile.WriteBool(SectionName(), QStringLiteral("firsttip"), true);
}

bool TSettingsFile::SetFirst() {
    return FFile.WriteBool(SectionName(), QStringLiteral("first"), true);
}

bool TSettingsFile::SetNotify(bool on) {
    return FFile.WriteBool(SectionName(), QStringLiteral("notify"), on);
}

bool TSettingsFile::SetAutoCopy(bool on) {
    return FFile.WriteBool(SectionName(), QStringLiteral("autocopy"), on);
}

TSettingsSave TSettingsFile::SetProxy(const THttpProxy& proxy) {
    TSettingsSave save;
    // Without a user the password is dropped without counting as refused, matching Load, which
    // ignores a password that has no user.
    const QString pwd = proxy.user.isEmpty() ? QString() : PasswordForFile(proxy.password, FKey, save.pwdRefused);
    // A new proxy key must be added both here and in Load, with the same spelling, or it will not
    // survive a restart.
    const QList<QPair<QString, QString>> values{
        {QStringLiteral("proxy"), QString::number(static_cast<int>(proxy.mode))},
        {QStringLiteral("proxytype"), QString::number(static_cast<int>(proxy.type))},
        {QStringLiteral("proxyhost"), proxy.host},
        {QStringLiteral("proxyport"), QString::number(proxy.port)},
        {QStringLiteral("proxyuser"), proxy.user},
        {QStringLiteral("proxypwd"), pwd},
    };
    save.written = FFile.WriteValues(SectionName(), values);
    return save;
}
