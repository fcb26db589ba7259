// The extraction settings dialog and its test windows: what the dialog shows, what saving writes, the ways of
// closing that save nothing, the key filter, the live settings of a test and their restoring, and a number
// task of the code tab extracting with what was saved.
#include "ClientFixture.h"

#include "extract/frmpara.h"
#include "extract/frmsmstest.h"
#include "extract/structutil.h"
#include "gui/UpDown.h"
#include "numbers/ProjectPicker.h"
#include "numbers/RentPanel.h"
#include "numbers/TaskList.h"
#include "numbers/framecode.h"
#include "numbers/frmmobtask.h"
#include "platform/AnsiCodec.h"
#include "platform/ProfileFile.h"
#include "shell/frmlogin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {

// Section name used when reading the settings file back. The files written by hand in these tests
// carry the same name in their [config] header, so both must change together.
const QString Cfg = QStringLiteral("config");
// Has to differ from RecommendedKeys: recommendedKeywords stores this text and then expects the
// button to replace it with the other one.
const QString DefaultKeys = QStringLiteral("验证码,校检码,激活码");
// What a client without "getkey" in its settings file starts with.
const QString RecommendedKeys = QString::fromUtf16(RecommendedGetKey);

// Opens the dialog from the menu and runs act on it while it is shown modally; returns once it has closed. A
// check that fails inside act leaves the dialog open, so it is closed here and the test goes on to report.
bool RunDialog(TClientFixture& f, const std::function<void(Tfmpara*)>& act) {
    // The timer's function holds references to this local and to act, so it has to run before
    // RunDialog returns. It does, inside the event loop the modal dialog runs during trigger().
    bool modal = false;
    // Queued before the menu action is triggered, because trigger() comes back only after the
    // dialog has closed. A zero timer fires as soon as the dialog's own event loop starts.
    QTimer::singleShot(0, f.Main(), [&f, &act, &modal] {
        Tfmpara* d = f.Main()->findChild<Tfmpara*>();
        // Noted before act runs, since act normally closes the dialog and the state would be lost.
        modal = d && d->isVisible() && d->isModal();
        if (d)
            act(d);
        // d is read again after act, so act may close the dialog but must not delete it.
        if (d && d->isVisible())
            d->reject();
    });
    f.Named<QAction>("N7")->trigger();
    // True needs two things: the dialog was visible and modal, and the main window has no Tfmpara
    // child left. Each call therefore also checks that a closed dialog is freed and not just
    // hidden.
    return modal && !f.Main()->findChild<Tfmpara*>();
}

// Goes through key events, so the field's key filter applies, which setText() would bypass. An
// empty text just clears the field.
void Retype(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Presses "测试设置" in the dialog and returns the test window it opened.
Tfmsmstest* OpenTest(Tfmpara* d) {
    // The new window is taken to be the last in TestWindows(). A refused test gets a window as
    // well, but a hidden one, so callers check isVisible() and not just the pointer.
    d->Button3->click();
    const QList<Tfmsmstest*> windows = d->TestWindows();
    return windows.isEmpty() ? nullptr : windows.last();
}

// Joins the keyword text and code type in force into one string to compare, such as "码一 / 0". The
// keywords are added outside arg(), so a percent sign in them is not taken for a place marker.
QString Live(const TSysInfo& sys) {
    return sys.GetKey() + QStringLiteral(" / %1").arg(sys.CodeType);
}

// Known starting values for the tests that build their own TSysInfo without the client fixture: 3
// seconds, automatic extraction on, code type 0.
void Default(TSysInfo& sys) {
    sys.SetGetKey(DefaultKeys);
    sys.SetGetCodeTime(3);
    sys.AutoGetCode = true;
    sys.CodeType = 0;
}

// Rents a free number of the code tab's chosen project whose SMS reads text, and returns its task.
Tframemob* RentWithSms(TClientFixture& f, const QString& text) {
    // Picks the first number that is neither busy nor in the rentals. A second call in the same
    // test gets another number as long as the first one is still rented. The number is returned by
    // value, so it stays valid after WithData ends.
    const std::string mobile = f.server.Model().WithData([](const TDemoData& d) {
        for (const TDemoNumber& n : d.numbers) {
            const bool held = std::any_of(d.rentals.begin(), d.rentals.end(),
                                          [&n](const TDemoRental& r) { return r.mobile == n.mobile; });
            if (!n.busy && !held)
                return n.mobile;
        }
        return std::string();
    });
    // The SMS is scripted before the number is requested, so it is in place when the new task
    // first polls.
    f.server.Model().ScriptSms(mobile, {text.toStdString()});
    Tfrmcode* code = f.Code();
    // The count before the request is what tells a new task from those of earlier calls.
    const qsizetype before = code->Tasks().size();
    code->RentPanel().RequestNumbers(QString::fromStdString(mobile));
    // Waits up to 5 seconds with events running, because the rental is answered asynchronously.
    // The result is nullptr if no task was added in that time.
    if (!QTest::qWaitFor([code, before] { return code->Tasks().size() > before; }, 5000))
        return nullptr;
    return code->Tasks().last();
}

// Empty for a null task, for a task without code labels and for a blank first label, so callers
// can poll it until a code turns up.
QString FirstCode(Tframemob* task) {
    return task && !task->CodeLabels().isEmpty() ? task->CodeLabels().first()->text().trimmed() : QString();
}

} // namespace

