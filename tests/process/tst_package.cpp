// The application package: packed by cvx-pack, prepared and registered by the runtime, cached in
// memory shared by running instances.

#include "base/qxentrypt.h"
#include "cvxkeys.h"
#include "peerprocess.h"
#include "process/qxdataseg.h"
#include "process/qxregisterresource.h"
#include "process/qxresourcecheck.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class PackageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void emptyArrayIsNoPackage_data();
    void emptyArrayIsNoPackage();
    void missingMemberIsNoPackage();
    void firstPreparationFillsTheCache();
    void cachedPreparationSkipsTheJsonStage();
    void damagedCacheIsReplaced();
    void compiledInPackageIsTheDemo();
    void damagedResourcesAreRefused_data();
    void damagedResourcesAreRefused();

private:
    QString pack(const QString &folder, const QString &name);
    QString writeMember(const QString &name, const QByteArray &document);

    QTemporaryDir m_dir;
    QString m_member;
    QString m_memberText;
};

namespace {

// The demo application's resource, as the compiled-in member decodes.
QByteArray demoResource()
{
    QFile member(":/res/icudt.dat");
    if (!member.open(QIODevice::ReadOnly))
        return QByteArray();
    QxRegisterResource worker;
    return QByteArray::fromBase64(worker.packageText(QString::fromUtf8(member.readAll().mid(3))).toLatin1());
}

void putU32(QByteArray *data, int offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        (*data)[offset + i] = char(value >> (24 - 8 * i));
}

quint32 getU32(const QByteArray &data, int offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | uchar(data.at(offset + i));
    return value;
}

// The resource with the name of the root's first child replaced; the new name is no longer than
// the old one, so it fits in place.
QByteArray withFirstName(QByteArray resource, const QString &name)
{
    const int tree = int(getU32(resource, 8));
    const int names = int(getU32(resource, 16));
    const int nodeSize = 22;
    const int at = names + int(getU32(resource, tree + nodeSize * int(getU32(resource, tree + 10))));
    resource[at] = char(name.size() >> 8);
    resource[at + 1] = char(name.size());
    for (int i = 0; i < name.size(); ++i) {
        resource[at + 6 + 2 * i] = char(name.at(i).unicode() >> 8);
        resource[at + 7 + 2 * i] = char(name.at(i).unicode());
    }
    return resource;
}

// The resource with the root's range of children stretched over the next node, which in rcc's
// breadth-first order is the first child of the root's first directory: that node then has two
// parents.
QByteArray withSharedChild(QByteArray resource)
{
    const int tree = int(getU32(resource, 8));
    putU32(&resource, tree + 6, getU32(resource, tree + 6) + 1);
    return resource;
}

} // namespace

void PackageTest::initTestCase()
{
    // This test owns the shared package cache of this build: it must start empty.
    QVERIFY2(QxDataSeg().packageCache().isEmpty(), "another process of this build holds the package cache");
}

QString PackageTest::pack(const QString &folder, const QString &name)
{
    const QString output = m_dir.filePath(name);
    const int code = QProcess::execute(cvxtest::binDir() + "/../tools/cvx-pack/cvx-pack", {folder, output});
    return code == 0 ? output : QString();
}

// A member holding document under the package's outer layers.
QString PackageTest::writeMember(const QString &name, const QByteArray &document)
{
    QxEntrypt cipher;
    const QString layered = cipher.byteXor(
        cipher.base64Encrypt(cipher.byteXor(QString::fromUtf8(document), CVX_PACKAGE_BYTE_KEY_B)),
        CVX_PACKAGE_BYTE_KEY_A);
    QFile member(m_dir.filePath(name));
    if (!member.open(QIODevice::WriteOnly))
        return QString();
    member.write("\xEF\xBB\xBF" + layered.toUtf8());
    return member.fileName();
}

void PackageTest::emptyArrayIsNoPackage_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("empty array") << QByteArray("[]");
    QTest::newRow("only non-strings") << QByteArray("[1, null, {\"a\": 2}]");
    QTest::newRow("no array") << QByteArray("{\"pieces\": []}");
    QTest::newRow("no json") << QByteArray("[\"unterminated");
    QTest::newRow("strings that do not decipher") << QByteArray("[\"AAAA\", \"not base64 !\"]");
}

void PackageTest::emptyArrayIsNoPackage()
{
    QFETCH(QByteArray, document);
    QxRegisterResource worker;
    worker.setPackagePath(
        writeMember(QStringLiteral("member-%1.dat").arg(QTest::currentDataTag()), document));
    QCOMPARE(worker.preparePackage(), false);
    QVERIFY(QxDataSeg().packageCache().isEmpty()); // nothing cached
}

void PackageTest::missingMemberIsNoPackage()
{
    QxRegisterResource worker;
    worker.setPackagePath(m_dir.filePath("no-such-member.dat"));
    QCOMPARE(worker.preparePackage(), false);
    QVERIFY(QxDataSeg().packageCache().isEmpty());
}

