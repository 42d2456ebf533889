/*
 * Checks QxEntrypt against answers computed by a Python reference script, and checks its other
 * helpers: key windows, refusal of damaged input, round size limits, the environment system key,
 * base64, md5, URI escaping, shared use from threads, and the instance owned by QAxHelper.
 * initTestCase runs the script once and stores its ciphers in m_expected and m_expectedRounds.
 * Every known-answer row then reads its answer by index, so encryptCases(), the row names in
 * knownAnswers_data and the stored list must keep one order. The remaining slots work only on the
 * shared m_cry and need no reference data, apart from oneRoundDecryption, which uses
 * m_expectedRounds.
 */
#include "base/qaxhelper.h"
#include "base/qxentrypt.h"
#include "base/qxoption.h"
#include "peerprocess.h"
#include "platform/memoryadvice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>
#include <thread>
#include <vector>

namespace {

// A text of several cipher chunks: its base64 form is longer than three 10,240-character chunks.
QString longText()
{
    QString text;
    // The loop stops at the first line that makes the text 30,000 characters or longer, so the
    // text ends on a whole numbered line.
    for (int i = 0; text.size() < 30000; ++i)
        text += QStringLiteral("line %1: ASCII and \u4e2d\u6587 text, ").arg(i);
    return text;
}

// The key is 1,504 characters long, past the 1,023-character cut that the "cut" row of
// keyWindow_data expects.
const QString longKey = QString(1500, QLatin1Char('k')) + QStringLiteral("tail");

} // namespace

class TestEntrypt : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void knownAnswers_data();
    void knownAnswers();
    void roundTrip_data();
    void roundTrip();
    void largeTextSameWithFillAdvice();
    void sameKeyBytesSameCipher_data();
    void sameKeyBytesSameCipher();
    void keyWindow_data();
    void keyWindow();
    void badCipherText_data();
    void badCipherText();
    void roundLimits();
    void oneRoundDecryption();
    void byteXor();
    void systemKey();
    void base64_data();
    void base64();
    void md5_data();
    void md5();
    void encodeURI_data();
    void encodeURI();
    void decodeURI_data();
    void decodeURI();
    void concurrentCalls();
    void helperOwnsCipher();

private:
    // One encryption input for the reference script and for encrypt(). A length of 0 makes the
    // window follow the text's length, as knownAnswers shows.
    struct Case
    {
        QString text;
        QString key;
        int start;
        int length;
    };
    // Builds the list fresh on each call, longText() included. Callers index it in the same order
    // as the reference answers.
    QList<Case> encryptCases() const;
    QStringList runReference(const QJsonArray &cases);

    // One reference cipher per encryptCases() entry, at the same index.
    QStringList m_expected;
    // Reference ciphers of the two "round" requests: index 0 is "package text" under
    // "package-key", index 1 is "x" under an empty key.
    QStringList m_expectedRounds;
    QxEntrypt m_cry;
};

