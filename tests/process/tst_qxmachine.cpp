/*
 * Exercises QxMachine::queryDrive, which turns an integer code into a machine property string.
 * Each known code is matched against a regular expression and must give the same value when asked
 * twice. The host name and volume codes are also checked against values computed here, and the
 * page script bridge must return what the native call returns. Codes outside the known set must
 * give an empty string. The interface rules run in a SlotPeer child started under unshare, so the
 * peer sees only the interfaces that the row's setup created.
 */
#include "pagefixture.h"
#include "process/qxmachine.h"
#include "slotpeer.h"

#include <QCryptographicHash>
#include <QHostInfo>
#include <QtTest>

namespace {

// Thirty-two uppercase hex digits, the form every digest code shares with md5Upper's output.
const QString Digest = QStringLiteral("^[0-9A-F]{32}$");

QString md5Upper(const QByteArray &text)
{
    // Hex-encodes and uppercases the MD5 so it compares equal to the digest strings that
    // queryDrive returns.
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper());
}

bool canIsolateNetwork()
{
    // unshare -rn runs true in new user and network namespaces; exit code 0 means unprivileged
    // namespaces are available for interfaceRules.
    return QProcess::execute(QStringLiteral("unshare"), {"-rn", "true"}) == 0;
}

} // namespace

class TestMachine : public QObject
{
    Q_OBJECT
private slots:
    void codes_data();
    void codes();
    void hostName();
    void fromPageScript();
    void volumeDigestOfTheRootFileSystem();
    void interfaceRules_data();
    void interfaceRules();

private:
    // A single instance serves every row, so codes() can check that repeated queries agree.
    QxMachine m_machine {nullptr};
};

void TestMachine::codes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("form");
    // One or more dotted quads joined by commas, with no spaces.
    QTest::newRow("addresses") << 40 << "^\\d+\\.\\d+\\.\\d+\\.\\d+(,\\d+\\.\\d+\\.\\d+\\.\\d+)*$";
    QTest::newRow("volume") << 56 << Digest;
    QTest::newRow("processor serial") << 88 << Digest;
    QTest::newRow("processor signature") << 89 << Digest;
    // Either empty or six uppercase colon-separated byte pairs, so a machine without a matching
    // adapter still passes.
    QTest::newRow("hardware address") << 104 << "^(([0-9A-F]{2}:){5}[0-9A-F]{2})?$";
    QTest::newRow("host name") << 136 << ".";
    // The rows for zero, a negative code and a gap between codes all need an empty string, the
    // only text ^$ matches.
    QTest::newRow("zero") << 0 << "^$";
    QTest::newRow("negative") << -40 << "^$";
    QTest::newRow("between codes") << 57 << "^$";
}

void TestMachine::codes()
{
    QFETCH(int, code);
    QFETCH(QString, form);
    const QString first = m_machine.queryDrive(code);
    // The returned text doubles as the failure message, so a mismatch shows what came back.
    QVERIFY2(QRegularExpression(form).match(first).hasMatch(), qPrintable(first));
    // A second query must equal the first, so the result is stable across calls.
    QCOMPARE(m_machine.queryDrive(code), first);
}

void TestMachine::hostName()
{
    QCOMPARE(m_machine.queryDrive(136), QHostInfo::localHostName());
}

void TestMachine::fromPageScript()
{
    PageFixture page;
    QVERIFY(page.loadHtml(QStringLiteral("<html><body>machine</body></html>")));
    // The same method is called through the Corvanix.machine object that the page fixture exposes,
    // and it must match the native answer.
    QCOMPARE(page.js("Corvanix.machine.queryDrive(136)").toString(), QHostInfo::localHostName());
    QCOMPARE(page.js("Corvanix.machine.queryDrive(89)").toString(), m_machine.queryDrive(89));
    QCOMPARE(page.js("Corvanix.machine.queryDrive(0)").toString(), QString());
    // Only the query method is the page's.
    QCOMPARE(page.js("typeof Corvanix.machine.hostName").toString(), QStringLiteral("undefined"));
}

void TestMachine::volumeDigestOfTheRootFileSystem()
{
    // findmnt reads the UUID the way the system tools see it; without one, stat gives the file
    // system id.
    QProcess findmnt;
    findmnt.start(QStringLiteral("findmnt"), {"-no", "UUID", "/"});
    QVERIFY(findmnt.waitForFinished(10000));
    // Normalizes the UUID by lowercasing it and dropping hyphens, so "ABCD-12EF" becomes
    // "abcd12ef".
    QByteArray serial = findmnt.readAllStandardOutput().trimmed().toLower().replace('-', "");
    if (serial.isEmpty()) {
        QProcess stat;
        stat.start(QStringLiteral("stat"), {"-f", "-c", "%i", "/"});
        QVERIFY(stat.waitForFinished(10000));
        serial = stat.readAllStandardOutput().trimmed();
    }
    // Strips leading zeros but keeps at least one character, so "00a1" becomes "a1" and "000"
    // becomes "0".
    while (serial.size() > 1 && serial.startsWith('0'))
        serial.remove(0, 1);
    // The volume code must be the uppercase MD5 of the normalized serial.
    QCOMPARE(m_machine.queryDrive(56), md5Upper(serial));
}

void TestMachine::interfaceRules_data()
{
    // Expected values; "*" leaves a code unchecked.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("addresses");
    QTest::addColumn<QString>("hardwareAddress");

    const QString pair = QStringLiteral("ip link add eth7 address %1 type veth peer name eth8 address %2"
                                        " && ip addr add 10.9.8.7/24 dev eth7 && ip link set eth7 up");
    QTest::newRow("loopback only") << "true"
                                   << "0.0.0.0"
                                   << "";
    // eth8 gets a mixed-case name like a virtual machine product's adapter, yet eth7 is still
    // reported, with its MAC uppercased.
    QTest::newRow("running adapter beside one named like a virtual machine product")
        << pair.arg("02:00:00:00:00:0a", "02:00:00:00:00:0b")
            + " && ip link set eth8 name VmWaRe8 && ip link set VmWaRe8 up"
        << "10.9.8.7"
        << "02:00:00:00:00:0A";
    QTest::newRow("host-only adapter of a virtual machine product")
        << pair.arg("00:50:56:c0:00:01", "02:00:00:00:00:0b")
            + " && ip addr add 10.9.8.8/24 dev eth8 && ip link set eth8 up"
        << "10.9.8.8"
        << "*";
}

void TestMachine::interfaceRules()
{
    QFETCH(QString, setup);
    QFETCH(QString, addresses);
    QFETCH(QString, hardwareAddress);
    if (!canIsolateNetwork())
        QSKIP("no network namespaces for this user");

    // The peer runs in a network namespace of its own, holding only the interfaces set up here.
    SlotPeer peer;
    // The shell runs the setup and then execs the peer program passed as $0. If any setup step
    // fails, the && chain never reaches exec.
    QVERIFY(peer.start(
        QStringLiteral("unshare"), {"-rn", "sh", "-c", setup + " && exec \"$0\"", SlotPeer::program()}));
    // Codes 40 and 104 are asked of the peer's machine object, so they are answered inside the
    // namespace.
    if (addresses != QLatin1String("*"))
        QCOMPARE(peer.value({"machine", 40}).toString(), addresses);
    if (hardwareAddress != QLatin1String("*"))
        QCOMPARE(peer.value({"machine", 104}).toString(), hardwareAddress);
    // The peer must exit cleanly once the checks are done.
    QVERIFY(peer.quit());
}

QTEST_MAIN(TestMachine)
#include "tst_qxmachine.moc"
