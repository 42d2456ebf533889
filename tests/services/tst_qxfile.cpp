/*
 * Tests QxFile, the file service that scripts call, in a temporary directory made current for each
 * test. The directory holds text.txt with "hello\n", other.txt with "other" and a folder named
 * folder. Most rows go through invoke, which finds a method by name and argument count and
 * converts each argument to the declared parameter type. Failures come back as typed values, 0,
 * false or an empty string, and the tests check the type as well as the value. Further tests cover
 * encodings, the data file format and its rejection of damaged input, links and permissions on
 * writes, special files, and calls that wait on a FIFO while events keep running.
 */
#include "services/qxfile.h"

#include "platform/safefile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QByteArray fixtureText("hello\n");
// Eight bytes that every file written by writeData starts with; the rows below show that readData
// refuses files without them.
const QByteArray dataHeader = QByteArray::fromHex("000055880518E808");

QByteArray readBytes(const QString &name)
{
    QFile file(name);
    // A sentinel unlike any fixture content marks a file that could not be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    // Truncate so that shorter content fully replaces what was there.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Calls a script method of the file object by name, converting each argument to the parameter
// type, the way the script bridge does.
QVariant invoke(QObject *object, const QByteArray &name, const QVariantList &arguments)
{
    const QMetaObject *meta = object->metaObject();
    // Starting at methodOffset searches only the methods the object's own class declares, not
    // inherited ones.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // Methods are told apart by argument count alone; the first with a matching name and count
        // is used.
        if (method.name() != name || method.parameterCount() != arguments.size())
            continue;
        std::vector<QVariant> values;
        // Reserving keeps values from reallocating, so the pointers taken from values.back() stay
        // valid until invoke runs.
        values.reserve(size_t(arguments.size()));
        // Four argument slots are passed; unused ones stay default-constructed, and invoke treats
        // them as absent. The rows here pass at most three.
        QGenericArgument args[4];
        for (int p = 0; p < arguments.size(); ++p) {
            const int type = method.parameterType(p);
            QVariant value = arguments.at(p);
            // A double such as 42.0 becomes the text "42", and a null QVariant becomes a null
            // value of the parameter type.
            if (type != QMetaType::QVariant)
                value.convert(type);
            values.push_back(value);
            // QVariant parameters get the variant object itself, others a pointer to the converted
            // value's storage.
            args[p] = type == QMetaType::QVariant
                ? QGenericArgument("QVariant", &values.back())
                : QGenericArgument(method.parameterNames().at(p).constData(), values.back().constData());
        }
        QVariant result;
        // The return slot is a QVariant, so a method with any other return type fails here and
        // yields the text sentinel.
        if (!method.invoke(object, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result), args[0], args[1],
                args[2], args[3]))
            return QStringLiteral("<invoke failed>");
        return result;
    }
    // Reached when no method has that name and argument count.
    return QStringLiteral("<no such method>");
}

} // namespace

class TestFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void operations_data();
    void operations();
    void unreadableFile_data();
    void unreadableFile();
    void writeAndAppendBytes();
    void writeKeepsLinkAndPermissions();
    void writeNeverFollowsAnotherUsersLink_data();
    void writeNeverFollowsAnotherUsersLink();
    void longNamesAreWritten_data();
    void longNamesAreWritten();
    void namedEncodings_data();
    void namedEncodings();
    void encodingGuess_data();
    void encodingGuess();
    void dataFileRoundTrip_data();
    void dataFileRoundTrip();
    void dataFileBytes();
    void dataFileRejectsOtherFormats_data();
    void dataFileRejectsOtherFormats();
    void binaryText();
    void specialFilesAreNeverReplacedOrReadWithoutEnd_data();
    void specialFilesAreNeverReplacedOrReadWithoutEnd();
    void fifoWithoutWriterWaitsOnlyUntilQuit();
    void imageBase64_data();
    void imageBase64();
    void info();
    void eventsFlowDuringSlowOperation();
    void callDuringAnotherCallsWait();

private:
    QTemporaryDir *m_dir = nullptr;
    QString m_previousDir;
    // Created after the directory change in init and deleted before it is undone in cleanup.
    QxFile *m_file = nullptr;
};

void TestFile::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    writeBytes(QStringLiteral("text.txt"), fixtureText);
    writeBytes(QStringLiteral("other.txt"), "other");
    QDir().mkdir(QStringLiteral("folder"));
    m_file = new QxFile;
}

void TestFile::cleanup()
{
    delete m_file;
    QDir::setCurrent(m_previousDir);
    delete m_dir;
}