QList<TestEntrypt::Case> TestEntrypt::encryptCases() const
{
    return {
        {QStringLiteral("hello"), QStringLiteral("secret"), 0, 0},
        {QStringLiteral("a"), QString(), 0, 0},
        {QStringLiteral("\u4e2d\u6587\u6d4b\u8bd5 mixed text"), QStringLiteral("\u5bc6\u94a5key"), 0, 0},
        {QStringLiteral("windowed key"), QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz"), 3, 16},
        {QStringLiteral("window beyond key"), QStringLiteral("short"), 3, 16},
        {QStringLiteral("long key"), longKey, 0, 0},
        {longText(), QStringLiteral("chunked"), 0, 0},
    };
}

// Sends every case as one compact JSON array on the script's standard input and reads one JSON
// array of strings back. A start that fails, a run longer than a minute or a nonzero exit gives an
// empty list, which the size checks in initTestCase turn into a failure.
QStringList TestEntrypt::runReference(const QJsonArray &cases)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {cvxtest::supportDir() + QStringLiteral("/xxtea_reference.py")});
    if (!python.waitForStarted(10000))
        return {};
    python.write(QJsonDocument(cases).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    QStringList results;
    for (const QJsonValue &value : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        results << value.toString();
    return results;
}

void TestEntrypt::initTestCase()
{
    QJsonArray cases;
    for (const Case &c : encryptCases())
        cases.append(QJsonObject {
            {"op", "encrypt"}, {"text", c.text}, {"key", c.key}, {"start", c.start}, {"length", c.length}});
    // All seven encryption cases go in one request, so the interpreter starts once for them.
    m_expected = runReference(cases);
    // Comparing sizes catches both a failed run (empty list) and a short answer before any row
    // reads an index.
    QCOMPARE(m_expected.size(), encryptCases().size());

    // The script is given "round" as the op here, instead of "encrypt".
    cases = QJsonArray {QJsonObject {{"op", "round"}, {"text", "package text"}, {"key", "package-key"}},
        QJsonObject {{"op", "round"}, {"text", "x"}, {"key", ""}}};
    m_expectedRounds = runReference(cases);
    QCOMPARE(m_expectedRounds.size(), 2);
}

void TestEntrypt::knownAnswers_data()
{
    QTest::addColumn<int>("index");
    // These names must follow the order of encryptCases(): row i reads case i and m_expected[i].
    const QStringList names {
        "ascii", "empty key", "chinese", "key window", "window beyond key", "long key", "several chunks"};
    for (int i = 0; i < names.size(); ++i)
        QTest::newRow(qPrintable(names.at(i))) << i;
}

void TestEntrypt::knownAnswers()
{
    QFETCH(int, index);
    const Case c = encryptCases().at(index);
    const QString cipher = m_cry.encrypt(c.text, c.key, c.start, c.length);
    QCOMPARE(cipher, m_expected.at(index));
    // A second call with the same input must give the same cipher, so encrypt() depends only on
    // its arguments.
    QCOMPARE(m_cry.encrypt(c.text, c.key, c.start, c.length), cipher);
    // The key window depends on the text's length when no length is given, so decrypt with the
    // window the encryption used.
    const QString window = QxEntrypt::keyWindow(c.key, c.start, c.length != 0 ? c.length : c.text.size());
    QCOMPARE(m_cry.decrypt(cipher, window), c.text);
}

void TestEntrypt::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("ascii") << QStringLiteral("The quick brown fox") << QStringLiteral("k1");
    QTest::newRow("chinese") << QStringLiteral("\u4e2d\u6587\u5185\u5bb9\uff0c\u6807\u70b9")
                             << QStringLiteral("\u94a5\u5319");
    QTest::newRow("several chunks") << longText() << QStringLiteral("chunk-key");
    QTest::newRow("empty key") << QStringLiteral("no key at all") << QString();
    QTest::newRow("separator and zero") << QStringLiteral("a,b,,c") << QStringLiteral("0123456789abcdefXYZ");
}

void TestEntrypt::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    const QString cipher = m_cry.encrypt(text, key);
    QVERIFY(!cipher.isEmpty());
    QCOMPARE(m_cry.decrypt(cipher, key), text);
    // The decoded outer base64 is a comma-joined list of chunk ciphers. It has one part per
    // chunkSize characters of the UTF-8 text's base64, rounded up. For example, a base64 length of
    // chunkSize + 1 gives (2·chunkSize)/chunkSize = 2 parts.
    const int parts = m_cry.base64Decrypt(cipher).split(QLatin1Char(',')).size();
    QCOMPARE(parts, (text.toUtf8().toBase64().size() + QxEntrypt::chunkSize - 1) / QxEntrypt::chunkSize);
}

void TestEntrypt::largeTextSameWithFillAdvice()
{
    // A result of several megabytes, filled into memory advised for large pages, as the window's
    // own cipher object does: the same text as without the advice.
    const QString text = QStringLiteral("Large text \u4e2d\u6587 0123456789. ").repeated(20000);
    QxEntrypt advised(nullptr, MemoryAdvice::expectLargeFill);
    const QString cipher = advised.encrypt(text, QStringLiteral("large"));
    // This bound on the cipher's UTF-16 size makes sure the advised path really fills a buffer of
    // several megabytes.
    QVERIFY(cipher.size() * int(sizeof(QChar)) > 4 * 1024 * 1024);
    // The advised object and the plain m_cry must give identical ciphers, so the advice changes
    // only how memory is used.
    QCOMPARE(cipher, m_cry.encrypt(text, QStringLiteral("large")));
    QCOMPARE(advised.decrypt(cipher, QStringLiteral("large")), text);
}

