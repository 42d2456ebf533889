/*
 * Checks QxDataSeg's slot families and package cache in three ways: within this process, against a
 * second process driven through SlotPeer, and under concurrent writes and a killed writer. Writes
 * and reads go through writeSlot and readSlot, so one data table covers every family. The peer
 * uses the same helpers, so both processes map family names alike. Rows that depend on an older
 * value write it themselves first, and the last write in a row is the one whose result is
 * compared.
 */
#include "process/qxdataseg.h"
#include "slotfamily.h"
#include "slotpeer.h"

#include <QtTest>

namespace {

// The length of one chunk of the chunked families; rows build values as exact multiples of it so
// that they fall on part boundaries.
constexpr int C = QxDataSeg::ChunkLength;

QString run(QChar c, int n)
{
    return QString(n, c);
}

// A text whose every position differs from its neighbours, so misplaced chunks show.
QString pattern(int n)
{
    // Position i holds 'a' + i % 26, so position 27 holds 'b', and a chunk shifted by any distance
    // that is not a multiple of 26 changes the letters seen.
    QString text(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        text[i] = QChar('a' + i % 26);
    return text;
}

// Compares long texts without printing megabytes on failure.
bool sameText(const QString &actual, const QString &expected, QByteArray *why)
{
    if (actual == expected)
        return true;
    // Walks to the first differing position and reports both lengths and 12 characters from there
    // on each side.
    int at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    *why = QStringLiteral("length %1, expected %2; first difference at %3: %4 instead of %5")
               .arg(actual.size())
               .arg(expected.size())
               .arg(at)
               .arg(actual.mid(at, 12), expected.mid(at, 12))
               .toUtf8();
    return false;
}

// The do/while(false) makes the macro one statement, and QVERIFY2 returns from the enclosing test
// function on failure, as a plain QVERIFY would.
#define COMPARE_TEXT(actual, expected)                                                                       \
    do {                                                                                                     \
        QByteArray why;                                                                                      \
        QVERIFY2(sameText(actual, expected, &why), why.constData());                                         \
    } while (false)

} // namespace

class TestProcessSlots : public QObject
{
    Q_OBJECT
private slots:
    void slotEdgeCases_data();
    void slotEdgeCases();
    void packageCacheIsWholeOrNothing();
    void valuesCrossProcesses_data();
    void valuesCrossProcesses();
    void thirdPartOfMemorySlotTwoIsPrivate();
    void readersNeverSeeHalfWrittenValues_data();
    void readersNeverSeeHalfWrittenValues();
    void writerKilledMidWriteDoesNotBlockTheSlot();

private:
    // One accessor for the whole run; slotEdgeCases also compares a fresh accessor's reads against
    // it.
    QxDataSeg m_seg;
};

void TestProcessSlots::slotEdgeCases_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QString>("expected");

    const QString emoji = QStringLiteral("\U0001F600");
    const QString e = QStringLiteral("\u00e9");
    const QString t = pattern(1500000);
    // Six chunks, each of one letter, so a moved, lost or kept-over chunk shows in the letters.
    const QString six = run('A', C) + run('B', C) + run('C', C) + run('D', C) + run('E', C) + run('F', C);

