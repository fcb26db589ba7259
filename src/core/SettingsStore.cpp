/*
 * Keeps the settings that the running program asks for and passes reads and writes on to the
 * settings file. Each operation builds a short-lived TSettingsFile from the current path and key,
 * so the key must be in place before the first call. LoadPara fills the in-memory copies that the
 * getters return.
 */
#include "core/SettingsStore.h"

#include "core/AppGlobals.h"
#include "core/AppPaths.h"
#include "core/Global.h"
#include "core/Settings.h"

QString TSettingsStore::SettingsPath() {
    return ConfigDir() + QStringLiteral("client.cfg");
}

void TSettingsStore::ReportUnsaved() {
    if (bSaveWarned)
        return;
    // Set before the box opens, so another failed save while it is showing does not open a second
    // one.
    bSaveWarned = true;
    ShowMsg(QStringLiteral("设置无法完整保存到 %1：文件不可写，或含有无法保存的字符。").arg(SettingsPath()),
            QString::fromUtf16(MsgCaption), MsgWarning);
}

bool TSettingsStore::LoadPara(TUserInfo& user, TSysInfo& sys) {
    const TSettingsLoad loaded = TSettingsFile(SettingsPath(), ClientSettings.settingsKey).Load(user, sys);
    bfirsttip = loaded.firsttip;
    bnotify = loaded.notify;
    bautocopy = loaded.autocopy;
    proxy = loaded.proxy;
    // A missing file or key reads as false, which makes this a first start.
    return !loaded.first;
}

void TSettingsStore::FirstStartDone() {
    if (!TSettingsFile(SettingsPath(), ClientSettings.settingsKey).SetFirst())
        ReportUnsaved();
}

bool TSettingsStore::SavePara(const TUserInfo& user, const TSysInfo& sys) {
    const TSettingsSave saved = TSettingsFile(SettingsPath(), ClientSettings.settingsKey).Save(user, sys);
    if (!saved.Complete())
        ReportUnsaved();
    return saved.Complete();
}

// Writes the mark only; FirstTip() keeps the value read by LoadPara.
void TSettingsStore::SetFirstTip() {
    if (!TSettingsFile(SettingsPath(), ClientSettings.settingsKey).SetFirstTip())
        ReportUnsaved();
}

void TSettingsStore::SetNotify(bool on) {
    bnotify = on;
    TSettingsFile(SettingsPath(), ClientSettings.settingsKey).SetNotify(on);
}

void TSettingsStore::SetAutoCopy(bool on) {
    bautocopy = on;
    TSettingsFile(SettingsPath(), ClientSettings.settingsKey).SetAutoCopy(on);
}

bool TSettingsStore::SetProxy(const THttpProxy& wanted) {
    // Taken over before the write, so the new proxy applies even if saving fails.
    proxy = wanted;
    const TSettingsSave saved = TSettingsFile(SettingsPath(), ClientSettings.settingsKey).SetProxy(wanted);
    if (!saved.Complete())
        ReportUnsaved();
    return saved.Complete();
}
