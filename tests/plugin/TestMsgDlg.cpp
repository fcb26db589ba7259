// The plug-in MsgDlg as the client uses it: loaded from the application folder by TPlugin, texts in GBK,
// widgets named by their native handles, the page fetched from the demo service.
#include "DemoServer.h"
#ifndef Q_OS_WIN
// The test proxies speak through POSIX sockets.
#include "ProxyServers.h"
#endif
#include "core/DllImport.h"
#include "core/Global.h"
#include "platform/HttpProxy.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

#include <memory>

namespace {

// The visible top-level panel showing text, if any.
QWidget* ShownPanel(const QString& text) {
    // The plug-in's panels are widgets of this same application, so they turn up here. The label
    // may sit at any depth but must match the whole text. A hidden panel counts as absent, so
    // callers use this both for a panel's arrival and for its going.
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->isVisible())
            continue;
        const QList<QLabel*> labels = window->findChildren<QLabel*>();
        for (const QLabel* label : labels) {
            if (label->text() == text)
                return window;
        }
    }
    return nullptr;
}

// A child's own geometry is relative to its parent. This converts it to screen coordinates, in
// which the geometry of a top-level balloon is given.
QRect GlobalRect(const QWidget* widget) {
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

QRect ScreenArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Searches all descendants and gives nullptr when the owner holds no page, which the tests also
// use to check that a page is gone.
QTextBrowser* PageOf(const QWidget& owner) {
    return owner.findChild<QTextBrowser*>();
}

// Stands in for the desktop browser: records the addresses handed to it.
class TBrowserRecorder final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, so it has to stay a slot
    // named open that takes one QUrl.
    void open(const QUrl& url) { opened << url; }
};

} // namespace

// The tests share one server, one main window and one loaded plug-in. What a test leaves behind in
// them is undone by init and cleanup, which Qt Test runs around each test and each data row.
class TestMsgDlg final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tipShowsForItsTime_data();
    void tipShowsForItsTime();
    void secondTipReplacesFirst();
    void guideSitsByItsControl_data();
    void guideSitsByItsControl();
    void guideGoesWhenClickedOrItsControlGoes();
    void guideFollowsItsControl();
    void pageFillsOwnerWithoutBlocking();
    void pageOpensLinksInBrowserAndReadsNoFiles();
    void pageReadsDeclaredGbk_data();
    void pageReadsDeclaredGbk();
    void pageFailureShowsAddress_data();
    void pageFailureShowsAddress();
    void ownerDestroyedWhileLoading();
    void pageGoesThroughTheClientsProxy();
    void widgetHandleNeedsNoNativeWindow();

private:
    // No slash is added here, so the server's base address has to end in one.
    QString InfoUrl() const { return QString::fromStdString(server.BaseUrl()) + "info/info.html"; }

    TDemoServer server;
    QWidget mainWin;
    // Declared last so that it is destroyed first, while the main window whose handle it was given
    // still exists.
    std::unique_ptr<TPlugin> plugin;
};

void TestMsgDlg::initTestCase() {
    // Port 0 asks for any free port; Start returns the one it got.
    QVERIFY(server.Start(0) > 0);
    mainWin.setGeometry(120, 80, 420, 300);
    mainWin.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWin));
    // Must come before the TPlugin is made, because the plug-in is looked up in the application
    // folder.
    SetAppDirOverride(QStringLiteral(MSGDLG_DIR));
    plugin = std::make_unique<TPlugin>(mainWin.winId());
    QVERIFY2(plugin->Loaded(), MSGDLG_DIR);
}

void TestMsgDlg::init() {
    server.ClearScripts();
    server.ClearRequests();
}

// Runs after a failed test too, so a guide or page left open cannot disturb the next one. Often
// there is neither, as after the tip tests, so both calls have to cope with nothing to close.
void TestMsgDlg::cleanup() {
    plugin->FCloseGuide();
    plugin->FDelWebUrl();
}

