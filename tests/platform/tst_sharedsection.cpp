#include "platform/sharedsection.h"
#include "slotpeer.h"

#include <QtTest>

// This process never opens the sections itself: only its peers hold them.
class TestSectionLife : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sectionsLiveWhileAProcessHoldsThem();
    void valuesOfACrashedLastHolderAreGone();

private:
    static bool sectionExists(const char *name)
    {
        return QFile::exists(
            QStringLiteral("/dev/shm") + QString::fromLatin1(SharedSection::systemName(name)));
    }
};

void TestSectionLife::initTestCase()
{
    // One holder coming and going clears what a crashed one left behind; what remains is held.
    SlotPeer peer;
    QVERIFY(peer.start());
    QVERIFY(peer.quit());
    if (sectionExists("s12"))
        QSKIP("another process of this build holds the sections");
}

void TestSectionLife::sectionsLiveWhileAProcessHoldsThem()
{
    SlotPeer first;
    QVERIFY(first.start());
    QVERIFY(first.request({"set", "shared", 3, "kept"}).value("done").toBool());
    QVERIFY(sectionExists("s12"));
    QVERIFY(sectionExists("ctl"));

    SlotPeer second;
    QVERIFY(second.start());
    QVERIFY(first.quit());
    QCOMPARE(second.value({"get", "shared", 3}).toString(), QStringLiteral("kept"));
    QVERIFY(second.quit());
    QVERIFY(!sectionExists("s12"));
    QVERIFY(!sectionExists("ctl"));

    SlotPeer third;
    QVERIFY(third.start());
    QCOMPARE(third.value({"get", "shared", 3}).toString(), QString());
    QVERIFY(third.quit());
}

void TestSectionLife::valuesOfACrashedLastHolderAreGone()
{
    SlotPeer crashing;
    QVERIFY(crashing.start());
    QVERIFY(crashing.request({"set", "memory", 0, "left behind"}).value("done").toBool());
    crashing.kill();
    // The object stays behind, but the next first holder starts from zero.
    QVERIFY(sectionExists("s13"));
    SlotPeer next;
    QVERIFY(next.start());
    QCOMPARE(next.value({"get", "memory", 0}).toString(), QString());
    QVERIFY(next.quit());
    QVERIFY(!sectionExists("s13"));
}

QTEST_GUILESS_MAIN(TestSectionLife)
#include "tst_sharedsection.moc"