// Two set-ups are used. Tests with a TClientFixture open the dialog through the menu with
// RunDialog and can check the settings file as well. Tests that build a TSysInfo themselves show a
// Tfmpara directly, without a modal loop, and check only the dialog and the settings in memory.
// Slots ending in _data supply the rows for the slot of the same name.
class TestParaDialog final : public QObject {
    Q_OBJECT
private slots:
    void dialogShowsSettings_data();
    void dialogShowsSettings();
    void saveAppliesAndWrites();
    void closingSavesNothing_data();
    void closingSavesNothing();
    void blankKeywords();
    void enterSavesAndIntervalChecked_data();
    void enterSavesAndIntervalChecked();
    void newIntervalAppliesToRunningTasks();
    void intervalKeys();
    void testWindow_data();
    void testWindow();
    void testNeedsKeywords();
    void dialogClosesOpenTestWindows_data();
    void dialogClosesOpenTestWindows();
    void testWindowsPutBackWhatTheDialogFound_data();
    void testWindowsPutBackWhatTheDialogFound();
    void dialogDestroyedWithTestInForce();
    void recommendedKeywords();
    void tasksExtractWithSavedAndTestedKeywords();
};

void TestParaDialog::dialogShowsSettings_data() {
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<QString>("edttime");
    QTest::addColumn<bool>("chkcode");
    QTest::addColumn<bool>("rbnz");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("chkrelease");
    // No keys beyond the common start of the file, so each expected value is the client's own
    // default.
    QTest::newRow("defaults") << QByteArray() << "3" << true << false << QStringLiteral("提取以下关键词附近的数字")
                              << RecommendedKeys << false;
    // The stored 150 is above the top of the range and is shown as 99. The blank in "abc, d"
    // stays, as the field shows the text as stored.
    QTest::newRow("letters, long interval, numbers released at the end")
        << QByteArray("codetype=1\r\ncodetime=150\r\nautogetcode=0\r\ngetkey=abc, d\r\nautorelease=1\r\n") << "99"
        << false << true << QStringLiteral("提取以下关键词附近的数字或字母") << "abc, d" << true;
}