    QTest::newRow("shared 999") << "shared" << 999 << QStringList {"last slot"} << "last slot";
    QTest::newRow("shared 1000 ignored") << "shared" << 1000 << QStringList {"x"} << "";
    QTest::newRow("shared -1 ignored") << "shared" << -1 << QStringList {"x"} << "";
    QTest::newRow("shared shorter value replaces")
        << "shared" << 3 << QStringList {"a long value", "ab"} << "ab";
    QTest::newRow("shared empty value empties") << "shared" << 4 << QStringList {"abc", ""} << "";
    // The shared slot holds 49 UTF-8 bytes: 50 'x' lose one, while 24 two-byte 'é' plus one 'x'
    // make exactly 49 and fit.
    QTest::newRow("shared cut at 49 bytes") << "shared" << 5 << QStringList {run('x', 50)} << run('x', 49);
    QTest::newRow("shared 1,500,000 characters") << "shared" << 6 << QStringList {t} << t.left(49);
    QTest::newRow("shared two-byte character fits")
        << "shared" << 7 << QStringList {run(e[0], 24) + "x"} << run(e[0], 24) + "x";
    // 48 'x' plus a two-byte character make 50 bytes, and 46 'x' plus a four-byte one also make
    // 50, so the last character is dropped whole rather than split.
    QTest::newRow("shared cut before a two-byte character")
        << "shared" << 8 << QStringList {run('x', 48) + e} << run('x', 48);
    QTest::newRow("shared cut before a four-byte character")
        << "shared" << 9 << QStringList {run('x', 46) + emoji} << run('x', 46);

    QTest::newRow("message 19") << "message" << 19 << QStringList {"last message"} << "last message";
    QTest::newRow("message 20 ignored") << "message" << 20 << QStringList {"x"} << "";
    QTest::newRow("message empty value empties") << "message" << 1 << QStringList {"abc", ""} << "";
    // The message limit is 61,439 bytes: 61,437 'm' plus a three-byte character make 61,440, so
    // that character is dropped.
    QTest::newRow("message cut at 61,439 bytes") << "message" << 2 << QStringList {t} << t.left(61439);
    QTest::newRow("message cut before a three-byte character")
        << "message" << 3 << QStringList {run('m', 61437) + QStringLiteral("\u4e2d")} << run('m', 61437);

    QTest::newRow("memory 0 cut at 511,999 bytes") << "memory" << 0 << QStringList {t} << t.left(511999);
    QTest::newRow("memory 0 empty value empties") << "memory" << 0 << QStringList {"abc", ""} << "";
    QTest::newRow("memory 4 ignored") << "memory" << 4 << QStringList {"x"} << "";
    QTest::newRow("memory -1 ignored") << "memory" << -1 << QStringList {"x"} << "";
    // The short second value replaces only the first part, so the second part still holds what the
    // long first write left there.
    QTest::newRow("memory 1 second part keeps its old chunk")
        << "memory" << 1 << QStringList {t, "uv"} << "uv" + t.right(477025);
    // In slot 1 an empty value leaves the stored text as it was, unlike slot 0, where it empties
    // the slot.
    QTest::newRow("memory 1 empty value writes nothing") << "memory" << 1 << QStringList {t, ""} << t;
    QTest::newRow("memory 1 drops the third chunk")
        << "memory" << 1 << QStringList {run('p', C) + run('q', C) + "rest"} << run('p', C) + run('q', C);
    QTest::newRow("memory 3 holds three chunks")
        << "memory" << 3 << QStringList {run('x', C) + run('y', C) + run('z', C) + "rest"}
        << run('x', C) + run('y', C) + run('z', C);
    QTest::newRow("memory 2 holds three chunks in the writing process")
        << "memory" << 2 << QStringList {run('x', C) + run('y', C) + "end"}
        << run('x', C) + run('y', C) + "end";
    QTest::newRow("memory 2 empty value writes nothing")
        << "memory" << 2 << QStringList {run('x', C) + run('y', C) + "end", ""}
        << run('x', C) + run('y', C) + "end";
    // A surrogate pair that starts at position C - 1, across the chunk boundary, comes back whole.
    QTest::newRow("memory 1 chunk never splits a surrogate pair")
        << "memory" << 1 << QStringList {run('a', C - 1) + emoji + "b"} << run('a', C - 1) + emoji + "b";
    // The new value is a single chunk, so the second part keeps "tail"; in two-byte 'é' the part
    // keeps only C/2 of the characters.
    QTest::newRow("memory 1 part cut at a character boundary")
        << "memory" << 1 << QStringList {run('e', C) + "tail", run(e[0], C)} << run(e[0], (C) / 2) + "tail";

