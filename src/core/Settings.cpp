#include "core/Settings.h"

#include "account/UserInfo.h"
#include "core/Des.h"
#include "extract/structutil.h"

#include <utility>

namespace {

QString SectionName() {
    return QString::fromUtf16(TSettingsFile::Section);
}

QString Flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

TSettingsFile::TSettingsFile(QString path, QString key, TProfileStorage& storage)
    : FFile(std::move(path), storage), FKey(std::move(key)) {}

TSettingsLoad TSettingsFile::Load(TUserInfo& user, TSysInfo& sys) {
    FFile.RemoveStaleTemporaries();
    const QString section = SectionName();
    const TProfileDocument doc = FFile.Read();
    user.user = doc.ReadString(section, QStringLiteral("user"), QString());
    const QString stored = doc.ReadString(section, QStringLiteral("pwd"), QString());
    user.pwd.clear();
    if (!stored.isEmpty()) {
        try {
            user.pwd = DesDecryptHex(stored, FKey);
        } catch (const EDesError&) {
            // A damaged stored password reads as none; the start goes on to the login window.
            user.pwd.clear();
        }
    }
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
    return load;
}

TSettingsSave TSettingsFile::Save(const TUserInfo& user, const TSysInfo& sys) {
    TSettingsSave save;
    QString pwd;
    if (user.repwd) {
        try {
            pwd = DesEncryptHex(user.pwd, FKey);
        } catch (const EDesError&) {
            // A password that would come back changed is not remembered; the rest is still saved.
            save.pwdRefused = true;
        }
    }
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
    save.written = FFile.WriteValues(SectionName(), values);
    return save;
}

bool TSettingsFile::SetFirstTip() {
    return FFile.WriteBool(SectionName(), QStringLiteral("firsttip"), true);
}

bool TSettingsFile::SetFirst() {
    return FFile.WriteBool(SectionName(), QStringLiteral("first"), true);
}

bool TSettingsFile::SetNotify(bool on) {
    return FFile.WriteBool(SectionName(), QStringLiteral("notify"), on);
}