void TestParaDialog::dialogShowsSettings() {
    QFETCH(QByteArray, cfg);
    QFETCH(QString, edttime);
    QFETCH(bool, chkcode);
    QFETCH(bool, rbnz);
    QFETCH(QString, title);
    QFETCH(QString, keys);
    QFETCH(bool, chkrelease);
    TClientFixture f;
    // Written before Create(), so that the client finds these settings when it starts.
    QFile file(f.CfgPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[config]\r\nfirst=1\r\n" + cfg);
    file.close();
    f.Create();
    // A disabled action ignores trigger(), and RunDialog would then have no dialog to work on.
    QVERIFY(f.Named<QAction>("N7")->isEnabled());
    // Values are collected while the dialog is open and compared after it has closed. The order
    // must match the expected list below, with booleans written as "1" and "0".
    QStringList seen;
    QVERIFY(RunDialog(f, [&](Tfmpara* d) {
        seen << d->windowTitle() << d->edttime->text() << QString::number(d->chkcode->isChecked())
             << QString::number(d->rbnz->isChecked()) << QString::number(d->rbnum->isChecked()) << d->lbltitle->text()
             << d->edtselkey->text() << d->edtselkey->placeholderText() << QString::number(d->Button1->isDefault())
             << QString::number(d->Button2->isDefault()) << d->chkrelease->text()
             << QString::number(d->chkrelease->isChecked());
        // A child that cannot be found adds an entry to the list, so the comparison at the end
        // fails and names it.
        for (const char* name : {"GroupBox1", "Label1", "edttime", "UpDown1", "Label4", "chkrelease", "GroupBox2",
                                 "chkcode", "Label2", "rbnum", "rbnz", "lblcodehint", "lbltitle", "Label3", "edtselkey",
                                 "Button3", "btnrecommend", "Button1", "Button2"})
            if (!d->findChild<QWidget*>(QString::fromLatin1(name)))
                seen << QStringLiteral("missing ") + QString::fromLatin1(name);
        // The hint beside the two choices says in one line which letter codes are taken whole.
        if (d->lblcodehint->text() != CodeTypeHint() || d->lblcodehint->wordWrap() ||
            d->lblcodehint->width() < d->lblcodehint->sizeHint().width() ||
            d->lblcodehint->geometry().top() < d->rbnum->geometry().bottom())
            seen << QStringLiteral("hint");
        d->Button2->click();
    }));
    // 保存 is the default button: Enter saves what was typed.
    QCOMPARE(seen, QStringList({"参数设置", edttime, QString::number(chkcode), QString::number(rbnz),
                                QString::number(!rbnz), title, keys, "请输入提取关键词", "1", "0",
                                "任务结束时自动释放号码", QString::number(chkrelease)}));
}

void TestParaDialog::saveAppliesAndWrites() {
    TClientFixture f;
    f.Create();
    // The click on chkrelease below toggles, so the expected true depends on this starting value.
    QCOMPARE(f.Context().SysInfo.AutoRelease, false);
    QVERIFY(RunDialog(f, [](Tfmpara* d) {
        Retype(d->edttime, QStringLiteral("1"));
        // Automatic extraction starts switched on, so this click switches it off.
        d->chkcode->click();
        d->rbnz->click();
        d->edtselkey->setText(QStringLiteral("动态码，验证码 "));
        d->chkrelease->click();
        d->Button1->click();
    }));
    QCOMPARE(f.Context().SysInfo.GetCodeTime(), 1);
    QCOMPARE(f.Context().SysInfo.AutoRelease, true);
    QCOMPARE(f.Context().SysInfo.AutoGetCode, false);
    QCOMPARE(int(f.Context().SysInfo.CodeType), 1);
    // The text is kept exactly as typed, including the full-width comma and the trailing blank.
    QCOMPARE(f.Context().SysInfo.GetKey(), QStringLiteral("动态码，验证码 "));
    // The list made from that text is split at the full-width comma and trimmed: "动态码，验证码 " gives
    // two keywords without blanks.
    QCOMPARE(f.Context().SysInfo.SLKey, QStringList({"动态码", "验证码"}));
    // The same object is read again after the second save below, so it has to return what the file
    // holds at that moment.
    TProfileFile ini(f.CfgPath());
    // The fallback "?" is no value the dialog writes, so a key missing from the file cannot pass
    // for a stored one.
    QCOMPARE(ini.ReadString(Cfg, "codetime", "?"), QStringLiteral("1"));
    QCOMPARE(ini.ReadString(Cfg, "codetype", "?"), QStringLiteral("1"));
    QCOMPARE(ini.ReadString(Cfg, "autogetcode", "?"), QStringLiteral("0"));
    // Only the start is compared, because the typed text ends in a blank and the test does not
    // require the file to keep it.
    QVERIFY(ini.ReadString(Cfg, "getkey", "?").startsWith(QStringLiteral("动态码，验证码")));
    QCOMPARE(ini.ReadString(Cfg, "autorelease", "?"), QStringLiteral("1"));

    // Reopened, the dialog shows what was saved; "99" is saved as typed.
    QString shown;
    QVERIFY(RunDialog(f, [&shown](Tfmpara* d) {
        shown = d->edttime->text() + u'|' + d->lbltitle->text();
        Retype(d->edttime, QStringLiteral("99"));
        // The first save left automatic extraction off, so this click turns it on again.
        d->chkcode->click();
        d->Button1->click();
    }));
    QCOMPARE(shown, QStringLiteral("1|提取以下关键词附近的数字或字母"));
    QCOMPARE(f.Context().SysInfo.GetCodeTime(), 99);
    QCOMPARE(ini.ReadString(Cfg, "codetime", "?"), QStringLiteral("99"));
}

void TestParaDialog::closingSavesNothing_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("关  闭") << "button";
    QTest::newRow("Esc") << "escape";
    QTest::newRow("title bar") << "close";
}