    // The data family holds six chunks; the character past 6C is dropped.
    QTest::newRow("data six chunks, the seventh dropped") << "data" << 0 << QStringList {six + "G"} << six;
    QTest::newRow("data later parts keep their chunks")
        << "data" << 0 << QStringList {six, "short"} << "short" + six.mid(C);
    QTest::newRow("data 1,500,000 characters") << "data" << 0 << QStringList {six, t} << t + six.mid(2 * C);
    QTest::newRow("data empty value writes nothing") << "data" << 0 << QStringList {six, ""} << six;
}

void TestProcessSlots::slotEdgeCases()
{
    QFETCH(QString, family);
    QFETCH(int, index);
    QFETCH(QStringList, writes);
    QFETCH(QString, expected);

    for (const QString &text : writes)
        writeSlot(m_seg, family, index, text);
    COMPARE_TEXT(readSlot(m_seg, family, index), expected);
    // Every accessor object addresses the same sections.
    QxDataSeg other;
    COMPARE_TEXT(readSlot(other, family, index), expected);
}

void TestProcessSlots::packageCacheIsWholeOrNothing()
{
    QVERIFY(m_seg.setPackageCache(QStringLiteral("abc")));
    QCOMPARE(m_seg.packageCache(), QStringLiteral("abc"));

    // An empty text and a text of 3C + 1 characters are both refused and leave "abc" in place;
    // exactly 3C is accepted.
    QVERIFY(!m_seg.setPackageCache(QString()));
    QVERIFY(!m_seg.setPackageCache(run('x', 3 * C + 1)));
    QCOMPARE(m_seg.packageCache(), QStringLiteral("abc"));

    const QString full = run('x', C) + run('y', C) + run('z', C);
    QVERIFY(m_seg.setPackageCache(full));
    COMPARE_TEXT(m_seg.packageCache(), full);
    // A shorter text leaves no trace of the longer one.
    QVERIFY(m_seg.setPackageCache(QStringLiteral("xyz")));
    QCOMPARE(m_seg.packageCache(), QStringLiteral("xyz"));
}

void TestProcessSlots::valuesCrossProcesses_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");

    QTest::newRow("shared 999") << "shared" << 999 << QStringLiteral("from the test \u4e2d")
                                << QStringLiteral("from the peer");
    QTest::newRow("message 19") << "message" << 19 << "test message"
                                << "peer message";
    QTest::newRow("memory 0") << "memory" << 0 << "test memory"
                              << "peer memory";
    QTest::newRow("memory 1") << "memory" << 1 << run('t', C) + "two" << run('p', C) + "owt";
    // Six chunks, so no part keeps an older value.
    QTest::newRow("data") << "data" << 0 << run('t', 5 * C) + "six" << run('p', 5 * C) + "xis";
}

void TestProcessSlots::valuesCrossProcesses()
{
    QFETCH(QString, family);
    QFETCH(int, index);
    QFETCH(QString, ours);
    QFETCH(QString, theirs);

    SlotPeer peer;
    QVERIFY(peer.start());
    // Each row writes on one side and reads on the other, in both directions, while both processes
    // hold the sections.
    writeSlot(m_seg, family, index, ours);
    COMPARE_TEXT(peer.value({"get", family, index}).toString(), ours);
    QVERIFY(peer.request({"set", family, index, theirs}).value("done").toBool());
    COMPARE_TEXT(readSlot(m_seg, family, index), theirs);
    QVERIFY(peer.quit());
}

void TestProcessSlots::thirdPartOfMemorySlotTwoIsPrivate()
{
    SlotPeer peer;
    QVERIFY(peer.start());
    // The peer reads only the first two parts, so slot 2's third part lives in each process rather
    // than in the shared sections.
    m_seg.memorySet(2, run('a', C) + run('b', C) + "ours");
    COMPARE_TEXT(m_seg.memoryGet(2), run('a', C) + run('b', C) + "ours");
    // The peer never wrote its own third part.
    COMPARE_TEXT(peer.value({"get", "memory", 2}).toString(), run('a', C) + run('b', C));

    QVERIFY(peer.request({"set", "memory", 2, run('x', C) + run('y', C) + "theirs"}).value("done").toBool());
    // The peer's write replaces the two shared parts, while this process still reads its own third
    // part, "ours".
    COMPARE_TEXT(m_seg.memoryGet(2), run('x', C) + run('y', C) + "ours");
    COMPARE_TEXT(peer.value({"get", "memory", 2}).toString(), run('x', C) + run('y', C) + "theirs");
    QVERIFY(peer.quit());
}

