/*
 * Tests DES at three levels: raw bytes in whole blocks, byte texts with zero padding, and QString
 * texts that pass through the ANSI code page and come out as hex digits. Table functions supply
 * rows to the test of the same name, and expected exceptions are turned into strings by ErrorOf so
 * that success and refusal share one comparison. The code page is state shared by the whole
 * process: codePageRefusals switches it and puts it back, while roundTrip, ansiSubstitution and
 * ansiCodePage expect GBK bytes without selecting a page themselves.
 */
#include "core/Des.h"
#include "platform/AnsiCodec.h"

#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <functional>

// Block vectors are the published NBS/NIST known-answer tables for single DES; the text cases
// check how texts, keys and hex digits are wrapped around the block cipher.
class TestDes final : public QObject {
    Q_OBJECT

private slots:
    void worksheetVector();
    void fipsTextVector();
    // Qt Test finds the table of a test by adding _data to its name, so the two functions must be
    // renamed together; otherwise the QFETCH calls find no data.
    void variablePlaintext_data();
    void variablePlaintext();
    void variableKey_data();
    void variableKey();
    void roundTrip_data();
    void roundTrip();
    void decryptHex_data();
    void decryptHex();
    void refusals_data();
    void refusals();
    void codePageRefusals_data();
    void codePageRefusals();
    void ansiSubstitution_data();
    void ansiSubstitution();
    void keyLength();
    void ansiCodePage();
    void hexPairValue_data();
    void hexPairValue();
};

namespace {

// Undoes zero padding for the expected values. Only the end is trimmed: 0000000000000100 becomes
// seven bytes with its leading zeros intact, and a block of zeros becomes empty. The argument is
// taken by value, so the caller's array is not changed.
QByteArray StripTrailingZeros(QByteArray bytes) {
    while (!bytes.isEmpty() && bytes.back() == '\0')
        bytes.chop(1);
    return bytes;
}

// Runs the call and returns the message of the EDesError it throws, or an empty string if it
// returns normally. Catching by reference to the base class also covers classes derived from it,
// such as EDesCodePageError. An exception of another type is not caught here and fails the test.
QString ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EDesError& e) {
        // Both ways of reading the message must agree, with what() taken as UTF-8. If they differ,
        // the returned text equals none of the expected errors, so the calling comparison fails
        // with a telling message.
        if (e.Message() != QString::fromUtf8(e.what()))
            return QStringLiteral("Message() and what() differ");
        return e.Message();
    }
    return {};
}

} // namespace

// One full block checked in both directions. The plain block ends in EF, not in a zero byte, so
// neither padding nor stripping touches it and the result depends on the cipher alone. The 8-byte
// result also shows that a full block gets no extra padding block.
void TestDes::worksheetVector() {
    const QByteArray key = QByteArray::fromHex("133457799BBCDFF1");
    const QByteArray plain = QByteArray::fromHex("0123456789ABCDEF");
    const QByteArray cipher = QByteArray::fromHex("85E813540F0AB405");
    QCOMPARE(DesEncryptText(plain, key), cipher);
    QCOMPARE(DesDecryptText(cipher, key), plain);
}

void TestDes::fipsTextVector() {
    // Three blocks of ASCII text, enciphered one by one as the ECB example of FIPS PUB 81 shows.
    const QByteArray key = QByteArray::fromHex("0123456789ABCDEF");
    const QByteArray cipher = QByteArray::fromHex("3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53");
    // The blank at the end counts: it makes the text 24 characters, exactly three blocks. Without
    // it the last block would be filled with a zero byte instead of 0x20 and its cipher would
    // differ.
    QCOMPARE(DesEncryptText("Now is the time for all ", key), cipher);
    QCOMPARE(DesDecryptText(cipher, key), QByteArray("Now is the time for all "));
}