void TestParaDialog::closingSavesNothing() {
    QFETCH(QString, way);
    TClientFixture f;
    f.Create();
    QString tested;
    bool closed = false;
    QVERIFY(RunDialog(f, [&](Tfmpara* d) {
        Retype(d->edttime, QStringLiteral("7"));
        d->rbnz->click();
        d->edtselkey->setText(QStringLiteral("动态码"));
        // A test is put in force before closing, so the dialog has to undo live settings as well
        // as drop its own input.
        Tfmsmstest* test = OpenTest(d);
        if (test)
            test->btnok->click();
        // Without this sample the unchanged settings at the end would prove little, as the test
        // might never have taken effect.
        tested = Live(f.Context().SysInfo);
        if (way == QLatin1String("button"))
            d->Button2->click();
        else if (way == QLatin1String("escape"))
            QTest::keyClick(d, Qt::Key_Escape);
        else
            d->close();
        // Has to be read inside act: RunDialog rejects a dialog that is still open, which would
        // hide a way of closing that does not work.
        closed = !d->isVisible();
    }));
    QVERIFY2(closed, "the dialog closed the way the user chose");
    QCOMPARE(tested, QStringLiteral("动态码 / 1"));
    // No settings file was prepared, so what the dialog found is the recommended keywords with
    // code type 0.
    QCOMPARE(Live(f.Context().SysInfo), RecommendedKeys + QStringLiteral(" / 0"));
    QCOMPARE(f.Context().SysInfo.GetCodeTime(), 3);
    // The key is absent from the file, so closing wrote no interval at all, not even the old one.
    QCOMPARE(TProfileFile(f.CfgPath()).ReadString(Cfg, "codetime", "?"), QStringLiteral("?"));
}

void TestParaDialog::blankKeywords() {
    TClientFixture f;
    f.Create();
    QStringList seen;
    QVERIFY(RunDialog(f, [&](Tfmpara* d) {
        // Blanks and tabs alone count as no keyword while automatic extraction is on.
        d->edtselkey->setText(QStringLiteral("  \t "));
        d->Button1->click();
        // The refused save leaves the dialog open and puts the focus on the keyword field.
        seen << QString::number(d->isVisible()) << QString::number(d->focusWidget() == d->edtselkey);
        d->chkcode->click();
        d->Button1->click();
    }));
    QCOMPARE(seen, QStringList({"1", "1"}));
    // One tip for two presses: the second save, with automatic extraction off, is accepted without
    // one.
    QCOMPARE(f.presenter.TipTexts(), QStringList({"关键词不能为空！"}));
    QCOMPARE(f.presenter.tips.first().ms, 1000);
    QVERIFY(f.presenter.tips.first().center);
    QVERIFY(f.presenter.shown.isEmpty());
    // With automatic extraction off the blanks are saved as typed.
    QCOMPARE(f.Context().SysInfo.GetKey(), QStringLiteral("  \t "));
    QCOMPARE(f.Context().SysInfo.SLKey, QStringList());
    QCOMPARE(f.Context().SysInfo.AutoGetCode, false);
}

// Enter saves: 保存 is the default button. An interval below 1 (or none) gets a tip, and the dialog waits for a new
// one.
void TestParaDialog::enterSavesAndIntervalChecked_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("zero") << "0";
    // Two digits pass the key filter, so the value itself has to be checked on saving: "00" is
    // still zero.
    QTest::newRow("double zero") << "00";
    QTest::newRow("nothing") << "";
}

void TestParaDialog::enterSavesAndIntervalChecked() {
    QFETCH(QString, typed);
    TClientFixture f;
    f.Create();
    QStringList seen;
    QVERIFY(RunDialog(f, [&](Tfmpara* d) {
        d->activateWindow();
        Retype(d->edttime, typed);
        // Return is pressed in the keyword field, not on the button, so it reaches 保存 only through
        // its role as the default button.
        QTest::keyClick(d->edtselkey, Qt::Key_Return);
        // After the refusal the interval field has the focus and its text is selected, ready to be
        // typed over. In the row with nothing typed the selection is empty too.
        seen << QString::number(d->isVisible()) << QString::number(d->focusWidget() == d->edttime)
             << d->edttime->selectedText();
        Retype(d->edttime, QStringLiteral("7"));
        QTest::keyClick(d->edtselkey, Qt::Key_Return);
        seen << QString::number(d->isVisible());
    }));
    // The refused text comes back as typed, so "00" is not shortened to "0". The last entry shows
    // that 7 was accepted and the dialog closed.
    QCOMPARE(seen, (QStringList{"1", "1", typed, "0"}));
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("自动获取验证码间隔时间应为1到99秒！")});
    QCOMPARE(f.Context().SysInfo.GetCodeTime(), 7);
    QCOMPARE(TProfileFile(f.CfgPath()).ReadString(Cfg, "codetime", "?"), QStringLiteral("7"));
}

