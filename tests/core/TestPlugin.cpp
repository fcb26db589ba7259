/*
 * Checks the bridge to the plug-in in three states: no library, a full one, and one that lacks an
 * export. The library writes each call into a record of its own, which Recorded() reads and
 * empties, so the tests see what crossed the C interface. The folder must be set before a TPlugin
 * is built, because the library is looked for there. The presenter shows whether anything was
 * displayed by other means.
 */
#include "TestPresenter.h"
#include "core/AppGlobals.h"
#include "core/DllImport.h"
#include "core/Global.h"
#include "platform/AnsiCodec.h"

#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Opening the same path again gives the library that is already loaded, so this reads the record
// the bridge has been writing to. Reading also empties it.
QString Recorded(const QString& dir) {
    QLibrary lib(dir + "/" + PluginFileName());
    auto record = reinterpret_cast<const char* (*)()>(lib.resolve("RecordedCalls"));
    auto clear = reinterpret_cast<void (*)()>(lib.resolve("ClearRecordedCalls"));
    if (!record || !clear)
        return QStringLiteral("<no recording plug-in>");
    // Copied before clear(), since the pointer leads into the record itself.
    const QString text = FromAnsi(QByteArray(record()));
    clear();
    return text;
}

} // namespace

class TestPlugin final : public QObject {
    Q_OBJECT
private slots:
    void withoutLibraryTipsBecomeBoxes();
    void forwardsEveryCallAsGbk();
    void missingExportIsSkipped();
};

void TestPlugin::withoutLibraryTipsBecomeBoxes() {
    // A folder without the library stands for an installation without the plug-in.
    QTemporaryDir empty;
    SetAppDirOverride(empty.path());
    TTestPresenter presenter;
    TPlugin plugin(42);
    QVERIFY(!plugin.Loaded());
    ShowTip(&plugin, QStringLiteral("操作已取消!!"), true, 1000);
    // With nothing loaded, these calls must do nothing and return.
    plugin.FGuideInfo(7, "guide");
    plugin.FCloseGuide();
    plugin.FShowWebUrl(7, "http://h/info/info.html");
    plugin.FHideWebUrl(true);
    plugin.FDelWebUrl();
    // The tip reaches the presenter as a tip, with its place and time; nothing else shows.
    QCOMPARE(presenter.TipTexts(), QStringList{QStringLiteral("操作已取消!!")});
    QVERIFY(presenter.tips[0].center);
    QCOMPARE(presenter.tips[0].ms, 1000);
    QVERIFY(presenter.shown.isEmpty());

    // A presenter that knows only boxes shows the tip as an information box under "提示".
    struct TBoxesOnly final : TPresenter {
        // Only the box is implemented here, so the tip has to come through the fallback of
        // TPresenter.
        int ShowMsg(const QString& text, const QString& caption, int kind) override {
            boxes << QStringList{text, caption, QString::number(kind)};
            return MsgNoAnswer;
        }
        void OpenUrl(const QString&) override {}
        QList<QStringList> boxes;
    } boxesOnly;
    SetPresenter(&boxesOnly);
    ShowTip(&plugin, QStringLiteral("号码已复制！"), true, 1000);
    // Set back at once, because boxesOnly is a local and must not stay the presenter after this
    // test.
    SetPresenter(&presenter);
    QCOMPARE(boxesOnly.boxes,
             QList<QStringList>{QStringList({QStringLiteral("号码已复制！"), QStringLiteral("提示"), "1"})});
}

void TestPlugin::forwardsEveryCallAsGbk() {
    SetAppDirOverride(FULL_PLUGIN_DIR);
    TTestPresenter presenter;
    TPlugin plugin(42);
    QVERIFY(plugin.Loaded());
    // Drops what was recorded earlier, as the library and its record can outlive a single test.
    Recorded(FULL_PLUGIN_DIR);
    ShowTip(&plugin, QStringLiteral("操作已取消!!"), true, 1000);
    // A null string must arrive as a null pointer. The bridge takes text, time, place, while the
    // export takes text, place, owner, time: this call is recorded as "null 0 42 10", with 42 from
    // the constructor.
    plugin.FShowdlgInfo(QString(), 10, false);
    plugin.FGuideInfo(7, QStringLiteral("点这里"));
    plugin.FCloseGuide();
    plugin.FShowWebUrl(7, "http://h/info/info.html");
    plugin.FHideWebUrl(false);
    plugin.FHideWebUrl(true);
    plugin.FDelWebUrl();
    // The record is decoded with FromAnsi(), so the Chinese texts match only if the bridge encoded
    // them the same way.
    QCOMPARE(Recorded(FULL_PLUGIN_DIR), QStringLiteral("showdlgInfo \"操作已取消!!\" 1 42 1000\n"
                                                       "showdlgInfo null 0 42 10\n"
                                                       "GuideInfo 7 \"点这里\"\n"
                                                       "CloseGuide\n"
                                                       "ShowWebUrl 7 \"http://h/info/info.html\"\n"
                                                       "HideWebUrl 0\n"
                                                       "HideWebUrl 1\n"
                                                       "DelWebUrl\n"));
    QVERIFY(presenter.shown.isEmpty());
}

void TestPlugin::missingExportIsSkipped() {
    SetAppDirOverride(PARTIAL_PLUGIN_DIR);
    TTestPresenter presenter;
    TPlugin plugin(5);
    QVERIFY(plugin.Loaded());
    Recorded(PARTIAL_PLUGIN_DIR);
    // This library has no GuideInfo. The call leaves no trace, and the one after it still gets
    // through.
    plugin.FGuideInfo(7, "skipped");
    plugin.FShowdlgInfo("tip", 2000, true);
    QCOMPARE(Recorded(PARTIAL_PLUGIN_DIR), QStringLiteral("showdlgInfo \"tip\" 1 5 2000\n"));
    QVERIFY(presenter.shown.isEmpty());
}

QTEST_GUILESS_MAIN(TestPlugin)
#include "TestPlugin.moc"