void TestProcessSlots::readersNeverSeeHalfWrittenValues_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("length");

    QTest::newRow("shared slot") << "shared" << 11 << 49;
    QTest::newRow("message slot") << "message" << 7 << 61439;
    QTest::newRow("two-part memory slot") << "memory" << 1 << 2 * C;
    QTest::newRow("memory data") << "data" << 0 << 6 * C;
}

void TestProcessSlots::readersNeverSeeHalfWrittenValues()
{
    QFETCH(QString, family);
    QFETCH(int, index);
    QFETCH(int, length);

    // Another process alternates two uniform values filling every part; every read must be one of
    // them, whole.
    writeSlot(m_seg, family, index, run('A', length));
    SlotPeer peer;
    QVERIFY(peer.start());
    // The peer writes until told to stop, so a slow start (a loaded machine, a sanitizer build)
    // cannot leave the reader with one value only.
    QTemporaryDir stopDir;
    const QString stop = stopDir.filePath(QStringLiteral("stop"));
    // Posted rather than requested, so this process reads while the peer writes; the 60 s limit
    // only backs up the stop file.
    peer.post({"hammer", family, index, length, 60000, stop});
    int reads = 0;
    QSet<QChar> seen;
    QElapsedTimer timer;
    timer.start();
    // Reads go on while the peer writes, at least until its second value shows.
    while (timer.elapsed() < 1400 || (seen.size() < 2 && timer.elapsed() < 60000)) {
        const QString value = readSlot(m_seg, family, index);
        // A torn value shows as a wrong length or as a mix of the two letters.
        QCOMPARE(value.size(), length);
        const QChar first = value.at(0);
        QVERIFY2(
            value.count(first) == length, qPrintable(QStringLiteral("torn value after %1 reads").arg(reads)));
        seen.insert(first);
        ++reads;
    }
    // Creating the file ends the peer's loop within 16 writes, after which it sends its write
    // count as the answer.
    QFile(stop).open(QIODevice::WriteOnly);
    const QJsonObject done = peer.answer();
    QVERIFY(done.value("writes").toInt() > 2);
    QVERIFY(peer.quit());
    qInfo("%d reads against %d writes", reads, done.value("writes").toInt());
    // Seeing both letters shows that the reads overlapped the peer's writes.
    QCOMPARE(seen.size(), 2);
}

void TestProcessSlots::writerKilledMidWriteDoesNotBlockTheSlot()
{
    // A writer killed at random moments dies inside a six-part write now and then (about one kill
    // in ten here). Whether or not it did, the slot must stay usable for the processes that remain.
    for (int round = 0; round < 6; ++round) {
        SlotPeer peer;
        QVERIFY(peer.start());
        peer.post({"hammer", "data", 0, 6 * C, 60000});
        // The wait grows from 100 ms to 250 ms over the six rounds, so the kill lands at different
        // points in the writes.
        QTest::qWait(100 + 30 * round);
        peer.kill();
        const QString mine = QStringLiteral("after the writer died %1").arg(round);
        // Five full chunks plus a tail reach the sixth part, so every part of the slot is
        // rewritten after the kill.
        m_seg.setMemoryData(run('m', 5 * C) + mine);
        COMPARE_TEXT(m_seg.getMemoryData(), run('m', 5 * C) + mine);
    }
}

QTEST_GUILESS_MAIN(TestProcessSlots)
#include "tst_qxdataseg.moc"