void TestDes::variablePlaintext_data() {
    QTest::addColumn<QByteArray>("plainHex");
    QTest::addColumn<QByteArray>("cipherHex");
    // A single set bit moves from the top bit of the first byte to the low bit of the last, giving
    // 64 rows. Counting from 0, row 8 is 0080000000000000, so the name of a failing row shows
    // which input bit is handled wrongly.
    QTest::newRow("8000000000000000") << QByteArray("8000000000000000") << QByteArray("95F8A5E5DD31D900");
    QTest::newRow("4000000000000000") << QByteArray("4000000000000000") << QByteArray("DD7F121CA5015619");
    QTest::newRow("2000000000000000") << QByteArray("2000000000000000") << QByteArray("2E8653104F3834EA");
    QTest::newRow("1000000000000000") << QByteArray("1000000000000000") << QByteArray("4BD388FF6CD81D4F");
    QTest::newRow("0800000000000000") << QByteArray("0800000000000000") << QByteArray("20B9E767B2FB1456");
    QTest::newRow("0400000000000000") << QByteArray("0400000000000000") << QByteArray("55579380D77138EF");
    QTest::newRow("0200000000000000") << QByteArray("0200000000000000") << QByteArray("6CC5DEFAAF04512F");
    QTest::newRow("0100000000000000") << QByteArray("0100000000000000") << QByteArray("0D9F279BA5D87260");
    QTest::newRow("0080000000000000") << QByteArray("0080000000000000") << QByteArray("D9031B0271BD5A0A");
    QTest::newRow("0040000000000000") << QByteArray("0040000000000000") << QByteArray("424250B37C3DD951");
    QTest::newRow("0020000000000000") << QByteArray("0020000000000000") << QByteArray("B8061B7ECD9A21E5");
    QTest::newRow("0010000000000000") << QByteArray("0010000000000000") << QByteArray("F15D0F286B65BD28");
    QTest::newRow("0008000000000000") << QByteArray("0008000000000000") << QByteArray("ADD0CC8D6E5DEBA1");
    QTest::newRow("0004000000000000") << QByteArray("0004000000000000") << QByteArray("E6D5F82752AD63D1");
    QTest::newRow("0002000000000000") << QByteArray("0002000000000000") << QByteArray("ECBFE3BD3F591A5E");
    QTest::newRow("0001000000000000") << QByteArray("0001000000000000") << QByteArray("F356834379D165CD");
    QTest::newRow("0000800000000000") << QByteArray("0000800000000000") << QByteArray("2B9F982F20037FA9");
    QTest::newRow("0000400000000000") << QByteArray("0000400000000000") << QByteArray("889DE068A16F0BE6");
    QTest::newRow("0000200000000000") << QByteArray("0000200000000000") << QByteArray("E19E275D846A1298");
    QTest::newRow("0000100000000000") << QByteArray("0000100000000000") << QByteArray("329A8ED523D71AEC");
    QTest::newRow("0000080000000000") << QByteArray("0000080000000000") << QByteArray("E7FCE22557D23C97");
    QTest::newRow("0000040000000000") << QByteArray("0000040000000000") << QByteArray("12A9F5817FF2D65D");
    QTest::newRow("0000020000000000") << QByteArray("0000020000000000") << QByteArray("A484C3AD38DC9C19");
    QTest::newRow("0000010000000000") << QByteArray("0000010000000000") << QByteArray("FBE00A8A1EF8AD72");
    QTest::newRow("0000008000000000") << QByteArray("0000008000000000") << QByteArray("750D079407521363");
    QTest::newRow("0000004000000000") << QByteArray("0000004000000000") << QByteArray("64FEED9C724C2FAF");
    QTest::newRow("0000002000000000") << QByteArray("0000002000000000") << QByteArray("F02B263B328E2B60");
    QTest::newRow("0000001000000000") << QByteArray("0000001000000000") << QByteArray("9D64555A9A10B852");
    QTest::newRow("0000000800000000") << QByteArray("0000000800000000") << QByteArray("D106FF0BED5255D7");
    QTest::newRow("0000000400000000") << QByteArray("0000000400000000") << QByteArray("E1652C6B138C64A5");
    QTest::newRow("0000000200000000") << QByteArray("0000000200000000") << QByteArray("E428581186EC8F46");
    QTest::newRow("0000000100000000") << QByteArray("0000000100000000") << QByteArray("AEB5F5EDE22D1A36");
    QTest::newRow("0000000080000000") << QByteArray("0000000080000000") << QByteArray("E943D7568AEC0C5C");
    QTest::newRow("0000000040000000") << QByteArray("0000000040000000") << QByteArray("DF98C8276F54B04B");
    QTest::newRow("0000000020000000") << QByteArray("0000000020000000") << QByteArray("B160E4680F6C696F");
    QTest::newRow("0000000010000000") << QByteArray("0000000010000000") << QByteArray("FA0752B07D9C4AB8");
    QTest::newRow("0000000008000000") << QByteArray("0000000008000000") << QByteArray("CA3A2B036DBC8502");
    QTest::newRow("0000000004000000") << QByteArray("0000000004000000") << QByteArray("5E0905517BB59BCF");
    QTest::newRow("0000000002000000") << QByteArray("0000000002000000") << QByteArray("814EEB3B91D90726");
    QTest::newRow("0000000001000000") << QByteArray("0000000001000000") << QByteArray("4D49DB1532919C9F");
    QTest::newRow("0000000000800000") << QByteArray("0000000000800000") << QByteArray("25EB5FC3F8CF0621");
    QTest::newRow("0000000000400000") << QByteArray("0000000000400000") << QByteArray("AB6A20C0620D1C6F");
    QTest::newRow("0000000000200000") << QByteArray("0000000000200000") << QByteArray("79E90DBC98F92CCA");
    QTest::newRow("0000000000100000") << QByteArray("0000000000100000") << QByteArray("866ECEDD8072BB0E");
    QTest::newRow("0000000000080000") << QByteArray("0000000000080000") << QByteArray("8B54536F2F3E64A8");
    QTest::newRow("0000000000040000") << QByteArray("0000000000040000") << QByteArray("EA51D3975595B86B");
    QTest::newRow("0000000000020000") << QByteArray("0000000000020000") << QByteArray("CAFFC6AC4542DE31");
    QTest::newRow("0000000000010000") << QByteArray("0000000000010000") << QByteArray("8DD45A2DDF90796C");
    QTest::newRow("0000000000008000") << QByteArray("0000000000008000") << QByteArray("1029D55E880EC2D0");
    QTest::newRow("0000000000004000") << QByteArray("0000000000004000") << QByteArray("5D86CB23639DBEA9");
    QTest::newRow("0000000000002000") << QByteArray("0000000000002000") << QByteArray("1D1CA853AE7C0C5F");
    QTest::newRow("0000000000001000") << QByteArray("0000000000001000") << QByteArray("CE332329248F3228");
    QTest::newRow("0000000000000800") << QByteArray("0000000000000800") << QByteArray("8405D1ABE24FB942");
    QTest::newRow("0000000000000400") << QByteArray("0000000000000400") << QByteArray("E643D78090CA4207");
    QTest::newRow("0000000000000200") << QByteArray("0000000000000200") << QByteArray("48221B9937748A23");
    QTest::newRow("0000000000000100") << QByteArray("0000000000000100") << QByteArray("DD7C0BBD61FAFD54");
    QTest::newRow("0000000000000080") << QByteArray("0000000000000080") << QByteArray("2FBC291A570DB5C4");
    QTest::newRow("0000000000000040") << QByteArray("0000000000000040") << QByteArray("E07C30D7E4E26E12");
    QTest::newRow("0000000000000020") << QByteArray("0000000000000020") << QByteArray("0953E2258E8E90A1");
    QTest::newRow("0000000000000010") << QByteArray("0000000000000010") << QByteArray("5B711BC4CEEBF2EE");
    QTest::newRow("0000000000000008") << QByteArray("0000000000000008") << QByteArray("CC083F1E6D9E85F6");
    QTest::newRow("0000000000000004") << QByteArray("0000000000000004") << QByteArray("D2FD8867D50D2DFE");
    QTest::newRow("0000000000000002") << QByteArray("0000000000000002") << QByteArray("06E7EA22CE92708F");
    QTest::newRow("0000000000000001") << QByteArray("0000000000000001") << QByteArray("166B40B44ABA4BD6");
}