void PackageTest::firstPreparationFillsTheCache()
{
    const QString fixture = m_dir.filePath("app");
    QDir().mkpath(fixture + "/img");
    QFile page(fixture + "/main.html");
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<p>packed fixture</p>");
    page.close();
    QFile image(fixture + "/img/dot.txt");
    QVERIFY(image.open(QIODevice::WriteOnly));
    QByteArray noise(300000, '\0'); // incompressible: the package gets more than one piece
    quint32 state = 12345;
    for (char &byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    image.write(noise);
    image.close();
    const QString member = pack(fixture, "fixture.dat");
    QVERIFY(!member.isEmpty());

    QxRegisterResource worker;
    worker.setPackagePath(member);
    QFile memberFile(member);
    QVERIFY(memberFile.open(QIODevice::ReadOnly));
    const QString text = worker.packageText(QString::fromUtf8(memberFile.readAll().mid(3))); // after the BOM
    QVERIFY(text.size() > 300000);
    QVERIFY(worker.preparePackage());
    QCOMPARE(QxDataSeg().packageCache(), text);
    m_member = member;
    m_memberText = text;
    QFile registered(":/Corvanix/main.html");
    QVERIFY(registered.open(QIODevice::ReadOnly));
    QCOMPARE(registered.readAll(), QByteArray("<p>packed fixture</p>"));
    QCOMPARE(QFileInfo(":/Corvanix/img/dot.txt").size(), 300000);
}

void PackageTest::cachedPreparationSkipsTheJsonStage()
{
    // A member whose JSON stage would fail: with the cache filled it is never looked at.
    const QString broken = m_dir.filePath("broken.dat");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBFnot a package at all");
    file.close();
    QxRegisterResource worker;
    worker.setPackagePath(broken);
    QVERIFY(worker.preparePackage());
}

void PackageTest::damagedCacheIsReplaced()
{
    // Any process of the user can write the shared cache: a damaged resource there is never
    // registered, the member is prepared again and the cache mended.
    QVERIFY(!m_member.isEmpty());
    QByteArray damaged = QByteArray::fromBase64(m_memberText.toLatin1());
    putU32(&damaged, 8, 0x7FFFFFF0); // the tree far outside the buffer
    QVERIFY(QxDataSeg().setPackageCache(QString::fromLatin1(damaged.toBase64())));
    QxRegisterResource worker;
    worker.setPackagePath(m_member);
    QVERIFY(worker.preparePackage());
    QCOMPARE(QxDataSeg().packageCache(), m_memberText);
}

void PackageTest::damagedResourcesAreRefused_data()
{
    const QByteArray sound = demoResource();
    QVERIFY(sound.startsWith("qres"));
    const int tree = int(getU32(sound, 8));
    QVERIFY(getU32(sound, 4) >= 2); // nodes of 22 bytes
    QTest::addColumn<QByteArray>("resource");
    QTest::addColumn<bool>("valid");
    QTest::newRow("sound") << sound << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("header only") << sound.left(20) << false;
    QTest::newRow("cut in half") << sound.left(sound.size() / 2) << false;
    QByteArray damaged = sound;
    damaged[0] = 'Q';
    QTest::newRow("other magic") << damaged << false;
    damaged = sound;
    putU32(&damaged, 4, 9);
    QTest::newRow("unknown version") << damaged << false;
    for (const int field : {8, 12, 16}) {
        damaged = sound;
        putU32(&damaged, field, 0xFFFFFFF0);
        QTest::newRow(qPrintable(QStringLiteral("offset at %1 outside").arg(field))) << damaged << false;
    }
    damaged = sound;
    putU32(&damaged, tree + 10, 0); // the root's first child is the root: a loop
    QTest::newRow("child loop") << damaged << false;
    damaged = sound;
    putU32(&damaged, tree + 6, 0x7FFFFFFF); // more children than the buffer holds
    QTest::newRow("huge child count") << damaged << false;
    // Qt joins names with '/' and cleans the path: these names lead back up the tree, and a walk
    // of the directories never ends.
    QTest::newRow("empty name") << withFirstName(sound, QString()) << false;
    QTest::newRow("name '.'") << withFirstName(sound, ".") << false;
    QTest::newRow("name '..'") << withFirstName(sound, "..") << false;
    QTest::newRow("'/' in a name") << withFirstName(sound, "a/") << false;
    QTest::newRow("other name") << withFirstName(sound, "ab") << true;
    QTest::newRow("child of two directories") << withSharedChild(sound) << false;
    QFile unnamed(cvxtest::sourceDir() + "/fuzz/corpus/package/unnamed-member.rcc");
    QVERIFY(unnamed.open(QIODevice::ReadOnly));
    QTest::newRow("member without a name") << unnamed.readAll() << false;
}

void PackageTest::damagedResourcesAreRefused()
{
    QFETCH(QByteArray, resource);
    QFETCH(bool, valid);
    QCOMPARE(QxResourceCheck::isValid(resource), valid);
}

void PackageTest::compiledInPackageIsTheDemo()
{
    // The member compiled into the runtime decodes to the demo application.
    QFile member(":/res/icudt.dat");
    QVERIFY(member.open(QIODevice::ReadOnly));
    QxRegisterResource worker;
    const QByteArray resource
        = QByteArray::fromBase64(worker.packageText(QString::fromUtf8(member.readAll().mid(3))).toLatin1());
    QVERIFY(resource.startsWith("qres"));
    QVERIFY(QFile::exists(":/qt/etc/qt.conf"));
    QCOMPARE(QFileInfo(":/qt/etc/qt.conf").size(), 214);
}

QTEST_MAIN(PackageTest)
#include "tst_package.moc"