// A new interval applies to every running task from its next tick: a task that waits for a long one polls as soon as
// the new one has passed since its wait began.
void TestParaDialog::newIntervalAppliesToRunningTasks() {
    TClientFixture f;
    // One hour, so no SMS arrives during the test and the task goes on waiting.
    f.server.Model().SetSmsDelay(3600000);
    f.Create();
    // Set before the number is rented, so the task's wait starts with the long interval.
    f.Context().SysInfo.SetGetCodeTime(99);
    QVERIFY(LogIn(f));
    Tfrmcode* code = f.Code();
    code->TaskList().SetGuideNext(false);
    Named<QComboBox>(code, "cbopro")->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt sends only for a choice made by the
    // user, so the signal is emitted by hand.
    emit Named<QComboBox>(code, "cbopro")->activated(1);
    Tframemob* task = RentWithSms(f, QStringLiteral("验证码 1234"));
    QVERIFY(task);
    QVERIFY(task->trmget.isActive());
    // Of 99000 ms more than 90000 must be left. This shows that the task really is in the long
    // wait, with 9 seconds of slack for a slow machine.
    QVERIFY(task->trmget.remainingTime() > 90000);
    // Drops the requests made so far, so that a poll found below can only have come later.
    f.server.ClearRequests();
    QVERIFY(RunDialog(f, [](Tfmpara* d) {
        Retype(d->edttime, QStringLiteral("1"));
        d->Button1->click();
    }));
    // Polled within a few seconds of the change, not after the 99 it was waiting for; a loaded machine may delay the
    // tick itself, so the wait is checked by what it leads to.
    const auto polled = [&f] {
        // Held in a local so that begin() and end() belong to the same list.
        const auto requests = f.server.Requests();
        return std::any_of(requests.begin(), requests.end(),
                           [](const auto& r) { return r.Param("action") == "getVcodeAndHoldMobilenum"; });
    };
    // The old wait had over 90 seconds left, so a poll within 10 seconds can only come from the
    // new interval.
    QTRY_VERIFY_WITH_TIMEOUT(polled(), 10000);
    // After its reply the task waits the new interval.
    QTRY_COMPARE(task->trmget.interval(), 1000);
}

void TestParaDialog::intervalKeys() {
    TSysInfo sys;
    Default(sys);
    // The constructor gets the live settings to act on, while the fields are filled separately by
    // SetValues().
    Tfmpara d(sys, nullptr);
    d.SetValues(ParaValuesFrom(sys));
    d.show();
    QCOMPARE(d.edttime->text(), QStringLiteral("3"));
    // Letters, the minus sign and the blank are refused one by one, which leaves "12".
    Retype(d.edttime, QStringLiteral("a1-b 2x"));
    QCOMPARE(d.edttime->text(), QStringLiteral("12"));
    // The field already holds two digits, so a third one is dropped.
    QTest::keyClicks(d.edttime, QStringLiteral("3"));
    QCOMPARE(d.edttime->text(), QStringLiteral("12"));
    QTest::keyClick(d.edttime, Qt::Key_Backspace);
    QCOMPARE(d.edttime->text(), QStringLiteral("1"));
    QTest::keyClick(d.edttime, Qt::Key_Home);
    // Editing keys pass the filter, and the field may become empty while typing. An empty interval
    // is refused on saving, not here.
    QTest::keyClick(d.edttime, Qt::Key_Delete);
    QCOMPARE(d.edttime->text(), QString());
    // The arrows step within 1 to 99.
    Retype(d.edttime, QStringLiteral("98"));
    // From 98 the first click gives 99 and the second one changes nothing.
    d.UpDown1->btnup->click();
    d.UpDown1->btnup->click();
    QCOMPARE(d.edttime->text(), QStringLiteral("99"));
    // From 2 the first click gives 1 and the second one stays there, so the arrows cannot reach
    // zero.
    Retype(d.edttime, QStringLiteral("2"));
    d.UpDown1->btndown->click();
    d.UpDown1->btndown->click();
    QCOMPARE(d.edttime->text(), QStringLiteral("1"));
}

void TestParaDialog::testWindow_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("rbnz");
    QTest::addColumn<QString>("sms"); // empty: the sample the window starts with
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("live");
    QTest::addColumn<QString>("close");
    QTest::newRow("sample") << DefaultKeys << false << "" << QStringLiteral("提取结果：336054") << DefaultKeys + " / 0"
                            << "title bar";
    // A code standing right behind its keyword is taken whole, letters included, even with digits
    // only chosen.
    QTest::newRow("digits only") << "验证码" << false << "验证码：Ab12Cd" << QStringLiteral("提取结果：Ab12Cd")
                                 << "验证码 / 0"
                                 << "escape";
    // The blanks around the keyword are gone from the text put in force.
    QTest::newRow("digits or letters") << " 验证码 " << true << "验证码：Ab12Cd" << QStringLiteral("提取结果：Ab12Cd")
                                       << "验证码 / 1"
                                       << "title bar";
    // A test puts the keywords in force with plain commas, whereas saving keeps the full-width
    // ones as typed.
    QTest::newRow("full-width commas") << "验证码，激活码" << false << "激活码2222" << QStringLiteral("提取结果：2222")
                                       << "验证码,激活码 / 0"
                                       << "title bar";
    // With no code found the result is just its caption, no longer the "未知" shown before the first
    // press.
    QTest::newRow("nothing found") << "验证码" << false << "您好" << QStringLiteral("提取结果：") << "验证码 / 0"
                                   << "title bar";
    // Line ends are taken out, as a number task takes them out: the code in front is strictly nearer.
    QTest::newRow("line ends taken out as in a task")
        << "码" << false << "5678\n码：：1234" << QStringLiteral("提取结果：5678") << "码 / 0"
        << "title bar";
}