void TestDes::variablePlaintext() {
    // Key 0101010101010101 (all parity bits). A plain block that ends in zero bytes is what the
    // zero padding makes of its leading bytes, so the padded text must encipher to the vector too.
    QFETCH(QByteArray, plainHex);
    QFETCH(QByteArray, cipherHex);
    const QByteArray key = QByteArray::fromHex("0101010101010101");
    // The zeros have to go before the call, because a text that ends in NUL is refused, as the
    // refusals test shows. 4000000000000000 is passed as the single byte 0x40 and padded back to
    // the full block inside DesEncryptText; 0000000000000001 is passed whole.
    const QByteArray plain = StripTrailingZeros(QByteArray::fromHex(plainHex));
    const QByteArray cipher = QByteArray::fromHex(cipherHex);
    QCOMPARE(DesEncryptText(plain, key), cipher);
    QCOMPARE(DesDecryptText(cipher, key), plain);
}

// The set bit moves through the seven upper bits of each key byte, which gives 8 * 7 = 56 rows.
// The low bit is left out since it is the parity bit. Each byte has exactly one bit set, 01 or the
// moving one, so all keys have odd parity.
void TestDes::variableKey_data() {
    QTest::addColumn<QByteArray>("keyHex");
    QTest::addColumn<QByteArray>("cipherHex");
    QTest::newRow("8001010101010101") << QByteArray("8001010101010101") << QByteArray("95A8D72813DAA94D");
    QTest::newRow("4001010101010101") << QByteArray("4001010101010101") << QByteArray("0EEC1487DD8C26D5");
    QTest::newRow("2001010101010101") << QByteArray("2001010101010101") << QByteArray("7AD16FFB79C45926");
    QTest::newRow("1001010101010101") << QByteArray("1001010101010101") << QByteArray("D3746294CA6A6CF3");
    QTest::newRow("0801010101010101") << QByteArray("0801010101010101") << QByteArray("809F5F873C1FD761");
    QTest::newRow("0401010101010101") << QByteArray("0401010101010101") << QByteArray("C02FAFFEC989D1FC");
    QTest::newRow("0201010101010101") << QByteArray("0201010101010101") << QByteArray("4615AA1D33E72F10");
    QTest::newRow("0180010101010101") << QByteArray("0180010101010101") << QByteArray("2055123350C00858");
    QTest::newRow("0140010101010101") << QByteArray("0140010101010101") << QByteArray("DF3B99D6577397C8");
    QTest::newRow("0120010101010101") << QByteArray("0120010101010101") << QByteArray("31FE17369B5288C9");
    QTest::newRow("0110010101010101") << QByteArray("0110010101010101") << QByteArray("DFDD3CC64DAE1642");
    QTest::newRow("0108010101010101") << QByteArray("0108010101010101") << QByteArray("178C83CE2B399D94");
    QTest::newRow("0104010101010101") << QByteArray("0104010101010101") << QByteArray("50F636324A9B7F80");
    QTest::newRow("0102010101010101") << QByteArray("0102010101010101") << QByteArray("A8468EE3BC18F06D");
    QTest::newRow("0101800101010101") << QByteArray("0101800101010101") << QByteArray("A2DC9E92FD3CDE92");
    QTest::newRow("0101400101010101") << QByteArray("0101400101010101") << QByteArray("CAC09F797D031287");
    QTest::newRow("0101200101010101") << QByteArray("0101200101010101") << QByteArray("90BA680B22AEB525");
    QTest::newRow("0101100101010101") << QByteArray("0101100101010101") << QByteArray("CE7A24F350E280B6");
    QTest::newRow("0101080101010101") << QByteArray("0101080101010101") << QByteArray("882BFF0AA01A0B87");
    QTest::newRow("0101040101010101") << QByteArray("0101040101010101") << QByteArray("25610288924511C2");
    QTest::newRow("0101020101010101") << QByteArray("0101020101010101") << QByteArray("C71516C29C75D170");
    QTest::newRow("0101018001010101") << QByteArray("0101018001010101") << QByteArray("5199C29A52C9F059");
    QTest::newRow("0101014001010101") << QByteArray("0101014001010101") << QByteArray("C22F0A294A71F29F");
    QTest::newRow("0101012001010101") << QByteArray("0101012001010101") << QByteArray("EE371483714C02EA");
    QTest::newRow("0101011001010101") << QByteArray("0101011001010101") << QByteArray("A81FBD448F9E522F");
    QTest::newRow("0101010801010101") << QByteArray("0101010801010101") << QByteArray("4F644C92E192DFED");
    QTest::newRow("0101010401010101") << QByteArray("0101010401010101") << QByteArray("1AFA9A66A6DF92AE");
    QTest::newRow("0101010201010101") << QByteArray("0101010201010101") << QByteArray("B3C1CC715CB879D8");
    QTest::newRow("0101010180010101") << QByteArray("0101010180010101") << QByteArray("19D032E64AB0BD8B");
    QTest::newRow("0101010140010101") << QByteArray("0101010140010101") << QByteArray("3CFAA7A7DC8720DC");
    QTest::newRow("0101010120010101") << QByteArray("0101010120010101") << QByteArray("B7265F7F447AC6F3");
    QTest::newRow("0101010110010101") << QByteArray("0101010110010101") << QByteArray("9DB73B3C0D163F54");
    QTest::newRow("0101010108010101") << QByteArray("0101010108010101") << QByteArray("8181B65BABF4A975");
    QTest::newRow("0101010104010101") << QByteArray("0101010104010101") << QByteArray("93C9B64042EAA240");
    QTest::newRow("0101010102010101") << QByteArray("0101010102010101") << QByteArray("5570530829705592");
    QTest::newRow("0101010101800101") << QByteArray("0101010101800101") << QByteArray("8638809E878787A0");
    QTest::newRow("0101010101400101") << QByteArray("0101010101400101") << QByteArray("41B9A79AF79AC208");
    QTest::newRow("0101010101200101") << QByteArray("0101010101200101") << QByteArray("7A9BE42F2009A892");
    QTest::newRow("0101010101100101") << QByteArray("0101010101100101") << QByteArray("29038D56BA6D2745");
    QTest::newRow("0101010101080101") << QByteArray("0101010101080101") << QByteArray("5495C6ABF1E5DF51");
    QTest::newRow("0101010101040101") << QByteArray("0101010101040101") << QByteArray("AE13DBD561488933");
    QTest::newRow("0101010101020101") << QByteArray("0101010101020101") << QByteArray("024D1FFA8904E389");
    QTest::newRow("0101010101018001") << QByteArray("0101010101018001") << QByteArray("D1399712F99BF02E");
    QTest::newRow("0101010101014001") << QByteArray("0101010101014001") << QByteArray("14C1D7C1CFFEC79E");
    QTest::newRow("0101010101012001") << QByteArray("0101010101012001") << QByteArray("1DE5279DAE3BED6F");
    QTest::newRow("0101010101011001") << QByteArray("0101010101011001") << QByteArray("E941A33F85501303");
    QTest::newRow("0101010101010801") << QByteArray("0101010101010801") << QByteArray("DA99DBBC9A03F379");
    QTest::newRow("0101010101010401") << QByteArray("0101010101010401") << QByteArray("B7FC92F91D8E92E9");
    QTest::newRow("0101010101010201") << QByteArray("0101010101010201") << QByteArray("AE8E5CAA3CA04E85");
    QTest::newRow("0101010101010180") << QByteArray("0101010101010180") << QByteArray("9CC62DF43B6EED74");
    QTest::newRow("0101010101010140") << QByteArray("0101010101010140") << QByteArray("D863DBB5C59A91A0");
    QTest::newRow("0101010101010120") << QByteArray("0101010101010120") << QByteArray("A1AB2190545B91D7");
    QTest::newRow("0101010101010110") << QByteArray("0101010101010110") << QByteArray("0875041E64C570F7");
    QTest::newRow("0101010101010108") << QByteArray("0101010101010108") << QByteArray("5A594528BEBEF1CC");
    QTest::newRow("0101010101010104") << QByteArray("0101010101010104") << QByteArray("FCDB3291DE21F0C0");
    QTest::newRow("0101010101010102") << QByteArray("0101010101010102") << QByteArray("869EFD7F9F265A09");
}

