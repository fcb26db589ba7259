#include "gui/AppIcon.h"
#include "gui/Translations.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

// How the program looks on the desktop: Qt's own texts in the user's language and the program's icon.
class TestDesktop final : public QObject {
    Q_OBJECT
private slots:
    void qtTextsInTheUsersLanguage_data();
    void qtTextsInTheUsersLanguage();
    void iconEmbeddedInEverySize();
};

void TestDesktop::qtTextsInTheUsersLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("noFiles");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("Chinese desktop") << "zh_CN" << false << true << "确定"
                                     << "取消";
    QTest::newRow("English desktop: Qt's own texts") << "en_US" << false << false << "OK"
                                                     << "Cancel";
    QTest::newRow("language Qt has no texts for") << "sw_KE" << false << false << "OK"
                                                  << "Cancel";
    QTest::newRow("no translation files") << "zh_CN" << true << false << "OK"
                                          << "Cancel";
}

void TestDesktop::qtTextsInTheUsersLanguage() {
    QFETCH(QString, locale);
    QFETCH(bool, noFiles);
    QFETCH(bool, installed);
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    QTemporaryDir empty;
    QTranslator* translator = InstallQtTranslations(QLocale(locale), noFiles ? empty.path() : QtTranslationsFolder());
    QCOMPARE(translator != nullptr, installed);

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), ok);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), ok);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), cancel);

    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

void TestDesktop::iconEmbeddedInEverySize() {
    const QIcon icon = AppIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(!AppIconSizes().isEmpty());
    for (int n : AppIconSizes()) {
        QVERIFY2(icon.availableSizes().contains(QSize(n, n)), qPrintable(QString::number(n)));
        // Drawn for that size, not scaled from another: the picture is exactly n pixels and not blank.
        const QImage image(QStringLiteral(":/icons/hicolor/%1x%1/apps/orvane.png").arg(n));
        QCOMPARE(image.size(), QSize(n, n));
        QCOMPARE(image.pixelColor(n / 2, n / 2 + n / 4).rgb() & 0xFFFFFF, 0x1E64B4u);
    }
}

QTEST_MAIN(TestDesktop)
#include "TestDesktop.moc"
