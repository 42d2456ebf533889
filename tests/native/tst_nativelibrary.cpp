// Native library calls through a host program that links libcvx and binds the library object to
// its view, against a test library built with the suite.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

class NativeLibraryTest : public QObject
{
    Q_OBJECT
private slots:
    void contract_data();
    void contract();
};

void NativeLibraryTest::contract_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("json");
    QTest::newRow("exec before load") << "lib.exec('objectA', '')"
                                      << "0";
    QTest::newRow("JSON object") << "(lib.load(SO), lib.exec('objectA', ''))"
                                 << "{\"a\":1}";
    QTest::newRow("JSON array") << "(lib.load(SO), lib.exec('pair', ''))"
                                << "[1,2]";
    QTest::newRow("bare word") << "(lib.load(SO), lib.exec('bareWord', ''))"
                               << "\"abc\"";
    QTest::newRow("null pointer") << "(lib.load(SO), lib.exec('nothing', ''))"
                                  << "\"\"";
    QTest::newRow("missing export") << "(lib.load(SO), lib.exec('notThere', ''))"
                                    << "0";
    QTest::newRow("encoding overload") << "(lib.load(SO), lib.exec('pair', '', 'GBK'))"
                                       << "[1,2]";
    QTest::newRow("second load refused") << "[lib.load(SO), lib.load(SO + '.other')]"
                                         << "[true,false]";
    QTest::newRow("unload then load") << "[lib.load(SO), lib.unload(), lib.load(SO)]"
                                      << "[true,true,false]";
    QTest::newRow("unload without library") << "lib.unload()"
                                            << "false";
    QTest::newRow("not a library") << "lib.load('/etc/hostname')"
                                   << "false";
    QTest::newRow("missing file") << "lib.load('/nonexistent/libx.so')"
                                  << "false";
    QTest::newRow("argument in the locale's encoding") << "(lib.load(SO), lib.exec('describe', '\\u00e9'))"
                                                       << "{\"hex\":\"c3a9\",\"length\":2}";
    QTest::newRow("1 MB argument") << "(lib.load(SO), lib.exec('describe', new Array(1048577).join('x')))"
                                   << "{\"hex\":\"7878787878787878\",\"length\":1048576}";
    QTest::newRow("returned text is not run")
        << "[(lib.load(SO), lib.exec('echo', 'window.ran = 1')), typeof window.ran]"
        << "[\"window.ran = 1\",\"undefined\"]";
}

void NativeLibraryTest::contract()
{
    QFETCH(QString, script);
    QFETCH(QString, json);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString library = dir + "/libcvxnativetest.so";
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C.UTF-8");
    host.setProcessEnvironment(environment);
    host.start(dir + "/cvx-library-host", {"var SO = '" + library + "'", script});
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(host.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Key order of an object: the host prints what JSON.stringify gives; compare as parsed JSON.
    const QByteArray printed = lines.at(1).toUtf8();
    QCOMPARE(
        QJsonDocument::fromJson("[" + printed + "]"), QJsonDocument::fromJson("[" + json.toUtf8() + "]"));
}

QTEST_MAIN(NativeLibraryTest)
#include "tst_nativelibrary.moc"