void TestDes::variableKey() {
    // Plain block 0000000000000000: the whole block is trailing zeros, so it deciphers to nothing.
    QFETCH(QByteArray, keyHex);
    QFETCH(QByteArray, cipherHex);
    // Only deciphering can be tested here: a text of zero bytes is refused, and an empty text
    // produces no block at all. The check is still strict, since one wrong bit in the deciphered
    // block would leave a non-zero byte that is not stripped.
    QCOMPARE(DesDecryptText(QByteArray::fromHex(cipherHex), QByteArray::fromHex(keyHex)), QByteArray());
}

void TestDes::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    // The length follows from the bytes in the code page, not from the characters: round the byte
    // count up to a multiple of 8, then double it. 9 bytes fill 16, hence 32 digits; 17 bytes fill
    // 24, hence 48.
    QTest::addColumn<int>("hexLength");

    QTest::newRow("empty") << QString() << QStringLiteral("qwmz7318") << 0;
    QTest::newRow("1 byte") << QStringLiteral("a") << QStringLiteral("qwmz7318") << 16;
    QTest::newRow("7 bytes") << QStringLiteral("secret1") << QStringLiteral("qwmz7318") << 16;
    QTest::newRow("exactly 8, no padding block") << QStringLiteral("password") << QStringLiteral("qwmz7318") << 16;
    QTest::newRow("9 bytes") << QStringLiteral("password1") << QStringLiteral("qwmz7318") << 32;
    QTest::newRow("16 bytes") << QStringLiteral("0123456789abcdef") << QStringLiteral("lorem93k") << 32;
    QTest::newRow("17 bytes") << QStringLiteral("0123456789abcdefg") << QStringLiteral("lorem93k") << 48;
    // Three characters make 6 bytes, which fit one block. Under UTF-8 they would take 9 bytes and
    // 32 digits, so the expected length also depends on the code page in force.
    QTest::newRow("GBK text, 2 bytes a character") << QStringLiteral("验证码") << QStringLiteral("qwmz7318") << 16;
    // The ASCII parts take 5 + 5 + 3 bytes and the four Chinese characters 8, together 21, which
    // are padded to 24.
    QTest::newRow("GBK mixed") << QStringLiteral("user=张三&pwd=密码123") << QStringLiteral("lorem93k") << 48;
    // Only zeros at the end are taken for padding, so a NUL followed by another character must
    // survive the way back.
    QTest::newRow("inner NUL kept") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")
                                    << QStringLiteral("qwmz7318") << 16;
    QTest::newRow("leading NUL kept") << QChar(u'\0') + QStringLiteral("x") << QStringLiteral("k") << 16;
    QTest::newRow("empty key") << QStringLiteral("text") << QString() << 16;
    // 10000 characters of 2 bytes are 20000 bytes, or 2500 full blocks, which give 40000 digits.
    QTest::newRow("long text") << QString(10000, u'字') << QStringLiteral("qwmz7318") << 40000;
}

