/*
 * Checks the create and exists rules of named mutexes: a name can be created only once, is seen
 * while its holder lives, and becomes free again when the holder object is destroyed or its
 * process dies. QxMutexes, the per-window owner, is tested for sharing one namespace between
 * instances and for keeping a created name after the owner object is gone. SlotPeer drives a
 * second process that answers mutex requests, so visibility between processes is checked from both
 * sides. Every name carries this process's id, so runs do not collide, and the last test runs only
 * as root with setpriv.
 */
#include "platform/namedmutex.h"
#include "process/qxmutexes.h"
#include "slotpeer.h"

#include <QStandardPaths>
#include <QtTest>

#include <unistd.h>

namespace {

// Names of this run only, so a stray process of another run cannot interfere.
QString unique(const QString &name)
{
    // For example, "corvanix-test" in process 1234 becomes "corvanix-test-1234".
    return name + QStringLiteral("-%1").arg(getpid());
}

} // namespace

class TestNamedMutex : public QObject
{
    Q_OBJECT
private slots:
    void createOnceUntilReleased_data();
    void createOnceUntilReleased();
    void emptyNameIsNeverAMutex();
    void namesAreNotConfused();
    void ownersShareOneNamespace();
    void mutexOutlivesItsOwnerObject();
    void otherProcessSeesTheMutex();
    void mutexEndsWithItsProcess();
    void otherUserCannotTakeOrSeeTheName();
};