void TestParaDialog::testWindow() {
    QFETCH(QString, keys);
    QFETCH(bool, rbnz);
    QFETCH(QString, sms);
    QFETCH(QString, shown);
    QFETCH(QString, live);
    QFETCH(QString, close);
    TTestPresenter presenter;
    // Declared before the dialog and so destroyed after it. This order matters because destroying
    // a Tfmpara can still write to these settings.
    TSysInfo sys;
    Default(sys);
    // Keywords and code type both start out different from the ones tested, so a change or a
    // restore that covers just one of them shows up.
    sys.SetGetKey(QStringLiteral("原来的"));
    sys.CodeType = rbnz ? 0 : 1;
    const QString before = Live(sys);
    Tfmpara d(sys, nullptr);
    d.SetValues(ParaValuesFrom(sys));
    d.show();
    d.edtselkey->setText(keys);
    (rbnz ? d.rbnz : d.rbnum)->click();
    Tfmsmstest* test = OpenTest(&d);
    QVERIFY(test);
    QVERIFY(test->isVisible());
    // Not modal, so the dialog stays usable and can open further test windows.
    QVERIFY(!test->isModal());
    QCOMPARE(test->windowTitle(), QStringLiteral("验证码提取测试"));
    QCOMPARE(test->Label2->text(), QStringLiteral("提取结果：未知"));
    QCOMPARE(test->Memo1->toPlainText(),
             QStringLiteral("【测试短信】336054（注册验证码），请在20分钟内\n完成注册。如非本人操作，请忽略。"));
    QCOMPARE(Live(sys), before); // opening alone changes nothing
    if (!sms.isEmpty())
        test->Memo1->setPlainText(sms);
    // This press, not the opening, puts the dialog's keywords and code type in force and extracts
    // from the text.
    test->btnok->click();
    QCOMPARE(test->Label2->text(), shown);
    QCOMPARE(Live(sys), live);
    if (close == QLatin1String("escape"))
        QTest::keyClick(test, Qt::Key_Escape);
    else
        test->close();
    QVERIFY(!test->isVisible());
    QCOMPARE(Live(sys), before);
    QCOMPARE(d.TestWindows(), QList<Tfmsmstest*>({test})); // hidden, not freed
    QVERIFY(presenter.tips.isEmpty());
}

void TestParaDialog::testNeedsKeywords() {
    TTestPresenter presenter;
    TSysInfo sys;
    Default(sys);
    Tfmpara d(sys, nullptr);
    d.SetValues(ParaValuesFrom(sys));
    d.show();
    // Saving accepts blank keywords when automatic extraction is off. A test still refuses them,
    // which is what this line sets up.
    d.chkcode->setChecked(false);
    d.edtselkey->setText(QStringLiteral("   "));
    Tfmsmstest* test = OpenTest(&d);
    QVERIFY(test);
    // The refusal leaves a window object in the list but does not show it.
    QVERIFY(!test->isVisible());
    QCOMPARE(presenter.TipTexts(), QStringList({"关键词不能为空！"}));
    QCOMPARE(d.focusWidget(), d.edtselkey);
    QCOMPARE(Live(sys), DefaultKeys + QStringLiteral(" / 0"));
}

void TestParaDialog::dialogClosesOpenTestWindows_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("live");
    QTest::newRow("关  闭 puts back what the dialog found") << false << RecommendedKeys + " / 0";
    QTest::newRow("保  存 applies the dialog's values") << true << "动态码 / 0";
}