void TestDes::roundTrip() {
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(int, hexLength);
    const QString hex = DesEncryptHex(text, key);
    QCOMPARE(hex.size(), hexLength);
    // Upper case is part of the output format, so it is checked apart from the round trip, which
    // accepts both cases and would not notice a change. For the empty text the range is empty and
    // the check holds.
    const bool upperHexOnly = std::all_of(hex.begin(), hex.end(),
                                          [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); });
    // The cut keeps the failure message short for the row with 40000 digits.
    QVERIFY2(upperHexOnly, qPrintable(hex.left(64)));
    QCOMPARE(DesDecryptHex(hex, key), text);
    QCOMPARE(DesDecryptHex(hex.toLower(), key), text);
}

void TestDes::decryptHex_data() {
    // Built on the published block DD7F121CA5015619, the plain block 4000000000000000 ("@" and
    // seven zero bytes) under 0101010101010101. The low bit of each key byte takes no part in DES,
    // so a key of zero bytes, and hence any key text that zero-extends to one, is the same key.
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error");

    const QString block = QStringLiteral("DD7F121CA5015619");
    // Eight characters U+0001 become the eight key bytes 01, the key of the variable plaintext
    // table.
    const QString ones(8, QChar(1));
    const QString notHex = QStringLiteral("Error: not a Hex String");
    QTest::newRow("whole block") << block << ones << QStringLiteral("@") << QString();
    QTest::newRow("lower case") << block.toLower() << ones << QStringLiteral("@") << QString();
    QTest::newRow("empty key is zero-extended") << block << QString() << QStringLiteral("@") << QString();
    QTest::newRow("short key is zero-extended") << block << QString(3, QChar(1)) << QStringLiteral("@") << QString();
    QTest::newRow("long key is cut to 8") << block << ones + QStringLiteral("tail") << QStringLiteral("@") << QString();
    QTest::newRow("empty") << QString() << ones << QString() << QString();
    // The 17 characters form eight pairs and one leftover. The leftover is dropped without being
    // looked at, so even a Z raises no error there; the next row has nothing but such a leftover.
    QTest::newRow("odd length ignores last char") << block + u'Z' << ones << QStringLiteral("@") << QString();
    QTest::newRow("single invalid char") << QStringLiteral("G") << ones << QString() << QString();
    // Ten digits are five bytes. That is less than a block, so nothing is deciphered and no error
    // is raised.
    QTest::newRow("10 chars, no whole block") << block.left(10) << ones << QString() << QString();
    QTest::newRow("18 chars ignores ninth byte")
        << block + QStringLiteral("2E") << ones << QStringLiteral("@") << QString();
    // The second block deciphers to 0x20 and seven zero bytes. Joined, the plain bytes are 40,
    // seven zeros, 20, seven zeros; only the last seven are stripped, while those between the two
    // characters stay.
    QTest::newRow("zero bytes inside kept") << block + QStringLiteral("2E8653104F3834EA") << ones
                                            << QStringLiteral("@") + QString(7, QChar(0)) + u' ' << QString();
    QTest::newRow("G inside a pair") << QStringLiteral("DD7F121CA501561G") << ones << QString() << notHex;
    // Blanks are not skipped as separators: here the fifth pair is a blank and an A, which is
    // refused.
    QTest::newRow("blank inside a pair") << QStringLiteral("DD7F121C A5015619") << ones << QString() << notHex;
    // Compare with the 18-character row above: a ninth byte is dropped only after its digits have
    // been read, so bad digits raise the error even where the value would not be used.
    QTest::newRow("bad ninth byte still read") << block + QStringLiteral("GG") << ones << QString() << notHex;
    // Only ASCII digits and letters count as hex, although this character looks like a D. The
    // following row guards against a number parser that would accept a sign.
    QTest::newRow("full-width digit") << QStringLiteral("ＤD7F121CA5015619") << ones << QString() << notHex;
    QTest::newRow("sign") << QStringLiteral("-1") << ones << QString() << notHex;
}