void TestFile::operations_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("createdFile");

    // Typed failure values shared by the rows: the int 0 and the bool false are kept apart by
    // type.
    const QVariant zero(0);
    const QVariant no(false);
    const QVariant yes(true);
    // A double where a name is expected converts to the text "42", which names no file here.
    const QVariant number(42.0);
    const QVariant null;
    const QString text("text.txt");
    const QString missing("missing.txt");
    const QString folder("folder");
    const QString none;

    QTest::newRow("readByteArray") << QByteArray("readByteArray") << QVariantList {text}
                                   << QVariant(fixtureText) << none;
    // A Qt resource path is read like a file, with the expected text taken from QFile directly.
    QTest::newRow("readString of a Qt resource")
        << QByteArray("readString") << QVariantList {":/qt/etc/qt.conf"}
        << QVariant(QString::fromUtf8(readBytes(":/qt/etc/qt.conf"))) << none;
    QTest::newRow("readByteArray missing")
        << QByteArray("readByteArray") << QVariantList {missing} << zero << none;
    QTest::newRow("readByteArray number")
        << QByteArray("readByteArray") << QVariantList {number} << zero << none;
    QTest::newRow("readByteArray null") << QByteArray("readByteArray") << QVariantList {null} << zero << none;
    QTest::newRow("readByteArray folder")
        << QByteArray("readByteArray") << QVariantList {folder} << zero << none;
    QTest::newRow("readString") << QByteArray("readString") << QVariantList {text} << QVariant("hello\n")
                                << none;
    QTest::newRow("readString missing") << QByteArray("readString") << QVariantList {missing} << zero << none;
    // A number gives an empty string from readString, where a missing name gives 0.
    QTest::newRow("readString number")
        << QByteArray("readString") << QVariantList {number} << QVariant("") << none;
    // Naming an encoding selects the two-argument overload.
    QTest::newRow("readString folder")
        << QByteArray("readString") << QVariantList {folder, "UTF-8"} << zero << none;
    QTest::newRow("isExits") << QByteArray("isExits") << QVariantList {text} << yes << none;
    QTest::newRow("isExits missing") << QByteArray("isExits") << QVariantList {missing} << no << none;
    QTest::newRow("isExits null") << QByteArray("isExits") << QVariantList {null} << no << none;
    QTest::newRow("remove") << QByteArray("remove") << QVariantList {"other.txt"} << yes << none;
    QTest::newRow("remove missing") << QByteArray("remove") << QVariantList {missing} << no << none;
    QTest::newRow("remove number") << QByteArray("remove") << QVariantList {number} << no << none;
    // other.txt becomes moved.txt, which is listed as the created file.
    QTest::newRow("rename") << QByteArray("rename") << QVariantList {"other.txt", "moved.txt"} << yes
                            << "moved.txt";
    // An existing target is never overwritten.
    QTest::newRow("rename onto existing")
        << QByteArray("rename") << QVariantList {"other.txt", text} << no << none;
    QTest::newRow("rename to number")
        << QByteArray("rename") << QVariantList {"other.txt", number} << no << none;
    QTest::newRow("rename null") << QByteArray("rename") << QVariantList {null, "moved.txt"} << no << none;
    // link makes a symbolic link, which is why the created-file check also accepts isSymLink.
    QTest::newRow("link") << QByteArray("link") << QVariantList {text, "link.txt"} << yes << "link.txt";
    QTest::newRow("link onto existing")
        << QByteArray("link") << QVariantList {text, "other.txt"} << no << none;
    QTest::newRow("link number") << QByteArray("link") << QVariantList {number, "link.txt"} << no << none;
    QTest::newRow("copy") << QByteArray("copy") << QVariantList {text, "copy.txt"} << yes << "copy.txt";
    QTest::newRow("copy onto existing")
        << QByteArray("copy") << QVariantList {text, "other.txt"} << no << none;
    QTest::newRow("copy to null") << QByteArray("copy") << QVariantList {text, null} << no << none;
    QTest::newRow("size") << QByteArray("size") << QVariantList {text} << QVariant(qint64(6)) << none;
    // size fails with false, not 0, for a missing name, a folder or a number.
    QTest::newRow("size missing") << QByteArray("size") << QVariantList {missing} << no << none;
    QTest::newRow("size folder") << QByteArray("size") << QVariantList {folder} << no << none;
    QTest::newRow("size number") << QByteArray("size") << QVariantList {number} << no << none;
    // The second argument is a permission flag value, named by each row.
    QTest::newRow("owner may read") << QByteArray("permissions") << QVariantList {text, 0x4000} << yes
                                    << none;
    QTest::newRow("others may not execute")
        << QByteArray("permissions") << QVariantList {text, 0x0001} << no << none;
    QTest::newRow("permissions missing")
        << QByteArray("permissions") << QVariantList {missing, 0} << no << none;
    QTest::newRow("permissions number")
        << QByteArray("permissions") << QVariantList {number, 0x4000} << no << none;
    QTest::newRow("info number") << QByteArray("info") << QVariantList {number} << zero << none;
    // Successful writes add a file, so the entry-count check in operations() is skipped for them.
    QTest::newRow("write") << QByteArray("write") << QVariantList {"new.txt", "x"} << yes << "new.txt";
    QTest::newRow("write number") << QByteArray("write") << QVariantList {number, "x"} << no << none;
    // Writing into a folder fails with 0, while a number as the name fails with false.
    QTest::newRow("write folder") << QByteArray("write") << QVariantList {folder, "x", "UTF-8"} << zero
                                  << none;
    // A missing parent directory is not created.
    QTest::newRow("write missing folder")
        << QByteArray("write") << QVariantList {"no/such/x.txt", "x"} << zero << none;
    QTest::newRow("append") << QByteArray("append") << QVariantList {"new.txt", "x"} << yes << "new.txt";
    QTest::newRow("append null") << QByteArray("append") << QVariantList {null, "x"} << no << none;
    QTest::newRow("append folder") << QByteArray("append") << QVariantList {folder, "x"} << zero << none;
    QTest::newRow("writeData") << QByteArray("writeData") << QVariantList {"new.dat", 1} << yes << "new.dat";
    QTest::newRow("writeData number") << QByteArray("writeData") << QVariantList {number, 1} << no << none;
    QTest::newRow("writeData folder") << QByteArray("writeData") << QVariantList {folder, 1} << zero << none;
    QTest::newRow("readData missing") << QByteArray("readData") << QVariantList {missing} << zero << none;
    QTest::newRow("readData number") << QByteArray("readData") << QVariantList {number} << zero << none;
    // text.txt lacks the data header, so readData refuses it.
    QTest::newRow("readData text file") << QByteArray("readData") << QVariantList {text} << zero << none;
    QTest::newRow("readData folder") << QByteArray("readData") << QVariantList {folder} << zero << none;
    QTest::newRow("writeBinary") << QByteArray("writeBinary") << QVariantList {"new.bin", "x"} << yes
                                 << "new.bin";
    QTest::newRow("writeBinary number")
        << QByteArray("writeBinary") << QVariantList {number, "x"} << no << none;
    // writeBinary reports false on a folder, where write reports 0.
    QTest::newRow("writeBinary folder")
        << QByteArray("writeBinary") << QVariantList {folder, "x"} << no << none;
    QTest::newRow("readBinary") << QByteArray("readBinary") << QVariantList {text} << QVariant("hello\n")
                                << none;
    QTest::newRow("readBinary missing") << QByteArray("readBinary") << QVariantList {missing} << zero << none;
    QTest::newRow("readBinary folder") << QByteArray("readBinary") << QVariantList {folder} << zero << none;
    QTest::newRow("readBinary null") << QByteArray("readBinary") << QVariantList {null} << zero << none;
    // The digest is the lowercase hex MD5 of the file's bytes.
    QTest::newRow("getMd5File")
        << QByteArray("getMd5File") << QVariantList {text}
        << QVariant(
               QString::fromLatin1(QCryptographicHash::hash(fixtureText, QCryptographicHash::Md5).toHex()))
        << none;
    QTest::newRow("getMd5File missing") << QByteArray("getMd5File") << QVariantList {missing} << zero << none;
    QTest::newRow("getMd5File folder") << QByteArray("getMd5File") << QVariantList {folder} << zero << none;
    QTest::newRow("toImageBase64 missing")
        << QByteArray("toImageBase64") << QVariantList {missing} << zero << none;
    // A file that is not an image gives an empty string, not 0.
    QTest::newRow("toImageBase64 not an image")
        << QByteArray("toImageBase64") << QVariantList {text} << QVariant("") << none;
    QTest::newRow("toBase64") << QByteArray("toBase64") << QVariantList {text}
                              << QVariant(fixtureText.toBase64()) << none;
    QTest::newRow("toBase64 missing") << QByteArray("toBase64") << QVariantList {missing} << zero << none;
    QTest::newRow("fromBase64") << QByteArray("fromBase64") << QVariantList {"aGk=", "new.txt"} << yes
                                << "new.txt";
    QTest::newRow("fromBase64 folder")
        << QByteArray("fromBase64") << QVariantList {"aGk=", folder} << zero << none;
    // ASCII-only content is reported as UTF-8.
    QTest::newRow("getEncodingName") << QByteArray("getEncodingName") << QVariantList {text}
                                     << QVariant("UTF-8") << none;
    QTest::newRow("getEncodingName missing")
        << QByteArray("getEncodingName") << QVariantList {missing} << zero << none;
    QTest::newRow("getEncodingName folder")
        << QByteArray("getEncodingName") << QVariantList {folder} << zero << none;
}