void TestMsgDlg::tipShowsForItsTime_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("center");
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("atLeastMs");
    // The lower bound leaves 50 ms of slack for timers that fire a little early: 950 for 1000
    // here, 250 for 300 in the last row.
    QTest::newRow("tip on the main window") << QStringLiteral("操作已取消!!") << true << 1000 << 950;
    // A copy confirmation asks for 10 ms; it must still be readable.
    QTest::newRow("copy confirmation") << QStringLiteral("号码已复制到剪贴板") << true << 10 << 400;
    QTest::newRow("not centred: on the screen") << QStringLiteral("屏幕中央") << false << 300 << 250;
}

void TestMsgDlg::tipShowsForItsTime() {
    QFETCH(QString, text);
    QFETCH(bool, center);
    QFETCH(int, ms);
    QFETCH(int, atLeastMs);
    // Started before the call, so the measured time covers the tip's whole life and can only be a
    // little longer than it.
    QElapsedTimer shown;
    shown.start();
    plugin->FShowdlgInfo(text, ms, center);
    QWidget* tip = ShownPanel(text);
    QVERIFY(tip);
    QVERIFY(tip->isWindow());
    // A tip must not take the focus from the window the user is typing in.
    QVERIFY(!tip->isActiveWindow());
    const QPoint expected = center ? mainWin.frameGeometry().center() : ScreenArea().center();
    // Halving odd sizes can shift a centre by a pixel, so one pixel off in both directions still
    // passes.
    QVERIFY2((tip->geometry().center() - expected).manhattanLength() <= 2, qPrintable(text));
    QTRY_VERIFY_WITH_TIMEOUT(!ShownPanel(text), ms + 5000);
    QVERIFY2(shown.elapsed() >= atLeastMs, qPrintable(QString::number(shown.elapsed())));
}

void TestMsgDlg::secondTipReplacesFirst() {
    plugin->FShowdlgInfo(QStringLiteral("第一条提示"), 3000, true);
    QVERIFY(ShownPanel(QStringLiteral("第一条提示")));
    plugin->FShowdlgInfo(QStringLiteral("第二条提示"), 3000, true);
    // Checked without waiting: the first tip has to be gone by the time the second call returns.
    QVERIFY(!ShownPanel(QStringLiteral("第一条提示")));
    QVERIFY(ShownPanel(QStringLiteral("第二条提示")));
    // The first tip's timer must not take the second one with it.
    QTest::qWait(200);
    QVERIFY(ShownPanel(QStringLiteral("第二条提示")));
}

void TestMsgDlg::guideSitsByItsControl_data() {
    QTest::addColumn<bool>("nearScreenBottom");
    QTest::newRow("room below: under the control") << false;
    QTest::newRow("no room below: above the control") << true;
}

void TestMsgDlg::guideSitsByItsControl() {
    QFETCH(bool, nearScreenBottom);
    const QRect screen = ScreenArea();
    QWidget host;
    // Near the bottom, the host covers the last 40 pixels above the area's end. The button starts
    // 5 pixels into it and is 30 high, which leaves about 6 pixels below it, too few for a
    // balloon.
    host.setGeometry(screen.left() + 200, nearScreenBottom ? screen.bottom() - 40 : screen.top() + 60, 200, 40);
    auto* edtmob = new QPushButton(QStringLiteral("13800000000"), &host);
    edtmob->setGeometry(10, 5, 150, 30);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QString text = QStringLiteral("点击此处即可复制“号码”");

    plugin->FGuideInfo(edtmob->winId(), text);
    QWidget* guide = ShownPanel(text);
    QVERIFY(guide);
    const QRect control = GlobalRect(edtmob);
    const QRect balloon = guide->geometry();
    // QRect::bottom() is the last row inside the rectangle, so rectangles that touch differ by 1.
    // The strict comparison rules out overlap, and a difference of 4 allows three free rows
    // between balloon and control.
    if (nearScreenBottom) {
        QVERIFY(balloon.bottom() < control.top());
        QVERIFY(control.top() - balloon.bottom() <= 4);
    } else {
        QVERIFY(balloon.top() > control.bottom());
        QVERIFY(balloon.top() - control.bottom() <= 4);
    }
    // Sideways the balloon need not be centred on the control, only reach across its middle, which
    // leaves room to shift it so that it stays on the screen.
    QVERIFY(balloon.left() <= control.center().x() && control.center().x() <= balloon.right());
    QVERIFY(screen.contains(balloon));

    QTest::qWait(100);
    QVERIFY2(ShownPanel(text), "a guide stays until it is closed");
    plugin->FCloseGuide();
    QTRY_VERIFY(!ShownPanel(text));
}