void TestDes::decryptHex() {
    QFETCH(QString, hex);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(QString, error);
    QString result;
    // The lambda assigns result only if DesDecryptHex returns. On a throw it stays empty, which is
    // why the error rows expect an empty text, and the comparison below confirms it.
    QCOMPARE(ErrorOf([&] { result = DesDecryptHex(hex, key); }), error);
    QCOMPARE(result, expected);
}

void TestDes::refusals_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    // A NUL at the end could not be told from padding later: "abc" and "abc" followed by NUL would
    // fill the same block, and both would decipher to "abc". Such a text is therefore refused
    // instead of losing its last character.
    const QString nullChar = QStringLiteral("Error: the last char is NULL char.");
    QTest::newRow("only NUL") << QByteArray(1, '\0') << nullChar;
    // The length 4 takes in the terminating zero of the literal, so the array holds three letters
    // and a NUL. The next row does the same with seven letters and length 8, a full block that
    // needs no padding and is still refused.
    QTest::newRow("ends in NUL") << QByteArray("abc", 4) << nullChar;
    QTest::newRow("8 bytes ending in NUL") << QByteArray("passwor", 8) << nullChar;
    QTest::newRow("NUL inside") << QByteArray("a\0b", 3) << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestDes::refusals() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QCOMPARE(ErrorOf([&] { DesEncryptText(bytes, "qwmz7318"); }), error);
    // The rows hold ASCII bytes only, so each byte becomes the character of the same code and the
    // code page turns it back into the same byte. The QString function must thus refuse exactly
    // what the byte function refuses.
    QCOMPARE(ErrorOf([&] { DesEncryptHex(QString::fromLatin1(bytes), QStringLiteral("qwmz7318")); }), error);
}