void TestFile::operations()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QVariant, expected);
    QFETCH(QString, createdFile);

    // Called through the metaobject, the way scripts reach the service.
    const QVariant result = invoke(m_file, method, arguments);
    // Failure values are told apart by type: 0 and false and "" are all falsy but not the same.
    QCOMPARE(result.userType(), expected.userType());
    QCOMPARE(result, expected);
    // No operation may change text.txt, not even a rename, link or copy aimed at it.
    QCOMPARE(readBytes(QStringLiteral("text.txt")), fixtureText);
    // A symbolic link also counts, since a dangling one makes exists() false.
    if (!createdFile.isEmpty())
        QVERIFY(QFileInfo::exists(createdFile) || QFileInfo(createdFile).isSymLink());
    // After failures and read-like calls, the directory must hold exactly text.txt, other.txt and
    // folder. System counts broken links and FIFOs too, so no leftover of any kind escapes.
    if (!expected.toBool() || method.startsWith("read") || method.startsWith("is")
        || method.startsWith("get"))
        QCOMPARE(QDir().entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size(), 3);
}

void TestFile::unreadableFile_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QVariant>("expected");
    // Every read and write of a file of mode 000 fails with the int 0; permissions reports false.
    QTest::newRow("readByteArray") << QByteArray("readByteArray") << QVariantList {"text.txt"} << QVariant(0);
    QTest::newRow("readString") << QByteArray("readString") << QVariantList {"text.txt"} << QVariant(0);
    QTest::newRow("readData") << QByteArray("readData") << QVariantList {"text.txt"} << QVariant(0);
    QTest::newRow("readBinary") << QByteArray("readBinary") << QVariantList {"text.txt"} << QVariant(0);
    QTest::newRow("getMd5File") << QByteArray("getMd5File") << QVariantList {"text.txt"} << QVariant(0);
    QTest::newRow("write") << QByteArray("write") << QVariantList {"text.txt", "x"} << QVariant(0);
    QTest::newRow("writeData") << QByteArray("writeData") << QVariantList {"text.txt", "x"} << QVariant(0);
    QTest::newRow("append") << QByteArray("append") << QVariantList {"text.txt", "x"} << QVariant(0);
    QTest::newRow("owner may read") << QByteArray("permissions") << QVariantList {"text.txt", 0x4000}
                                    << QVariant(false);
}