void TestMsgDlg::guideGoesWhenClickedOrItsControlGoes() {
    QWidget host;
    host.setGeometry(150, 150, 300, 100);
    auto* first = new QPushButton(QStringLiteral("A"), &host);
    first->setGeometry(10, 10, 80, 30);
    auto* second = new QPushButton(QStringLiteral("B"), &host);
    second->setGeometry(100, 10, 80, 30);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    // A handle that names no control must be ignored: no balloon appears, not even somewhere else.
    plugin->FGuideInfo(0x7ffffff0, QStringLiteral("无处可指"));
    QVERIFY(!ShownPanel(QStringLiteral("无处可指")));

    plugin->FGuideInfo(first->winId(), QStringLiteral("点一下就关闭"));
    QWidget* guide = ShownPanel(QStringLiteral("点一下就关闭"));
    QVERIFY(guide);
    QTest::mouseClick(guide, Qt::LeftButton);
    QTRY_VERIFY(!ShownPanel(QStringLiteral("点一下就关闭")));

    // There is one guide at a time. The second call has to remove the first balloon before it
    // returns, hence no waiting in the check.
    plugin->FGuideInfo(first->winId(), QStringLiteral("旧的引导"));
    plugin->FGuideInfo(second->winId(), QStringLiteral("新的引导"));
    QVERIFY(!ShownPanel(QStringLiteral("旧的引导")));
    QVERIFY(ShownPanel(QStringLiteral("新的引导")));
    // Deleting the control while its guide is up must take the guide along without a call to the
    // plug-in.
    delete second;
    QTRY_VERIFY(!ShownPanel(QStringLiteral("新的引导")));
    plugin->FCloseGuide(); // nothing left to close
}

void TestMsgDlg::guideFollowsItsControl() {
    // A task frame inside the window: newer tasks push it down, and the window goes to the tray and back.
    QWidget host;
    host.setGeometry(150, 150, 300, 200);
    auto* frame = new QWidget(&host);
    frame->setGeometry(0, 0, 300, 50);
    auto* edtmob = new QPushButton(QStringLiteral("13800000000"), frame);
    edtmob->setGeometry(10, 10, 120, 30);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QString text = QStringLiteral("跟着号码走");
    plugin->FGuideInfo(edtmob->winId(), text);
    // A QPointer turns null when its widget is deleted, which lets the test tell a hidden guide
    // from a destroyed one.
    QPointer<QWidget> guide = ShownPanel(text);
    QVERIFY(guide);
    // Measured rather than assumed, so the checks below hold whatever distance the plug-in
    // chooses.
    const int gap = guide->geometry().top() - GlobalRect(edtmob).bottom();

    // This moves the button on the screen although its position in its own parent stays the same,
    // so the button itself gets no move event. The guide has to notice the change all the same.
    frame->move(0, 80);
    QTRY_COMPARE(guide->geometry().top() - GlobalRect(edtmob).bottom(), gap);

    host.hide();
    QTRY_VERIFY(!guide->isVisible());
    QVERIFY(guide); // hidden with the window, not closed
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTRY_VERIFY(guide->isVisible());
    QCOMPARE(guide->geometry().top() - GlobalRect(edtmob).bottom(), gap);
    plugin->FCloseGuide();
    QTRY_VERIFY(!guide);
}