void TestDes::codePageRefusals_data() {
    // A text that the code page cannot hold would be enciphered with substitutes and come back
    // changed; an unpaired surrogate has no form in any code page.
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    // Built from a QChar because C++ does not allow a surrogate to be written as a universal
    // character name in a literal. A high surrogate opens a pair, so at the end of a text a
    // converter may still be waiting for the second half; a position inside the text does not show
    // that case.
    const QString highAtEnd = QStringLiteral("aa") + QChar(0xD800);
    QTest::newRow("emoji") << QByteArray("GBK") << QStringLiteral("pass😀") << true;
    QTest::newRow("sharp s") << QByteArray("GBK") << QStringLiteral("straße") << true;
    QTest::newRow("lone high surrogate at the end") << QByteArray("GBK") << highAtEnd << true;
    QTest::newRow("lone high surrogate inside")
        << QByteArray("GBK") << QStringLiteral("a") + QChar(0xD800) + u'b' << true;
    QTest::newRow("lone low surrogate") << QByteArray("GBK") << QStringLiteral("a") + QChar(0xDC00) << true;
    QTest::newRow("only a lone high surrogate") << QByteArray("GBK") << QString(QChar(0xDBFF)) << true;
    QTest::newRow("Chinese text") << QByteArray("GBK") << QStringLiteral("密码：张三123") << false;
    // A question mark that really is in the text must pass. Looking for "?" in the converted bytes
    // is therefore no valid way to detect a substitution.
    QTest::newRow("ASCII") << QByteArray("GBK") << QStringLiteral("pass?word") << false;
    // UTF-8 can hold any complete character, so the emoji refused under GBK is accepted here,
    // while the unpaired surrogates in the rows below are still refused.
    QTest::newRow("UTF-8 code page, emoji") << QByteArray("UTF-8") << QStringLiteral("pass😀") << false;
    QTest::newRow("UTF-8 code page, lone high surrogate at the end") << QByteArray("UTF-8") << highAtEnd << true;
    QTest::newRow("UTF-8 code page, lone low surrogate inside")
        << QByteArray("UTF-8") << QStringLiteral("a") + QChar(0xDC00) + u'b' << true;
}

void TestDes::codePageRefusals() {
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    QFETCH(bool, refused);
    const QByteArray previous = AnsiCodePageName();
    SetAnsiCodePageName(codePage);
    // QCOMPARE and QVERIFY return from the function when they fail, so the page is restored by a
    // guard and not by a last statement. Otherwise one failed UTF-8 row would leave its page in
    // force for the tests that follow and expect GBK bytes.
    const auto restore = qScopeGuard([&] { SetAnsiCodePageName(previous); });
    QString hex;
    QString error;
    try {
        // The handler below takes only the derived class. If the refusal came as a plain
        // EDesError, it would leave this function and fail the test, so the exact type is checked
        // as well as the text.
        hex = DesEncryptHex(text, QStringLiteral("qwmz7318"));
    } catch (const EDesCodePageError& e) {
        error = e.Message();
    }
    if (refused) {
        QCOMPARE(error, QStringLiteral("Error: the text has a character the code page cannot hold."));
        QVERIFY(hex.isEmpty());
        // The web link catches the base class: the refusal must reach it too.
        QCOMPARE(ErrorOf([&] { DesEncryptHex(text, QStringLiteral("lorem93k")); }), error);
    } else {
        QCOMPARE(error, QString());
        // This has to run while the row's code page is still set, since deciphering turns the
        // bytes back into text through the same page.
        QCOMPARE(DesDecryptHex(hex, QStringLiteral("qwmz7318")), text);
    }
}