void TestFile::unreadableFile()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QVariant, expected);
    // Mode 000 removes every access bit for everyone.
    QFile::setPermissions(QStringLiteral("text.txt"), QFileDevice::Permissions());
    QFile probe(QStringLiteral("text.txt"));
    // Root ignores the mode bits, so the probe opening the file means the test cannot run.
    if (probe.open(QIODevice::ReadOnly))
        QSKIP("the user may read files of mode 000 (running as root)");
    const QVariant result = invoke(m_file, method, arguments);
    QCOMPARE(result.userType(), expected.userType());
    QCOMPARE(result, expected);
    // Owner access is restored so the content can be checked and cleanup can delete the file.
    QFile::setPermissions(QStringLiteral("text.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(readBytes(QStringLiteral("text.txt")), fixtureText);
}

void TestFile::writeAndAppendBytes()
{
    QCOMPARE(m_file->write(QStringLiteral("out.txt"), QStringLiteral("abc")), QVariant(true));
    // write adds a newline, so "abc" is stored as "abc\n".
    QCOMPARE(readBytes(QStringLiteral("out.txt")), QByteArray("abc\n"));
    QCOMPARE(m_file->append(QStringLiteral("out.txt"), QStringLiteral("d")), QVariant(true));
    // append adds the text without a newline.
    QCOMPARE(readBytes(QStringLiteral("out.txt")), QByteArray("abc\nd"));
    QCOMPARE(m_file->append(QStringLiteral("out.txt"), QStringLiteral("\u4e2d"), QStringLiteral("GBK")),
        QVariant(true));
    // The stored bytes are the UTF-8 form of U+4E2D, even with GBK named.
    QCOMPARE(readBytes(QStringLiteral("out.txt")), QByteArray("abc\nd\xe4\xb8\xad"));
    // write replaces the whole file, also when the new text is shorter.
    QCOMPARE(m_file->write(QStringLiteral("out.txt"), 7), QVariant(true));
    // A number is written as its text, so 7 is stored as "7\n".
    QCOMPARE(readBytes(QStringLiteral("out.txt")), QByteArray("7\n"));
}

void TestFile::writeKeepsLinkAndPermissions()
{
    // Data files are replaced through a temporary file: the link and the permissions must survive.
    const QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(QStringLiteral("text.txt"), permissions));
    // text.txt gets a symbolic link named link.txt, which several writes go through.
    QVERIFY(QFile::link(QStringLiteral("text.txt"), QStringLiteral("link.txt")));
    QCOMPARE(m_file->write(QStringLiteral("link.txt"), QStringLiteral("through link")), QVariant(true));
    // writeData is called through the real name, then readData through the link gives back 5.
    QCOMPARE(m_file->writeData(QStringLiteral("text.txt"), 5), QVariant(true));
    QCOMPARE(m_file->readData(QStringLiteral("link.txt")), QVariant(5));
    // After the replacements, link.txt is still a link and text.txt keeps the mode set above.
    QVERIFY(QFileInfo(QStringLiteral("link.txt")).isSymLink());
    QCOMPARE(QFile::permissions(QStringLiteral("text.txt")), permissions);
    QCOMPARE(m_file->write(QStringLiteral("link.txt"), QStringLiteral("through link")), QVariant(true));
    // The final write through the link lands in text.txt.
    QCOMPARE(readBytes(QStringLiteral("text.txt")), QByteArray("through link\n"));
}