void TestEntrypt::sameKeyBytesSameCipher_data()
{
    QTest::addColumn<QString>("keyA");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("keyB");
    // In every row, keyB is the key bytes that keyA should come down to, once the window and the
    // cut are applied. The first row shows that characters after the sixteenth do not change the
    // cipher.
    QTest::newRow("16-character prefix")
        << QStringLiteral("0123456789abcdefXYZ") << 0 << 0 << QStringLiteral("0123456789abcdef-other");
    QTest::newRow("window 3,16") << QStringLiteral("abc0123456789ABCDEFtail") << 3 << 16
                                 << QStringLiteral("0123456789ABCDEF");
    QTest::newRow("key cut to 1023") << longKey << 0 << 0 << QString(16, QLatin1Char('k'));
    QTest::newRow("empty key is zero key") << QString() << 0 << 0 << QString(3, QChar(0));
}

void TestEntrypt::sameKeyBytesSameCipher()
{
    QFETCH(QString, keyA);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, keyB);
    const QString text = QStringLiteral("the same text");
    QCOMPARE(m_cry.encrypt(text, keyA, start, length), m_cry.encrypt(text, keyB));
}

void TestEntrypt::keyWindow_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("window");
    // keyWindow(key, start, length) takes length characters from start. Ten characters from 7 in a
    // 10-character key leave "789". A start past the end gives an empty window. A start of 0
    // returns the whole key, and a length of INT_MAX does not overflow: from 1 in "0123" it gives
    // "123".
    QTest::newRow("window") << QStringLiteral("0123456789") << 3 << 4 << QStringLiteral("3456");
    QTest::newRow("shortened") << QStringLiteral("0123456789") << 7 << 10 << QStringLiteral("789");
    QTest::newRow("start beyond key") << QStringLiteral("0123") << 9 << 4 << QString();
    QTest::newRow("no start") << QStringLiteral("0123") << 0 << 2 << QStringLiteral("0123");
    QTest::newRow("cut") << longKey << 0 << 0 << longKey.left(1023);
    QTest::newRow("huge length") << QStringLiteral("0123") << 1 << INT_MAX << QStringLiteral("123");
}

void TestEntrypt::keyWindow()
{
    QFETCH(QString, key);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, window);
    QCOMPARE(QxEntrypt::keyWindow(key, start, length), window);
}

void TestEntrypt::badCipherText_data()
{
    QTest::addColumn<QString>("cipher");
    QTest::addColumn<QString>("key");
    // Both good ciphers come from m_cry before any row runs, so only the damage in each row
    // differs from a valid input.
    const QString good = m_cry.encrypt(QStringLiteral("secret text"), QStringLiteral("right"));
    const QString several = m_cry.encrypt(longText(), QStringLiteral("right"));
    QTest::newRow("wrong key") << good << QStringLiteral("wrong");
    QTest::newRow("wrong key, several chunks") << several << QStringLiteral("wrong");
    QTest::newRow("not base64") << QStringLiteral("!!! not a cipher ???") << QStringLiteral("right");
    QTest::newRow("truncated") << good.left(good.size() / 2) << QStringLiteral("right");
    QTest::newRow("empty") << QString() << QStringLiteral("right");
    // One damaged part among good ones must not pass for the plain text.
    QStringList parts = m_cry.base64Decrypt(several).split(QLatin1Char(','));
    // Index 1 exists because longText() makes several chunks. Removing the last 8 characters of
    // the second part breaks only that part, and the outer base64 is rebuilt around it.
    parts[1] = parts[1].left(parts[1].size() - 8);
    QTest::newRow("one damaged part")
        << m_cry.base64Encrypt(parts.join(QLatin1Char(','))) << QStringLiteral("right");
}

void TestEntrypt::badCipherText()
{
    QFETCH(QString, cipher);
    QFETCH(QString, key);
    // Every kind of damage, including a wrong key, must give an empty string rather than garbage
    // text.
    QCOMPARE(m_cry.decrypt(cipher, key), QString());
}