void TestMsgDlg::pageFillsOwnerWithoutBlocking() {
    // Set before the page is asked for, so that the reply is held back from the start.
    server.ScriptHang("info/info.html");
    QWidget sbbox;
    sbbox.resize(400, 300);
    sbbox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sbbox));

    // The service holds the page back: the call has to return at once with the loading text.
    plugin->FShowWebUrl(sbbox.winId(), InfoUrl());
    QPointer<QTextBrowser> page = PageOf(sbbox);
    QVERIFY(page);
    QVERIFY(page->isVisible());
    QCOMPARE(page->toPlainText(), QStringLiteral("正在加载..."));
    QCOMPARE(page->geometry(), sbbox.rect());
    // Proves that the fetch is really under way, so the loading text checked next is not just that
    // of a request yet to be sent.
    QVERIFY(server.WaitForRequests(1, 5000));
    QTest::qWait(50);
    QCOMPARE(page->toPlainText(), QStringLiteral("正在加载..."));
    sbbox.resize(500, 350);
    // No waiting here: the page has to follow its owner within the resize itself.
    QCOMPARE(page->geometry(), sbbox.rect());

    server.ReleaseHangs();
    QTRY_VERIFY(page->toPlainText().contains(QStringLiteral("使用说明")));
    QVERIFY(page->toPlainText().contains(QStringLiteral("点击即可复制")));
    QVERIFY2(!page->toPlainText().contains(QStringLiteral("<h1>")), "the page is rendered, not shown as source");

    // The argument tells whether the page is to be visible: false hides it and true shows it,
    // despite the function's name.
    plugin->FHideWebUrl(false);
    QVERIFY(!page->isVisible());
    // A reload while tasks fill the area must not cover them.
    server.ClearRequests();
    plugin->FShowWebUrl(sbbox.winId(), InfoUrl());
    // A second call for the same owner reuses the browser already there instead of stacking
    // another on top.
    QCOMPARE(PageOf(sbbox), page.data());
    QVERIFY(server.WaitForRequests(1, 5000));
    QTRY_VERIFY(page->toPlainText().contains(QStringLiteral("使用说明")));
    QVERIFY(!page->isVisible());
    plugin->FHideWebUrl(true);
    QVERIFY(page->isVisible());

    plugin->FDelWebUrl();
    // The page is deleted within the call, not later by the event loop, so the QPointer is null at
    // once.
    QVERIFY(!page);
    plugin->FHideWebUrl(true); // no page left: nothing to show
    QVERIFY(!PageOf(sbbox));
}

void TestMsgDlg::pageOpensLinksInBrowserAndReadsNoFiles() {
    QTemporaryFile secret;
    QVERIFY(secret.open());
    secret.write("secret");
    secret.flush();
    const QString local = QUrl::fromLocalFile(secret.fileName()).toString();
    // The page holds a relative link, a link to a local file and an image from that file, one for
    // each rule checked below.
    server.ScriptReplies("info/info.html", {"<p>帮助 <a href=\"help.aspx\">说明</a> <a href=\"" + local.toStdString() +
                                            "\">文件</a></p><img src=\"" + local.toStdString() + "\">"});
    server.ScriptContentType("info/info.html", "text/html; charset=utf-8");
    QWidget sbbox;
    sbbox.resize(300, 200);
    sbbox.show();
    plugin->FShowWebUrl(sbbox.winId(), InfoUrl());
    QTextBrowser* page = PageOf(sbbox);
    QVERIFY(page);
    QTRY_VERIFY(page->toPlainText().startsWith(QStringLiteral("帮助")));
    // A missing image does not show in the plain text, so the page is asked for the file directly,
    // both as an image and as a document.
    QVERIFY(page->loadResource(QTextDocument::ImageResource, QUrl(local)).isNull());
    QVERIFY(page->loadResource(QTextDocument::HtmlResource, QUrl(local)).isNull());

    TBrowserRecorder browser;
    // With these handlers in place no real browser starts. The file scheme is caught too, so that
    // a local address handed on would be recorded and fail the comparison.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
    // Emitting the signal stands in for a click, with no need to find the link's place in the
    // layout.
    emit page->anchorClicked(QUrl(QStringLiteral("help.aspx")));
    emit page->anchorClicked(QUrl(local));
    // Taken back before the checks: a failed QCOMPARE leaves the function, and the handlers would
    // then point to a destroyed recorder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(QString::fromStdString(server.BaseUrl()) + "info/help.aspx")});
    // Following a link must leave the page in place rather than load the target into it.
    QVERIFY(page->toPlainText().startsWith(QStringLiteral("帮助")));
}