void TestFile::writeNeverFollowsAnotherUsersLink_data()
{
    QTest::addColumn<QStringList>("owners"); // of the links on the way, first to last
    QTest::addColumn<bool>("followed");
    QTest::newRow("own link") << QStringList {"me"} << true;
    QTest::newRow("another user's link") << QStringList {"other"} << false;
    QTest::newRow("own link to another user's link") << QStringList {"me", "other"} << false;
    QTest::newRow("another user's dangling link") << QStringList {"other", "dangling"} << false;
}

void TestFile::writeNeverFollowsAnotherUsersLink()
{
    QFETCH(QStringList, owners);
    QFETCH(bool, followed);
    // In a folder others may write to, another user plants a link where this program writes.
    const bool dangling = owners.removeAll(QStringLiteral("dangling")) > 0;
    const QString victim
        = QDir::current().filePath(dangling ? QStringLiteral("made.txt") : QStringLiteral("other.txt"));
    QString next = victim;
    // The chain is built backwards, each link pointing at the next name. Owners {me, other} give
    // link0 -> link1 -> other.txt.
    for (int i = owners.size() - 1; i >= 0; --i) {
        const QString link = QDir::current().filePath(QStringLiteral("link%1.txt").arg(i));
        // Relative link names cannot be used here, because QDir::filePath already gives each link
        // an absolute path.
        QVERIFY(QFile::link(next, link));
        if (owners.at(i) == QLatin1String("other")) {
            if (geteuid() != 0)
                QSKIP("only root can give a link to another user");
            // lchown gives the link itself, not its target, to another uid and gid.
            QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
        }
        next = link;
    }
    // The write goes through the first link of the chain.
    const QVariant written = m_file->write(next, QStringLiteral("attacker's choice"));
    // Only a result of exactly true counts as following the link; any other value is a refusal.
    QCOMPARE(written == QVariant(true), followed);
    // The first link is never replaced by a regular file.
    QVERIFY(QFileInfo(next).isSymLink());
    if (followed) {
        QCOMPARE(readBytes(victim), QByteArray("attacker's choice\n"));
    } else if (dangling) {
        QVERIFY(!QFileInfo::exists(victim));
    } else {
        QCOMPARE(readBytes(victim), QByteArray("other"));
    }
    // Nothing of the refused write is left beside the link or the file.
    QCOMPARE(QDir::current().entryList({QStringLiteral(".*.*")}, QDir::Files | QDir::Hidden).size(), 0);
}

void TestFile::longNamesAreWritten_data()
{
    QTest::addColumn<QString>("name");
    // The temporary file beside the target has a longer name than the target: it must still fit.
    QTest::newRow("254 bytes") << QString(250, QLatin1Char('a')) + QStringLiteral(".txt");
    // In the first row, 250 a's plus .txt make 254 bytes. Here U+4E2D takes three UTF-8 bytes, so
    // 84 of them make 252, and .t brings the name to 254.
    QTest::newRow("254 bytes of wide characters") << QString(84, QChar(0x4e2d)) + QStringLiteral(".t");
}

void TestFile::longNamesAreWritten()
{
    QFETCH(QString, name);
    QCOMPARE(m_file->write(name, QStringLiteral("long")), QVariant(true));
    QCOMPARE(readBytes(name), QByteArray("long\n"));
    // A second write must also replace an existing file with such a long name.
    QCOMPARE(m_file->write(name, QStringLiteral("again")), QVariant(true));
    QCOMPARE(readBytes(name), QByteArray("again\n"));
}

void TestFile::namedEncodings_data()
{
    QTest::addColumn<QString>("encode");
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("\u4e2d\u6587");
    QTest::newRow("GBK") << "GBK" << QByteArray("\xd6\xd0\xce\xc4\n");
    QTest::newRow("UTF-8") << "UTF-8" << QByteArray("\xe4\xb8\xad\xe6\x96\x87\n");
    // ASNI is accepted as the name of the locale codec, so the expected bytes come from
    // codecForLocale.
    QTest::newRow("ASNI is the locale") << "ASNI" << QTextCodec::codecForLocale()->fromUnicode(text + "\n");
}

void TestFile::namedEncodings()
{
    QFETCH(QString, encode);
    QFETCH(QByteArray, bytes);
    const QString text = QStringLiteral("\u4e2d\u6587");
    QCOMPARE(m_file->write(QStringLiteral("enc.txt"), text, encode), QVariant(true));
    QCOMPARE(readBytes(QStringLiteral("enc.txt")), bytes);
    // Reading with the same encoding gives the text back, plus the newline that write added.
    QCOMPARE(m_file->readString(QStringLiteral("enc.txt"), encode), QVariant(text + "\n"));
}