void TestEntrypt::roundLimits()
{
    const QByteArray key("k");
    // A text of exactly roundLimit bytes is accepted, and one byte more is refused. A key longer
    // than roundLimit is refused too.
    QVERIFY(!QxEntrypt::encryptRound(QByteArray(QxEntrypt::roundLimit, 'a'), key).isEmpty());
    QVERIFY(QxEntrypt::encryptRound(QByteArray(QxEntrypt::roundLimit + 1, 'a'), key).isEmpty());
    QVERIFY(QxEntrypt::encryptRound("a", QByteArray(QxEntrypt::roundLimit + 1, 'k')).isEmpty());

    // Passing oneRoundLimit lets a 100,000-byte text through. decryptRound then has to be given
    // the same limit: under its default limit it returns empty.
    const QByteArray big = QxEntrypt::encryptRound(QByteArray(100000, 'a'), key, QxEntrypt::oneRoundLimit);
    QVERIFY(!big.isEmpty());
    QVERIFY(QxEntrypt::decryptRound(big, key).isEmpty());
    QCOMPARE(QxEntrypt::decryptRound(big, key, QxEntrypt::oneRoundLimit), QByteArray(100000, 'a'));

    // A key window longer than the round buffer refuses the text instead of enciphering it.
    QCOMPARE(
        m_cry.encrypt(QString(100000, QLatin1Char('x')), QString(100000, QLatin1Char('k')), 1, 0), QString());
}

void TestEntrypt::oneRoundDecryption()
{
    QCOMPARE(m_cry.decryptOneRound(m_expectedRounds.at(0), QStringLiteral("package-key")),
        QStringLiteral("package text"));
    QCOMPARE(m_cry.decryptOneRound(m_expectedRounds.at(1), QString()), QStringLiteral("x"));
    // A wrong key and a non-base64 input both give an empty string.
    QCOMPARE(m_cry.decryptOneRound(m_expectedRounds.at(0), QStringLiteral("other-key")), QString());
    QCOMPARE(m_cry.decryptOneRound(QStringLiteral("%%%"), QStringLiteral("package-key")), QString());
}

void TestEntrypt::byteXor()
{
    // Only the low byte of the mask reaches the character: 0x41 ('A') XOR 0x01 gives 0x40 ('@').
    // Applying the same mask twice gives back the original text.
    QCOMPARE(m_cry.byteXor(QStringLiteral("A"), 0x101), QStringLiteral("@"));
    QCOMPARE(m_cry.byteXor(m_cry.byteXor(QStringLiteral("plain ascii"), 0x2A), 0x2A),
        QStringLiteral("plain ascii"));
    QCOMPARE(m_cry.byteXor(QString(), 7), QString());
}

void TestEntrypt::systemKey()
{
    const QString text = QStringLiteral("system text");
    // The variable's current value is saved so that it can be put back at the end, as far as the
    // test can.
    const QByteArray previous = qgetenv(QxOption::systemKeyVariable);
    qputenv(QxOption::systemKeyVariable, "environment-key-0123");
    const QString cipher = m_cry.systemEncrypt(text);
    // With the variable set, systemEncrypt is the same as encrypt() under the variable's value.
    QCOMPARE(cipher, m_cry.encrypt(text, QStringLiteral("environment-key-0123")));
    QCOMPARE(m_cry.systemDecrypt(cipher), text);
    qunsetenv(QxOption::systemKeyVariable);
    // Without the variable another key is used. It gives a different cipher that still decrypts.
    QVERIFY(m_cry.systemEncrypt(text) != cipher);
    QCOMPARE(m_cry.systemDecrypt(m_cry.systemEncrypt(text)), text);
    // A variable that was unset or empty before the test is left unset.
    if (!previous.isEmpty())
        qputenv(QxOption::systemKeyVariable, previous);
}

void TestEntrypt::base64_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("decodable");
    QTest::newRow("chinese") << QStringLiteral("\u4e2d") << QStringLiteral("5Lit")
                             << QStringLiteral("5L*i t\n");
    QTest::newRow("padding") << QStringLiteral("ab") << QStringLiteral("YWI=") << QStringLiteral("Y W I = ");
    QTest::newRow("empty") << QString() << QString() << QStringLiteral("***");
}

void TestEntrypt::base64()
{
    QFETCH(QString, plain);
    QFETCH(QString, encoded);
    QFETCH(QString, decodable);
    QCOMPARE(m_cry.base64Encrypt(plain), encoded);
    QCOMPARE(m_cry.base64Decrypt(encoded), plain);
    QCOMPARE(m_cry.base64Decrypt(decodable), plain);
    // "YQBi" decodes to the bytes 0x61 0x00 0x62, and the text ends at the zero byte, leaving "a".
    QCOMPARE(m_cry.base64Decrypt(QStringLiteral("YQBi")), QStringLiteral("a"));
}

