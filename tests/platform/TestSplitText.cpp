/*
 * Holds the rules for cutting text in tables of input and expected list: SplitDelimited yields
 * fields, SplitLines yields lines. Qt Test runs each slot once for every row that its _data
 * partner adds, and the slot fetches the columns by name and compares the whole list, so a wrong
 * count, order or content fails the row. In fields, blanks and line breaks outside quotes separate
 * just as the delimiter does. In lines, only CR, LF and CR LF separate and blanks stay.
 */
#include "platform/SplitText.h"

#include <QTest>

class TestSplitText final : public QObject {
    Q_OBJECT

private slots:
    void splitDelimited_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("delimiter");
        QTest::addColumn<QStringList>("fields");
        const QChar comma(u',');
        QTest::newRow("plain fields") << "a,b,c" << comma << QStringList{"a", "b", "c"};
        QTest::newRow("other delimiter") << "1|ab|c d" << QChar(u'|') << QStringList{"1", "ab", "c", "d"};
        QTest::newRow("empty text") << "" << comma << QStringList{};
        QTest::newRow("all blank text") << " \t\r\n " << comma << QStringList{};
        QTest::newRow("leading controls skipped") << "\x01\t  a,b" << comma << QStringList{"a", "b"};
        QTest::newRow("blank splits a field") << "a b,c" << comma << QStringList{"a", "b", "c"};
        QTest::newRow("line break splits a field") << "a\r\nb" << comma << QStringList{"a", "b"};
        QTest::newRow("blanks around delimiters") << "a , b ,c" << comma << QStringList{"a", "b", "c"};
        // Delimiters count one by one while blanks around them merge into them: "a,,b" has an
        // empty middle field, but "a , b ,c" above has just three fields.
        QTest::newRow("two delimiters give an empty field") << "a,,b" << comma << QStringList{"a", "", "b"};
        QTest::newRow("leading delimiter") << ",a" << comma << QStringList{"", "a"};
        QTest::newRow("delimiter only") << "," << comma << QStringList{"", ""};
        QTest::newRow("trailing delimiter") << "a,b," << comma << QStringList{"a", "b", ""};
        QTest::newRow("blank then trailing delimiter") << "a ," << comma << QStringList{"a", ""};
        // Only a delimiter that ends the text leaves an empty last field. With a blank after it,
        // "a, " yields one field where "a ," yields two.
        QTest::newRow("delimiter then blank") << "a, " << comma << QStringList{"a"};
        QTest::newRow("quoted field keeps delimiter and blank") << "\"a, b\",c" << comma << QStringList{"a, b", "c"};
        // Without the C++ escapes the input reads "say ""hi""",x: each doubled quote gives one
        // quote, and the last one closes the field.
        QTest::newRow("doubled quotes") << "\"say \"\"hi\"\"\",x" << comma << QStringList{"say \"hi\"", "x"};
        QTest::newRow("empty quoted field") << "\"\",x" << comma << QStringList{"", "x"};
        QTest::newRow("unterminated quote") << "x,\"ab,c" << comma << QStringList{"x", "ab,c"};
        QTest::newRow("quoted field followed by text") << "\"ab\"cd,e" << comma << QStringList{"ab", "cd", "e"};
        QTest::newRow("quote inside a field is plain") << "a\"b,c" << comma << QStringList{"a\"b", "c"};
        // The length of 6 is needed: without it fromUtf16 would itself stop at the NUL and the
        // splitter would never see the rest.
        QTest::newRow("NUL ends the text") << QString::fromUtf16(u"a,b\0,c", 6) << comma << QStringList{"a", "b"};
        QTest::newRow("NUL right after a delimiter")
            << QString::fromUtf16(u"a,\0b", 4) << comma << QStringList{"a", ""};
        QTest::newRow("wide characters") << QStringLiteral("验证码,校检码") << comma
                                         << QStringList{QStringLiteral("验证码"), QStringLiteral("校检码")};
    }
    void splitDelimited() {
        QFETCH(QString, text);
        QFETCH(QChar, delimiter);
        QFETCH(QStringList, fields);
        QCOMPARE(SplitDelimited(text, delimiter), fields);
    }

    void splitLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("one line") << "a" << QStringList{"a"};
        QTest::newRow("CR LF, LF and CR") << "a\r\nb\nc\rd" << QStringList{"a", "b", "c", "d"};
        QTest::newRow("trailing break adds no line") << "a\r\n" << QStringList{"a"};
        QTest::newRow("empty line kept") << "a\n\nb" << QStringList{"a", "", "b"};
        // A break ends a line even when that line is empty, so this gives one line and the empty
        // text gives none.
        QTest::newRow("only a break") << "\r\n" << QStringList{""};
        // The first CR is a break of its own and the CR LF after it counts once, hence one empty
        // line between.
        QTest::newRow("CR before CR LF") << "a\r\r\nb" << QStringList{"a", "", "b"};
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
        QTest::newRow("blanks kept") << " a \r\n\tb" << QStringList{" a ", "\tb"};
    }
    void splitLines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitLines(text), lines);
    }
};

QTEST_GUILESS_MAIN(TestSplitText)
#include "TestSplitText.moc"