void TestFile::encodingGuess_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    // Plain ASCII with CRLF is reported as UTF-8.
    QTest::newRow("ascii") << QByteArray("plain ascii\r\n") << "UTF-8";
    // An empty file is reported as UTF-8 as well.
    QTest::newRow("empty") << QByteArray() << "UTF-8";
    QTest::newRow("utf-8") << QStringLiteral("\u4e2d\u6587 text").toUtf8() << "UTF-8";
    // Bytes encoded as GBK are reported under the name GB18030.
    QTest::newRow("gbk") << QTextCodec::codecForName("GBK")->fromUnicode(
        QStringLiteral("\u4e2d\u6587\u5b57\u7b26"))
                         << "GB18030";
}

void TestFile::encodingGuess()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    writeBytes(QStringLiteral("guess.txt"), bytes);
    QCOMPARE(m_file->getEncodingName(QStringLiteral("guess.txt")), QVariant(name));
}

void TestFile::dataFileRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("string") << QVariant(QStringLiteral("\u4e2d\u6587 text"));
    QTest::newRow("number") << QVariant(3.25);
    QTest::newRow("list") << QVariant(QVariantList {1.0, QStringLiteral("two"), QVariantList {true}});
    QTest::newRow("map") << QVariant(
        QVariantMap {{"a", 1.5}, {"b", QVariantMap {{"c", QStringLiteral("d")}}}});
    // A single list mixes a date-time, two bytes with a NUL, a null variant, false and a string
    // list, and all must come back equal.
    QTest::newRow("date, bytes, null, boolean")
        << QVariant(QVariantList {QDateTime(QDate(2024, 2, 29), QTime(12, 30)), QByteArray("\0\1", 2),
               QVariant(), false, QStringList {"a", "b"}});
    QVariant deep = QStringLiteral("bottom");
    for (int i = 0; i < 60; ++i)
        deep = QVariantList {deep};
    // Sixty levels of nested lists are still read back intact.
    QTest::newRow("60 nested lists") << deep;
}

void TestFile::dataFileRoundTrip()
{
    QFETCH(QVariant, value);
    QCOMPARE(m_file->writeData(QStringLiteral("value.dat"), value), QVariant(true));
    // Every written data file opens with the eight header bytes.
    QCOMPARE(readBytes(QStringLiteral("value.dat")).left(8), dataHeader);
    QCOMPARE(m_file->readData(QStringLiteral("value.dat")), value);
}

void TestFile::dataFileBytes()
{
    // Stream version 16: QVariant type id 10 (QString), null flag, then the UTF-16 string.
    QCOMPARE(m_file->writeData(QStringLiteral("value.dat"), QStringLiteral("a")), QVariant(true));
    // The file must be exactly the header plus these bytes, with nothing after them.
    QCOMPARE(
        readBytes(QStringLiteral("value.dat")), dataHeader + QByteArray::fromHex("0000000a00000000020061"));
}

void TestFile::dataFileRejectsOtherFormats_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray random;
    // Deterministic filler from (i*7919+13) mod 251: i=0 gives 13 and i=1 gives 7932 mod 251 =
    // 151.
    for (int i = 0; i < 4096; ++i)
        random.append(char((i * 7919 + 13) % 251));
    QTest::newRow("random bytes") << random;
    QTest::newRow("random after the markers") << dataHeader + random;
    QTest::newRow("markers only") << dataHeader;
    QTest::newRow("truncated value") << dataHeader + QByteArray::fromHex("0000000a0000000010");
    QTest::newRow("empty") << QByteArray();
    // This is the valid value from dataFileBytes plus one more byte, and it is refused, so the
    // whole file must be consumed.
    QTest::newRow("trailing bytes") << dataHeader + QByteArray::fromHex("0000000a00000000020061") + "x";
    // Types the file service never writes, with counts a damaged file makes huge.
    QTest::newRow("polygon of 0x7FFFFFFF points") << dataHeader + QByteArray::fromHex("00000047007fffffff");
    // readData must refuse these without allocating the claimed count.
    QTest::newRow("list of 0x7FFFFFFF items") << dataHeader + QByteArray::fromHex("00000009007fffffff");
    QTest::newRow("string list of 0x7FFFFFFF texts")
        << dataHeader + QByteArray::fromHex("0000000b007fffffff");
    // Image and user-type values are refused even when well-formed.
    QTest::newRow("image") << dataHeader + QByteArray::fromHex("00000046000000000000");
    QTest::newRow("user type") << dataHeader + QByteArray::fromHex("00000400000000000558595a00");
    // 100,000 nested lists would overflow the stack of a recursive reader.
    QByteArray nested = dataHeader;
    // 100,000 repeats of nine bytes put 900,000 bytes of nesting after the header.
    for (int i = 0; i < 100000; ++i)
        nested += QByteArray::fromHex("000000090000000001");
    nested += QByteArray::fromHex("000000090000000000");
    QTest::newRow("100000 nested lists") << nested;
}

void TestFile::dataFileRejectsOtherFormats()
{
    QFETCH(QByteArray, bytes);
    writeBytes(QStringLiteral("bad.dat"), bytes);
    const QVariant result = m_file->readData(QStringLiteral("bad.dat"));
    // Every refusal is the int 0, and the file is left untouched.
    QCOMPARE(result.userType(), int(QMetaType::Int));
    QCOMPARE(result.toInt(), 0);
    QCOMPARE(readBytes(QStringLiteral("bad.dat")), bytes);
}