void TestEntrypt::md5_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("digest");
    QTest::newRow("empty, 32") << QString() << 32 << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    // Type 16 gives the last 16 hex digits of the 32-digit digest. Any other type, 8 included,
    // gives all 32.
    QTest::newRow("empty, 16") << QString() << 16 << QStringLiteral("e9800998ecf8427e");
    QTest::newRow("other type") << QString() << 8 << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("chinese, utf-8") << QStringLiteral("\u4e2d\u6587") << 32
                                    << QStringLiteral("a7bac2239fcdcb3a067903d8077c4a07");
}

void TestEntrypt::md5()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QString, digest);
    QCOMPARE(m_cry.md5(text, type), digest);
}

void TestEntrypt::encodeURI_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("space") << QStringLiteral(" ") << QStringLiteral("GB2312") << QStringLiteral("%20");
    // Unreserved marks such as '-', '_', '.' and '~' are escaped too, while letters and digits
    // stay as they are.
    QTest::newRow("unreserved too") << QStringLiteral("a-b_c.d~") << QStringLiteral("GB2312")
                                    << QStringLiteral("a%2Db%5Fc%2Ed%7E");
    QTest::newRow("gb2312") << QStringLiteral("\u4e2d\u6587") << QStringLiteral("GB2312")
                            << QStringLiteral("%D6%D0%CE%C4");
    QTest::newRow("utf-8") << QStringLiteral("\u4e2dx1") << QStringLiteral("UTF-8")
                           << QStringLiteral("%E4%B8%ADx1");
    // An unknown codec name gives an empty string, so the round trip below is checked only for
    // non-empty results.
    QTest::newRow("no such codec") << QStringLiteral("abc") << QStringLiteral("no-such-codec") << QString();
}

void TestEntrypt::encodeURI()
{
    QFETCH(QString, text);
    QFETCH(QString, codec);
    QFETCH(QString, encoded);
    QCOMPARE(m_cry.encodeURI(text, codec), encoded);
    if (!encoded.isEmpty())
        QCOMPARE(m_cry.decodeURI(encoded, codec), text);
}

void TestEntrypt::decodeURI_data()
{
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("text");
    // A '%' that is not followed by two hex digits stays in the output as it is.
    QTest::newRow("lone percent") << QStringLiteral("abc%") << QStringLiteral("GB2312")
                                  << QStringLiteral("abc%");
    QTest::newRow("percent and one digit")
        << QStringLiteral("abc%4") << QStringLiteral("GB2312") << QStringLiteral("abc%4");
    // Lower-case hex digits decode like upper-case ones, in the named codec.
    QTest::newRow("lower-case hex") << QStringLiteral("%d6%d0") << QStringLiteral("GB2312")
                                    << QStringLiteral("\u4e2d");
    QTest::newRow("plain text kept") << QStringLiteral("\u4e2d%41") << QStringLiteral("UTF-8")
                                     << QStringLiteral("\u4e2dA");
    QTest::newRow("no such codec") << QStringLiteral("%41") << QStringLiteral("no-such-codec") << QString();
}

void TestEntrypt::decodeURI()
{
    QFETCH(QString, encoded);
    QFETCH(QString, codec);
    QFETCH(QString, text);
    QCOMPARE(m_cry.decodeURI(encoded, codec), text);
}

void TestEntrypt::concurrentCalls()
{
    const QString text = longText();
    const QString expected = m_cry.encrypt(text, QStringLiteral("shared"));
    // Each of the four threads writes only its own slot, so the counters need no lock. Each thread
    // must score all three of its rounds.
    std::vector<int> matches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < matches.size(); ++t) {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < 3; ++i) {
                const QString cipher = m_cry.encrypt(text, QStringLiteral("shared"));
                // A round counts only if the cipher is the single-threaded one and also decrypts
                // back to the text.
                matches[t] += cipher == expected && m_cry.decrypt(cipher, QStringLiteral("shared")) == text;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int count : matches)
        QCOMPARE(count, 3);
}

void TestEntrypt::helperOwnsCipher()
{
    QxEntrypt *cry = QAxHelper::instance()->entrypt();
    QVERIFY(cry);
    // The helper parents the object and hands out the same pointer on every call.
    QCOMPARE(cry->parent(), QAxHelper::instance());
    QCOMPARE(cry, QAxHelper::instance()->entrypt());
}

// The test runs without a GUI application.
QTEST_GUILESS_MAIN(TestEntrypt)
#include "tst_qxentrypt.moc"