void TestParaDialog::dialogClosesOpenTestWindows() {
    QFETCH(bool, save);
    QFETCH(QString, live);
    TClientFixture f;
    f.Create();
    QStringList during;
    // These pointers turn null when a window is deleted, so they can still be checked after the
    // dialog has gone.
    QList<QPointer<Tfmsmstest>> windows;
    QVERIFY(RunDialog(f, [&](Tfmpara* d) {
        d->edtselkey->setText(QStringLiteral("码一"));
        Tfmsmstest* first = OpenTest(d);
        first->btnok->click();
        during << Live(f.Context().SysInfo);
        d->edtselkey->setText(QStringLiteral("码二"));
        d->rbnz->click();
        Tfmsmstest* second = OpenTest(d);
        // The later test replaces the earlier one in the live settings, although the first window
        // is still open.
        second->btnok->click();
        during << Live(f.Context().SysInfo);
        windows << first << second;
        // A third text that neither window tested, so the saving row can tell the dialog's own
        // values from leftovers of a test.
        d->edtselkey->setText(QStringLiteral("动态码"));
        d->rbnum->click();
        (save ? d->Button1 : d->Button2)->click();
        // Checked right after the button press, while still inside act. A window counts as closed
        // whether it is hidden or already deleted.
        for (const auto& w : windows)
            during << QString::number(w && w->isVisible());
    }));
    QCOMPARE(during, QStringList({"码一 / 0", "码二 / 1", "0", "0"}));
    QCOMPARE(Live(f.Context().SysInfo), live);
    // The windows went with the dialog.
    QVERIFY(!windows[0] && !windows[1]);
    QCOMPARE(TProfileFile(f.CfgPath()).ReadString(Cfg, "getkey", "?"),
             save ? QStringLiteral("动态码") : QStringLiteral("?"));
}

void TestParaDialog::testWindowsPutBackWhatTheDialogFound_data() {
    QTest::addColumn<QStringList>("closing"); // test windows A and B, and the dialog's "关  闭", in this order
    // B opens while "码一 / 0" is in force. If a window put back what it found itself, closing B
    // last would leave A's values. The expected end is what the dialog found.
    QTest::newRow("A, then B") << QStringList{"A", "B", "dialog"};
    // The reverse order, where the window opened first is the last to close.
    QTest::newRow("B, then A") << QStringList{"B", "A", "dialog"};
    QTest::newRow("A, then the dialog with B open") << QStringList{"A", "dialog"};
    QTest::newRow("the dialog with both open") << QStringList{"dialog"};
}

void TestParaDialog::testWindowsPutBackWhatTheDialogFound() {
    QFETCH(QStringList, closing);
    TClientFixture f;
    f.Create();
    // Taken before the dialog opens, so it is the reference for every row.
    const QString found = Live(f.Context().SysInfo);
    QStringList during;
    QVERIFY(RunDialog(f, [&](Tfmpara* d) {
        d->edtselkey->setText(QStringLiteral("码一"));
        Tfmsmstest* a = OpenTest(d);
        a->btnok->click();
        // B opens while A's test is in force.
        d->edtselkey->setText(QStringLiteral("码二"));
        d->rbnz->click();
        Tfmsmstest* b = OpenTest(d);
        b->btnok->click();
        during << Live(f.Context().SysInfo);
        for (const QString& step : closing) {
            if (step == QLatin1String("A"))
                a->close();
            else if (step == QLatin1String("B"))
                b->close();
            else
                d->Button2->click();
            // Sampled after each step, but only the first and last entries are compared. The
            // states between two closings are left open.
            during << Live(f.Context().SysInfo);
        }
    }));
    QCOMPARE(during.first(), QStringLiteral("码二 / 1"));
    QCOMPARE(during.last(), found);
    // Read once more after the dialog has been freed, so its destruction must not change the
    // settings again.
    QCOMPARE(Live(f.Context().SysInfo), found);
    // The next write of the settings file stores what the user had, not what was tested.
    f.Named<QCheckBox>("chktop")->click();
    QCOMPARE(TProfileFile(f.CfgPath()).ReadString(Cfg, "getkey", "?"), RecommendedKeys);
    QCOMPARE(TProfileFile(f.CfgPath()).ReadString(Cfg, "codetype", "?"), QStringLiteral("0"));
}

void TestParaDialog::dialogDestroyedWithTestInForce() {
    TTestPresenter presenter;
    TSysInfo sys;
    Default(sys);
    // Created with new so that the test decides when it is destroyed, while sys lives on to be
    // inspected.
    auto* d = new Tfmpara(sys, nullptr);
    d->SetValues(ParaValuesFrom(sys));
    d->show();
    d->edtselkey->setText(QStringLiteral("码一"));
    d->rbnz->click();
    Tfmsmstest* test = OpenTest(d);
    test->btnok->click();
    QCOMPARE(Live(sys), QStringLiteral("码一 / 1"));
    test->hide(); // out of sight without its close handler, as when its owner goes first
    // The window's close handler has not run, so putting back the settings is left to the
    // destruction of the dialog and its windows.
    delete d;
    QCOMPARE(Live(sys), DefaultKeys + QStringLiteral(" / 0"));
}