void TestFile::binaryText()
{
    QCOMPARE(m_file->writeBinary(QStringLiteral("bin.txt"), QStringLiteral("ab\u4e2d")), QVariant(true));
    // writeBinary stores the UTF-8 bytes with no newline added.
    QCOMPARE(readBytes(QStringLiteral("bin.txt")), QByteArray("ab\xe4\xb8\xad"));
    writeBytes(QStringLiteral("zero.bin"), QByteArray("first\0second", 12));
    // readBinary stops at the first NUL, so "first\0second" reads as "first".
    QCOMPARE(m_file->readBinary(QStringLiteral("zero.bin")), QVariant(QStringLiteral("first")));
    QCOMPARE(
        m_file->writeBinary(QStringLiteral("cut.bin"), QStringLiteral("x") + QChar(0) + QStringLiteral("y")),
        QVariant(true));
    // A NUL in the text ends what is written, so only "x" is stored.
    QCOMPARE(readBytes(QStringLiteral("cut.bin")), QByteArray("x"));
}

void TestFile::specialFilesAreNeverReplacedOrReadWithoutEnd_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QVariant>("expected");
    const QVariant zero(0);
    const QVariant no(false);
    // The FIFO of this name is made by the test function itself, in the fresh directory of each
    // row.
    const QString fifo("pipe");
    // Reads of devices would never end (or fill the memory).
    QTest::newRow("readByteArray /dev/zero")
        << QByteArray("readByteArray") << QVariantList {"/dev/zero"} << zero;
    QTest::newRow("readString /dev/zero") << QByteArray("readString") << QVariantList {"/dev/zero"} << zero;
    QTest::newRow("getMd5File /dev/zero") << QByteArray("getMd5File") << QVariantList {"/dev/zero"} << zero;
    QTest::newRow("toBase64 /dev/urandom") << QByteArray("toBase64") << QVariantList {"/dev/urandom"} << zero;
    QTest::newRow("readData /dev/zero") << QByteArray("readData") << QVariantList {"/dev/zero"} << zero;
    // Writes never put a regular file in the place of a FIFO or a device.
    QTest::newRow("write FIFO") << QByteArray("write") << QVariantList {fifo, "x"} << zero;
    QTest::newRow("writeData FIFO") << QByteArray("writeData") << QVariantList {fifo, 1} << zero;
    // writeBinary fails with false where the other writers give 0.
    QTest::newRow("writeBinary FIFO") << QByteArray("writeBinary") << QVariantList {fifo, "x"} << no;
    QTest::newRow("fromBase64 FIFO") << QByteArray("fromBase64") << QVariantList {"eA==", fifo} << zero;
    // /dev/null is a character device, so writing to it must fail rather than replace it.
    QTest::newRow("write /dev/null") << QByteArray("write") << QVariantList {"/dev/null", "x"} << zero;
}

void TestFile::specialFilesAreNeverReplacedOrReadWithoutEnd()
{
    QFETCH(QByteArray, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QVariant, expected);
    // init runs before each row, so every row gets a new directory and a new FIFO.
    QCOMPARE(mkfifo("pipe", 0600), 0);
    QCOMPARE(invoke(m_file, method, arguments), expected);
    struct stat info;
    // After the call, pipe is still a FIFO and /dev/null is still a character device.
    QCOMPARE(stat("pipe", &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
    QCOMPARE(stat("/dev/null", &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));
}

void TestFile::fifoWithoutWriterWaitsOnlyUntilQuit()
{
    // Nobody writes: the read waits for a writer until the program quits (which cancels such waits),
    // then fails instead of holding the quit up.
    QCOMPARE(mkfifo("pipe", 0600), 0);
    // The timer can only fire at 300 ms if events keep running during readString's wait.
    QTimer::singleShot(300, this, []() { SafeFile::cancelBlockingReads(); });
    const QVariant result = m_file->readString(QStringLiteral("pipe"));
    // Called with false after the read, so the next test starts from the earlier state.
    SafeFile::cancelBlockingReads(false);
    // The cancelled read fails with the int 0.
    QCOMPARE(result, QVariant(0));
}

void TestFile::imageBase64_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("size");
    QTest::newRow("no scaling") << 0 << 0 << QSize(40, 20);
    // Scaling happens only when both width and height are nonzero.
    QTest::newRow("one dimension does not scale") << 100 << 0 << QSize(40, 20);
    QTest::newRow("other dimension does not scale") << 0 << 50 << QSize(40, 20);
    // With both given, the result is exactly 100x50.
    QTest::newRow("both scale, aspect ignored") << 100 << 50 << QSize(100, 50);
}

void TestFile::imageBase64()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, size);
    QImage source(40, 20, QImage::Format_RGB32);
    source.fill(Qt::red);
    // A JPEG source shows the result is PNG whatever the input format.
    QVERIFY(source.save(QStringLiteral("picture.jpg"), "JPG"));
    // The result must be a string even though the source is a JPEG file.
    const QVariant result = m_file->toImageBase64(QStringLiteral("picture.jpg"), width, height);
    QCOMPARE(result.userType(), int(QMetaType::QString));
    const QByteArray png = QByteArray::fromBase64(result.toString().toLatin1());
    // The decoded data must open with the PNG signature.
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    QCOMPARE(QImage::fromData(png, "PNG").size(), size);
}