void TestNamedMutex::createOnceUntilReleased_data()
{
    // Each row feeds an awkward name (a slash path, a backslash, an embedded NUL, 300 characters,
    // non-Latin characters) that must behave like any plain name.
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << unique("corvanix-test");
    QTest::newRow("slash") << unique("a/b/../c");
    QTest::newRow("backslash") << unique("Global\\corvanix");
    QTest::newRow("NUL inside") << unique(QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"));
    QTest::newRow("300 characters") << unique(QString(300, 'm'));
    QTest::newRow("non-Latin") << unique(QStringLiteral("\u4e92\u65a5"));
}

void TestNamedMutex::createOnceUntilReleased()
{
    QFETCH(QString, name);
    // The name must be free at the start, which the process id suffix makes likely.
    QVERIFY(!NamedMutex::exists(name));
    std::unique_ptr<NamedMutex> first = NamedMutex::create(name);
    QVERIFY(first);
    QVERIFY(NamedMutex::exists(name));
    // A second create of a held name yields null rather than a second handle.
    QVERIFY(!NamedMutex::create(name));
    // Destroying the holder frees the name. The create that follows returns a temporary, so the
    // name is freed again at the end of that statement.
    first.reset();
    QVERIFY(!NamedMutex::exists(name));
    QVERIFY(NamedMutex::create(name));
}

void TestNamedMutex::emptyNameIsNeverAMutex()
{
    QVERIFY(!NamedMutex::create(QString()));
    QVERIFY(!NamedMutex::exists(QString()));
}

void TestNamedMutex::namesAreNotConfused()
{
    const QString base = unique("prefix");
    const std::unique_ptr<NamedMutex> held = NamedMutex::create(base);
    QVERIFY(held);
    // Near misses of the held name: an added NUL and tail, one character more, one character
    // fewer, and long prefixes. None may match, so each create succeeds, and each temporary result
    // releases its name at once.
    for (const QString &other : {base + QChar(0) + "tail", base + "x", base.left(base.size() - 1),
             QString(299, 'm') + base, QString(300, 'm') + base}) {
        QVERIFY2(!NamedMutex::exists(other), qPrintable(other));
        QVERIFY(NamedMutex::create(other));
    }
}

void TestNamedMutex::ownersShareOneNamespace()
{
    // Two windows' application objects.
    const QString name = unique("two-windows");
    QxMutexes first, second;
    QVERIFY(first.create(name));
    QVERIFY(!second.create(name));
    // A release by an owner that did not create the name leaves it held, and releasing a name
    // nobody created does not disturb the check that follows.
    second.release(name);
    second.release(unique("never-created"));
    QVERIFY(QxMutexes::exists(name));
    first.release(name);
    QVERIFY(!QxMutexes::exists(name));
    QVERIFY(second.create(name));
}

void TestNamedMutex::mutexOutlivesItsOwnerObject()
{
    const QString name = unique("window-closed");
    {
        QxMutexes closing;
        QVERIFY(closing.create(name));
    }
    // Unlike a NamedMutex, a QxMutexes name survives the destruction of the object that created
    // it.
    QVERIFY(QxMutexes::exists(name));
    QxMutexes other;
    QVERIFY(!other.create(name));
}

void TestNamedMutex::otherProcessSeesTheMutex()
{
    const QString name = unique("shared-between");
    SlotPeer peer;
    QVERIFY(peer.start());
    // The peer creates the name in its own process, and this process must see it as held.
    QCOMPARE(peer.value({"mutex-create", name}).toBool(), true);
    QVERIFY(NamedMutex::exists(name));
    QVERIFY(!NamedMutex::create(name));

    QVERIFY(peer.request({"mutex-release", name}).value("done").toBool());
    QVERIFY(!NamedMutex::exists(name));
    std::unique_ptr<NamedMutex> ours = NamedMutex::create(name);
    QVERIFY(ours);
    QCOMPARE(peer.value({"mutex-exists", name}).toBool(), true);
    QCOMPARE(peer.value({"mutex-create", name}).toBool(), false);
    ours.reset();
    // Once our holder is destroyed, the peer sees the name as free.
    QCOMPARE(peer.value({"mutex-exists", name}).toBool(), false);
    QVERIFY(peer.quit());
}

void TestNamedMutex::mutexEndsWithItsProcess()
{
    const QString name = unique("dies-with-holder");
    SlotPeer peer;
    QVERIFY(peer.start());
    QCOMPARE(peer.value({"mutex-create", name}).toBool(), true);
    QVERIFY(NamedMutex::exists(name));
    // The peer is killed without any release, so the name must be freed by the process ending
    // alone.
    peer.kill();
    QVERIFY(!NamedMutex::exists(name));
    QVERIFY(NamedMutex::create(name));
}

void TestNamedMutex::otherUserCannotTakeOrSeeTheName()
{
    if (geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("needs root and setpriv to run a peer as another user");
    const QStringList asNobody = {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
        QStringLiteral("--clear-groups")};
    // The peer runs as "nobody" and takes the name first, as a squatter would: through our own
    // code, and by binding the guessable abstract socket address a mutex of ours once was.
    const QString name = unique("squatted");
    QProcess squatter;
    squatter.start(QStringLiteral("setpriv"),
        asNobody
            + QStringList {QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
                QStringLiteral("import socket,sys\n"
                               "s=socket.socket(socket.AF_UNIX,socket.SOCK_DGRAM)\n"
                               "s.bind('\\0corvanix-mutex/0/n/'+sys.argv[1])\n"
                               "print('bound',flush=True)\nsys.stdin.read()"),
                name});
    // The squatter must hold its address before our code creates anything, or the test would pass
    // without testing a collision.
    QVERIFY(squatter.waitForReadyRead(10000));
    QCOMPARE(squatter.readAllStandardOutput().trimmed(), QByteArray("bound"));
    SlotPeer other;
    QVERIFY(other.start(QStringLiteral("setpriv"), asNobody + QStringList {SlotPeer::program()}));
    // The peer running as another user can still create the name despite the squatter, and this
    // process does not see the peer's mutex: names are kept per user.
    QCOMPARE(other.value({"mutex-create", name}).toBool(), true);
    QVERIFY(!NamedMutex::exists(name));
    std::unique_ptr<NamedMutex> ours = NamedMutex::create(name);
    QVERIFY(ours);
    const QString mine = unique("mine");
    std::unique_ptr<NamedMutex> held = NamedMutex::create(mine);
    QVERIFY(held);
    // Our own mutex is likewise invisible to the other user.
    QCOMPARE(other.value({"mutex-exists", mine}).toBool(), false);
    QVERIFY(other.quit());
    // Closing stdin ends the squatter's blocking read, so it exits.
    squatter.closeWriteChannel();
    QVERIFY(squatter.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestNamedMutex)
#include "tst_namedmutex.moc"