void TestParaDialog::recommendedKeywords() {
    TClientFixture f;
    QFile file(f.CfgPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The settings file is in the ANSI code page, so the keywords are converted before they are
    // written as bytes.
    file.write("[config]\r\nfirst=1\r\ngetkey=" + ToAnsi(DefaultKeys) + "\r\n");
    file.close();
    f.Create();
    // A keyword text of the settings file is kept as stored.
    QCOMPARE(f.Context().SysInfo.GetKey(), DefaultKeys);
    QStringList seen;
    QVERIFY(RunDialog(f, [&seen](Tfmpara* d) {
        seen << d->btnrecommend->text();
        // The button only fills the field. The check after closing without saving shows that the
        // settings in force stay the same.
        d->btnrecommend->click();
        seen << d->edtselkey->text();
        d->Button2->click();
    }));
    QCOMPARE(seen, QStringList({"推荐关键词", RecommendedKeys}));
    QCOMPARE(f.Context().SysInfo.GetKey(), DefaultKeys);
    QVERIFY(RunDialog(f, [](Tfmpara* d) {
        d->btnrecommend->click();
        d->Button1->click();
    }));
    QCOMPARE(f.Context().SysInfo.GetKey(), RecommendedKeys);
    QCOMPARE(TProfileFile(f.CfgPath()).ReadString(Cfg, "getkey", "?"), RecommendedKeys);
}

void TestParaDialog::tasksExtractWithSavedAndTestedKeywords() {
    TClientFixture f;
    // No delay, so the scripted SMS is available to a task's first polls.
    f.server.Model().SetSmsDelay(0);
    f.Create();
    QVERIFY(LogIn(f));
    Tfrmcode* code = f.Code();
    code->TaskList().SetGuideNext(false);
    // The demo account's first favourite receives SMS.
    Named<QComboBox>(code, "cbopro")->setCurrentIndex(1);
    emit Named<QComboBox>(code, "cbopro")->activated(1);
    QVERIFY(code->Picker().ChosenProject() && code->Picker().ChosenProject()->Protype == 0);

    QVERIFY(RunDialog(f, [](Tfmpara* d) {
        // Polling every second leaves room for several polls within the 5 seconds allowed below.
        Retype(d->edttime, QStringLiteral("1"));
        d->rbnz->click();
        d->edtselkey->setText(QStringLiteral("动态码"));
        d->Button1->click();
    }));
    Tframemob* saved = RentWithSms(f, QStringLiteral("【蓝鲸出行】您的动态码AB12CD，5分钟内有效。"));
    QVERIFY(saved);
    QTRY_COMPARE_WITH_TIMEOUT(FirstCode(saved), QStringLiteral("AB12CD"), 5000);

    // While a test window is open, tasks extract with what it tests; once it is closed, with what was saved.
    QString tested;
    QString afterClose;
    // Numbers are rented while the dialog is still open: the waits inside act run events
    // themselves, so tasks go on polling behind it.
    QVERIFY(RunDialog(f, [&](Tfmpara* d) {
        d->edtselkey->setText(QStringLiteral("口令"));
        d->rbnum->click();
        Tfmsmstest* test = OpenTest(d);
        test->btnok->click();
        // With digits only the "iPad2" that no code word names is passed over; with letters it would be the code.
        Tframemob* live = RentWithSms(f, QStringLiteral("您的口令已发往 iPad2，请查收 4821，动态码 XY7890。"));
        // If this fails it leaves only the lambda. RunDialog then closes the dialog, and the
        // comparisons after it fail on the empty texts.
        QVERIFY(QTest::qWaitFor([live] { return !FirstCode(live).isEmpty(); }, 5000));
        tested = FirstCode(live);
        test->close();
        // The same SMS as before, so a different code can only come from the settings: 口令 with
        // digits only gives 4821, the saved 动态码 with letters gives XY7890.
        Tframemob* restored = RentWithSms(f, QStringLiteral("您的口令已发往 iPad2，请查收 4821，动态码 XY7890。"));
        QVERIFY(QTest::qWaitFor([restored] { return !FirstCode(restored).isEmpty(); }, 5000));
        afterClose = FirstCode(restored);
        d->Button2->click();
    }));
    QCOMPARE(tested, QStringLiteral("4821"));
    QCOMPARE(afterClose, QStringLiteral("XY7890"));
    // What was saved before the test is in force again, not the client's defaults.
    QCOMPARE(Live(f.Context().SysInfo), QStringLiteral("动态码 / 1"));
}

// Supplies main() with the application object that widgets need. The include after it brings in
// the meta-object code, which a Q_OBJECT class declared in a source file requires.
QTEST_MAIN(TestParaDialog)
#include "TestParaDialog.moc"