void TestFile::info()
{
    const QVariant result = m_file->info(QStringLiteral("text.txt"));
    QCOMPARE(result.userType(), int(QMetaType::QString));
    const QJsonObject json = QJsonDocument::fromJson(result.toString().toUtf8()).object();
    // Exactly 31 keys are expected, so adding or dropping a field breaks this check.
    QCOMPARE(json.size(), 31);
    QCOMPARE(json.value("isRelative").toBool(), true);
    // makeAbsolute reports true for a relative name, as QFileInfo's does.
    QCOMPARE(json.value("makeAbsolute").toBool(), true);
    QCOMPARE(json.value("isAbsolute").toBool(), false);
    QCOMPARE(json.value("filePath").toString(), QStringLiteral("text.txt"));
    QCOMPARE(json.value("absoluteFilePath").toString(), QDir::current().absoluteFilePath("text.txt"));
    QCOMPARE(json.value("completeBaseName").toString(), QStringLiteral("text"));
    QCOMPARE(json.value("suffix").toString(), QStringLiteral("txt"));
    QCOMPARE(json.value("isFile").toBool(), true);
    QCOMPARE(json.value("size").toDouble(), 6.0);
    // Dates are written in Qt::TextDate form.
    QVERIFY(QDateTime::fromString(json.value("lastModified").toString(), Qt::TextDate).isValid());
    QVERIFY(QDateTime::fromString(json.value("created").toString(), Qt::TextDate).isValid());
    // The JSON is compact and sits on a single line.
    QVERIFY(!result.toString().contains(QLatin1Char('\n')));

    QCOMPARE(m_file->link(QStringLiteral("text.txt"), QStringLiteral("link.txt")), QVariant(true));
    const QJsonObject link
        = QJsonDocument::fromJson(m_file->info(QStringLiteral("link.txt")).toString().toUtf8()).object();
    QCOMPARE(link.value("isSymLink").toBool(), true);
    // symLinkTarget is absolute, though the link was made from a relative name.
    QCOMPARE(link.value("symLinkTarget").toString(), QDir::current().absoluteFilePath("text.txt"));
}

void TestFile::eventsFlowDuringSlowOperation()
{
    // Reading a FIFO blocks until its writer closes it: the writer is a timer of the calling thread,
    // so the call can only end if the thread keeps handling events while it waits.
    QVERIFY(::mkfifo("slow.fifo", 0600) == 0);
    int ticks = 0;
    QTimer ticker;
    // Counts 10 ms ticks while the read blocks.
    connect(&ticker, &QTimer::timeout, this, [&ticks]() { ++ticks; });
    ticker.start(10);
    // The write end opens while readByteArray holds the read end open, and the QFile closes at the
    // end of the lambda, which ends the read.
    QTimer::singleShot(200, this, [&ticks]() {
        QFile fifo(QStringLiteral("slow.fifo"));
        if (fifo.open(QIODevice::WriteOnly))
            fifo.write("after " + QByteArray::number(ticks) + " ticks");
    });
    const QVariant result = m_file->readByteArray(QStringLiteral("slow.fifo"));
    QVERIFY(result.toByteArray().startsWith("after "));
    // At least three ticks within 200 ms show that the ticker ran during the wait.
    QVERIFY(ticks >= 3);
}

void TestFile::callDuringAnotherCallsWait()
{
    QVERIFY(::mkfifo("slow.fifo", 0600) == 0);
    // The inner call fills this at 20 ms, while the outer read is still waiting.
    QVariant inner;
    // The inner call starts while the outer one waits on the FIFO; it queues behind it, and the
    // FIFO's writer runs during the inner call's wait. Each call must get its own result.
    QTimer::singleShot(
        20, this, [this, &inner]() { inner = m_file->readString(QStringLiteral("other.txt")); });
    // At 150 ms the FIFO is written and closed, which releases the outer read.
    QTimer::singleShot(150, this, []() {
        QFile fifo(QStringLiteral("slow.fifo"));
        if (fifo.open(QIODevice::WriteOnly))
            fifo.write("outer");
    });
    const QVariant outer = m_file->readByteArray(QStringLiteral("slow.fifo"));
    QCOMPARE(outer, QVariant(QByteArray("outer")));
    // inner holds other.txt's text, not the FIFO's.
    QCOMPARE(inner, QVariant(QStringLiteral("other")));
}

QTEST_MAIN(TestFile)
#include "tst_qxfile.moc"