void TestMsgDlg::pageReadsDeclaredGbk_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("head");
    // 使用说明：镕 in GBK; the last character is outside GB2312, which a strict GB2312 decoder garbles.
    const QByteArray gbk = "\xCA\xB9\xD3\xC3\xCB\xB5\xC3\xF7\xA3\xBA\xE9\x46";
    QTest::newRow("gb2312 in the header") << QByteArray("text/html; charset=gb2312") << QByteArray();
    // The header names no charset here, so the one in the page's own meta tag has to be found and
    // used.
    QTest::newRow("gb2312 in the page's meta tag")
        << QByteArray("text/html")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">");
    QTest::newRow("GB2312 in the header, upper case") << QByteArray("text/html; charset=GB2312") << QByteArray();
}

void TestMsgDlg::pageReadsDeclaredGbk() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, head);
    const QByteArray gbk = "\xCA\xB9\xD3\xC3\xCB\xB5\xC3\xF7\xA3\xBA\xE9\x46";
    // The bytes are sent as they stand, with no conversion on the way, so the decoding is left
    // entirely to the plug-in.
    server.ScriptReplies("info/info.html", {(head + "<p>" + gbk + "</p>").toStdString()});
    server.ScriptContentType("info/info.html", contentType.toStdString());
    QWidget sbbox;
    sbbox.resize(300, 200);
    sbbox.show();
    plugin->FShowWebUrl(sbbox.winId(), InfoUrl());
    QTextBrowser* page = PageOf(sbbox);
    QVERIFY(page);
    QTRY_COMPARE(page->toPlainText(), QStringLiteral("使用说明：镕"));
}

void TestMsgDlg::pageFailureShowsAddress_data() {
    // Starting and stopping a server yields a port on which nothing listens any more, so that a
    // connection to it is refused.
    TDemoServer closed;
    const int refusedPort = closed.Start(0);
    closed.Stop();
    QTest::addColumn<QString>("url");
    QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%1/info/info.html").arg(refusedPort);
    // The shared server is already running here, since initTestCase comes before any data
    // function, so its address can be used in the rows.
    QTest::newRow("error status") << QString::fromStdString(server.BaseUrl()) + "no/such/page.html";
    QTest::newRow("local file") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("not http") << QString::fromStdString(server.BaseUrl()).replace("http:", "ftp:") + "info.html";
}

void TestMsgDlg::pageFailureShowsAddress() {
    QFETCH(QString, url);
    QWidget sbbox;
    sbbox.resize(300, 200);
    sbbox.show();
    plugin->FShowWebUrl(sbbox.winId(), url);
    QTextBrowser* page = PageOf(sbbox);
    QVERIFY(page);
    // The address must appear exactly as it was passed in, on a line below the message. This holds
    // for addresses that are not HTTP too, which end in the same text as a failed fetch.
    QTRY_COMPARE(page->toPlainText(), QStringLiteral("页面加载失败\n") + url);
}

