// The settings file on any bytes: parse and serialise give the bytes back; a value set exactly reads back
// and leaves every other key alone; a refused value changes nothing; the client's settings survive a save
// and a second load.
#include "FuzzInput.h"
#include "account/UserInfo.h"
#include "core/Settings.h"
#include "extract/structutil.h"
#include "platform/ProfileFile.h"

namespace {

// The file's bytes in memory, so every input starts from its own file.
class TMemoryStorage final : public TProfileStorage {
public:
    TMemoryStorage() = default;
    Q_DISABLE_COPY_MOVE(TMemoryStorage)
    ~TMemoryStorage() override = default;

    std::optional<QByteArray> Load(const QString&, qint64 maxSize, bool* missing) override {
        *missing = !exists;
        if (bytes.size() > maxSize)
            return std::nullopt;
        return exists ? bytes : QByteArray();
    }
    int RemoveStaleTemporaries(const QString&, qint64) override { return 0; }
    bool Store(const QString&, const QByteArray& stored) override {
        ++stores;
        bytes = stored;
        exists = true;
        return true;
    }

    QByteArray bytes;
    bool exists = false;
    int stores = 0;
};

// Names as the file compares them: blanks and control characters trimmed, ASCII case ignored.
QString NameKey(const QString& name) {
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && name[begin].unicode() <= 32)
        ++begin;
    while (end > begin && name[end - 1].unicode() <= 32)
        --end;
    QString key = name.mid(begin, end - begin);
    for (QChar& c : key)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return key;
}

bool SameName(const QString& a, const QString& b) {
    return NameKey(a) == NameKey(b);
}

void SetOneValue(TFuzzInput& in, const QByteArray& file) {
    // The file as given (a UTF-16 file's half code unit at its end aside) is what a refusal must leave.
    const bool raw = (in.Byte() & 1) != 0;
    const QString section = TFuzzInput::Text(in.Bytes(), raw);
    const QString key = TFuzzInput::Text(in.Bytes(), raw);
    const QString other = TFuzzInput::Text(in.Bytes(), raw);
    const QString value = TFuzzInput::Text(in.Bytes(), raw);

    const TProfileDocument before = ParseProfile(file);
    TProfileDocument doc = before;
    const TProfileSetResult result = SetProfileValue(doc, section, key, value);
    const QByteArray written = SerializeProfile(doc);
    if (result == TProfileSetResult::Refused) {
        FUZZ_CHECK(written == SerializeProfile(before));
        return;
    }
    const TProfileDocument after = ParseProfile(written);
    // Text the file's encoding cannot carry turns it into UTF-16; otherwise it stays as it was.
    FUZZ_CHECK(after.encoding == before.encoding || after.encoding == TProfileEncoding::Utf16LE);
    if (result == TProfileSetResult::Exact) {
        const qsizetype nul = value.indexOf(QChar(u'\0'));
        FUZZ_CHECK(ProfileValue(after, section, key) == (nul < 0 ? value : value.left(nul)));
    }
    const bool otherIsPlain = other.indexOf(QChar(u'\0')) < 0 && key.indexOf(QChar(u'\0')) < 0;
    if (otherIsPlain && !SameName(other, key))
        FUZZ_CHECK(ProfileValue(after, section, other) == ProfileValue(before, section, other));
}

void SettingsRoundTrip(const QByteArray& file) {
    TMemoryStorage storage;
    storage.bytes = file;
    storage.exists = true;
    TSettingsFile settings(QStringLiteral("client.cfg"), QStringLiteral("qwmz7318"), storage);
    TUserInfo user;
    TSysInfo sys;
    settings.Load(user, sys);
    const TSettingsSave save = settings.Save(user, sys);
    TUserInfo user2;
    TSysInfo sys2;
    settings.Load(user2, sys2);
    FUZZ_CHECK(user2.repwd == user.repwd && user2.autologin == user.autologin);
    FUZZ_CHECK(sys2.WinTop == sys.WinTop && sys2.AutoGetCode == sys.AutoGetCode);
    FUZZ_CHECK(sys2.GetCodeTime() == sys.GetCodeTime() && sys2.CodeType == sys.CodeType);
    // Text after a NUL never reaches the file: the profile functions took zero-terminated values.
    const auto upToNul = [](const QString& text) { return text.left(text.indexOf(QChar(u'\0'))); };
    if (save.written) {
        FUZZ_CHECK(user2.user == upToNul(user.user));
        FUZZ_CHECK(sys2.GetKey() == upToNul(sys.GetKey()));
    }
    if (save.Complete() && user.repwd)
        FUZZ_CHECK(user2.pwd == user.pwd);

    // A write of nothing but refused values leaves the file as it was.
    TProfileFile profile(QStringLiteral("client.cfg"), storage);
    const QByteArray kept = storage.bytes;
    const int stores = storage.stores;
    profile.WriteValues(QStringLiteral("config"), {{QStringLiteral("a=b"), QStringLiteral("x")},
                                                   {QStringLiteral("user"), QStringLiteral("1\r\n[config]")}});
    FUZZ_CHECK(storage.bytes == kept && storage.stores == stores);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const size_t length = (size_t{in.Byte()} << 8) | in.Byte();
    const QByteArray file = in.Take(length);
    const TProfileDocument doc = ParseProfile(file);
    const QByteArray again = SerializeProfile(doc);
    // A UTF-16 file loses only a half code unit at its end.
    const bool halfUnit = (doc.encoding == TProfileEncoding::Utf16LE || doc.encoding == TProfileEncoding::Utf16BE) &&
                          file.size() % 2 == 1;
    FUZZ_CHECK(again == (halfUnit ? file.chopped(1) : file));
    if (mode % 2 == 0)
        SetOneValue(in, file);
    else
        SettingsRoundTrip(file);
    return 0;
}