void TestDes::ansiSubstitution_data() {
    // What the conversion makes of a character the code page lacks: one "?", never nothing.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exact");
    QTest::newRow("lone high surrogate at the end")
        << QStringLiteral("aa") + QChar(0xD800) << QByteArray("aa?") << false;
    QTest::newRow("lone high surrogate inside")
        << QStringLiteral("a") + QChar(0xD800) + u'b' << QByteArray("a?b") << false;
    QTest::newRow("lone low surrogate at the end") << QStringLiteral("a") + QChar(0xDC00) << QByteArray("a?") << false;
    QTest::newRow("only a lone high surrogate") << QString(QChar(0xDBFF)) << QByteArray("?") << false;
    // The emoji is two UTF-16 units but one character, so it yields one question mark, not two.
    QTest::newRow("emoji") << QStringLiteral("pass😀") << QByteArray("pass?") << false;
    QTest::newRow("Chinese") << QStringLiteral("张") << QByteArray("\xD5\xC5") << true;
}

void TestDes::ansiSubstitution() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exact);
    // The flag starts as the opposite of the expected value. If ToAnsi left it untouched, the
    // comparison below would fail for rows of either kind.
    bool ok = !exact;
    QCOMPARE(ToAnsi(text, &ok), bytes);
    QCOMPARE(ok, exact);
}

void TestDes::keyLength() {
    const QString text = QStringLiteral("remembered password");
    const QString hex = DesEncryptHex(text, QStringLiteral("qwm"));
    // A key of three characters equals the same key filled up with five NULs. Unlike a text, a key
    // may end in NUL.
    QCOMPARE(DesEncryptHex(text, QStringLiteral("qwm") + QString(5, QChar(0))), hex);
    QCOMPARE(DesEncryptHex(text, QStringLiteral("qwmz7318")), DesEncryptHex(text, QStringLiteral("qwmz7318-more")));
    // The last characters must differ in more than the low bit, which DES ignores. '8' is 0x38 and
    // '7' is 0x37, which differ in four bits; '8' and '9' (0x39) would yield the same cipher text.
    QVERIFY(DesEncryptHex(text, QStringLiteral("qwmz7318")) != DesEncryptHex(text, QStringLiteral("qwmz7317")));
    QVERIFY(DesEncryptHex(text, QStringLiteral("qwmz7318")) != hex);
    // The same extension applies to the byte function. The length 8 is given because a QByteArray
    // made from the bare literal would stop at the first NUL.
    QCOMPARE(DesEncryptText("abc", "ab"), DesEncryptText("abc", QByteArray("ab\0\0\0\0\0\0", 8)));
}

void TestDes::ansiCodePage() {
    // Texts are enciphered as their GBK bytes, which is what the web site deciphers.
    const QByteArray gbk = QByteArray::fromHex("D1E9D6A4C2EB");
    const QString hex = DesEncryptHex(QStringLiteral("验证码"), QStringLiteral("lorem93k"));
    // A round trip alone would also pass with another reversible encoding, so the digits are
    // compared with those of the known GBK bytes. toHex writes lower case, hence the conversion to
    // upper case.
    QCOMPARE(hex, QString::fromLatin1(DesEncryptText(gbk, "lorem93k").toHex().toUpper()));
}

void TestDes::hexPairValue_data() {
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("raises");

    QTest::newRow("00") << QStringLiteral("00") << 0 << false;
    QTest::newRow("0F") << QStringLiteral("0F") << 15 << false;
    QTest::newRow("ff") << QStringLiteral("ff") << 255 << false;
    QTest::newRow("Ab") << QStringLiteral("Ab") << 171 << false;
    QTest::newRow("90") << QStringLiteral("90") << 144 << false;
    // Despite the function's name, the number of digits is not fixed at two: one digit gives its
    // own value, none gives 0, and three go beyond a byte, 1 * 256 + 10 * 16 + 2 = 418.
    QTest::newRow("one digit") << QStringLiteral("7") << 7 << false;
    QTest::newRow("empty") << QString() << 0 << false;
    QTest::newRow("three digits") << QStringLiteral("1a2") << 418 << false;
    QTest::newRow("G") << QStringLiteral("0G") << 0 << true;
    // Neither a leading blank nor an x is skipped, as a general number parser might do; each is an
    // invalid digit.
    QTest::newRow("blank") << QStringLiteral(" 1") << 0 << true;
    QTest::newRow("x prefix") << QStringLiteral("x1") << 0 << true;
}

void TestDes::hexPairValue() {
    QFETCH(QString, digits);
    QFETCH(int, value);
    QFETCH(bool, raises);
    // Stays 0 when HexPairValue throws, so the rows that raise an error carry the value 0.
    quint32 result = 0;
    const QString error = ErrorOf([&] { result = HexPairValue(digits); });
    QCOMPARE(error, raises ? QStringLiteral("Error: not a Hex String") : QString());
    QCOMPARE(result, quint32(value));
}

// Creates a main function with a QCoreApplication, so no display is needed. The moc output is
// included below because the Q_OBJECT class is defined in a source file, and it must come after
// that class.
QTEST_GUILESS_MAIN(TestDes)
#include "TestDes.moc"