void TestMsgDlg::ownerDestroyedWhileLoading() {
    server.ScriptHang("info/info.html");
    auto* sbbox = new QWidget;
    sbbox->resize(300, 200);
    sbbox->show();
    plugin->FShowWebUrl(sbbox->winId(), InfoUrl());
    // Makes sure the owner is deleted in the middle of a fetch and not before the request has
    // left.
    QVERIFY(server.WaitForRequests(1, 5000));
    delete sbbox;
    // Only now may the held reply go out, when the widget it was meant for no longer exists.
    server.ReleaseHangs();

    // The old fetch ends meanwhile; the next page must still come through.
    server.ClearScripts();
    QWidget next;
    next.resize(300, 200);
    next.show();
    plugin->FShowWebUrl(next.winId(), InfoUrl());
    QTextBrowser* page = PageOf(next);
    QVERIFY(page);
    QTRY_VERIFY(page->toPlainText().contains(QStringLiteral("使用说明")));
    // Keeps the event loop running a little longer, so that a late event of the old fetch strikes
    // within this test and not in a later one.
    QTest::qWait(100);
}

// A control named by PluginHandle stays an ordinary child widget, and the handle of a control that is gone names
// nothing.
void TestMsgDlg::widgetHandleNeedsNoNativeWindow() {
    QWidget host;
    host.resize(400, 300);
    auto* sbbox = new QWidget(&host);
    sbbox->setGeometry(10, 10, 300, 200);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // PluginHandle is used in place of winId() because winId() would itself turn the widget into a
    // native window, the very thing this test rules out.
    plugin->FShowWebUrl(PluginHandle(sbbox), InfoUrl());
    QVERIFY(PageOf(*sbbox));
    // internalWinId() only reports an existing native window, whereas winId() would create one.
    QVERIFY(!sbbox->internalWinId());
    QVERIFY(!sbbox->testAttribute(Qt::WA_NativeWindow));
    plugin->FDelWebUrl();

    // Taken while the widget is alive; after the delete the plug-in is given a handle that has
    // outlived its control.
    const quintptr gone = PluginHandle(sbbox);
    delete sbbox;
    plugin->FShowWebUrl(gone, InfoUrl());
    // The whole host is searched, so a page placed in some other widget would be found as well.
    QVERIFY(host.findChildren<QTextBrowser*>().isEmpty());
}

void TestMsgDlg::pageGoesThroughTheClientsProxy() {
#ifdef Q_OS_WIN
    QSKIP("the test proxies speak through POSIX sockets");
#else
    proxytest::TSocks5Proxy proxy;
    // The proxy demands a login, so the page can only arrive if user and password reach the
    // plug-in along with host and port.
    proxy.RequireLogin("pu", "pp");
    const int port = proxy.Start();
    QVERIFY(port > 0);
    THttpProxy manual;
    manual.mode = TProxyMode::Manual;
    manual.type = TProxyType::Socks5;
    manual.host = QStringLiteral("127.0.0.1");
    manual.port = port;
    manual.user = QStringLiteral("pu");
    manual.password = QStringLiteral("pp");
    // The plug-in keeps its own copy of the HTTP layer: only what the client hands over reaches it.
    plugin->FSetProxy(ProxyToText(manual));
    QWidget sbbox;
    sbbox.resize(400, 300);
    sbbox.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sbbox));
    plugin->FShowWebUrl(sbbox.winId(), InfoUrl());
    QTRY_VERIFY(PageOf(sbbox) && PageOf(sbbox)->toPlainText().contains(QStringLiteral("使用说明")));
    // The page's text alone would not show which way it came; the proxy's own count does.
    QCOMPARE(proxy.Carried().size(), 1);

    // Back to a direct connection: the next page no longer passes the proxy.
    plugin->FSetProxy(ProxyToText(THttpProxy{TProxyMode::None, TProxyType::Http, {}, 0, {}, {}}));
    // The page may still hold the awaited text from the first load, so the emptied request log is
    // what shows that a second fetch took place.
    server.ClearRequests();
    plugin->FShowWebUrl(sbbox.winId(), InfoUrl());
    QVERIFY(server.WaitForRequests(1, 5000));
    QTRY_VERIFY(PageOf(sbbox)->toPlainText().contains(QStringLiteral("使用说明")));
    // Still 1 after two pages: the second one went past the proxy.
    QCOMPARE(proxy.Carried().size(), 1);
#endif
}

// Widgets need a full QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestMsgDlg)
#include "TestMsgDlg.moc"
