// Native library calls through a host program that links libcvx and binds the library object to
// its view, against a test library built with the suite.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <QVector>

namespace {

struct Case
{
    const char *name;
    QString script;
    QString json;
};

const QVector<Case> &cases()
{
    static const QVector<Case> table = {
        {"exec before load", "lib.exec('objectA', '')", "0"},
        {"JSON object", "(lib.load(SO), lib.exec('objectA', ''))", "{\"a\":1}"},
        {"JSON array", "(lib.load(SO), lib.exec('pair', ''))", "[1,2]"},
        {"bare word", "(lib.load(SO), lib.exec('bareWord', ''))", "\"abc\""},
        {"null pointer", "(lib.load(SO), lib.exec('nothing', ''))", "\"\""},
        {"missing export", "(lib.load(SO), lib.exec('notThere', ''))", "0"},
        {"encoding overload", "(lib.load(SO), lib.exec('pair', '', 'GBK'))", "[1,2]"},
        {"second load refused", "[lib.load(SO), lib.load(SO + '.other')]", "[true,false]"},
        {"unload then load", "[lib.load(SOLE), lib.unload(), lib.load(SOLE)]", "[true,true,false]"},
        {"unload without library", "lib.unload()", "false"},
        {"not a library", "lib.load('/etc/hostname')", "false"},
        {"missing file", "lib.load('/nonexistent/libx.so')", "false"},
        {"argument in the locale's encoding", "(lib.load(SO), lib.exec('describe', '\\u00e9'))",
            "{\"hex\":\"c3a9\",\"length\":2}"},
        {"1 MB argument", "(lib.load(SO), lib.exec('describe', new Array(1048577).join('x')))",
            "{\"hex\":\"7878787878787878\",\"length\":1048576}"},
        {"returned text is not run",
            "[(lib.load(SO), lib.exec('echo', 'window.ran = 1')), typeof window.ran]",
            "[\"window.ran = 1\",\"undefined\"]"},
    };
    return table;
}

} // namespace

class NativeLibraryTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void contract_data();
    void contract();

private:
    QStringList m_printed;
};

void NativeLibraryTest::initTestCase()
{
    // One host run serves every row: each row's script gets a library object of its own.
    const QString dir = QCoreApplication::applicationDirPath();
    // SOLE: a library no other row's object holds loaded.
    QStringList arguments {
        "var SO = '" + dir + "/libcvxnativetest.so', SOLE = '" + dir + "/libcvxnativetestb.so'"};
    for (const Case &c : cases())
        arguments << c.script;
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C.UTF-8");
    host.setProcessEnvironment(environment);
    host.start(dir + "/cvx-library-host", arguments);
    QVERIFY(host.waitForFinished(30000));
    QCOMPARE(host.exitCode(), 0);
    m_printed = QString::fromUtf8(host.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(m_printed.size(), arguments.size());
}

void NativeLibraryTest::contract_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < cases().size(); ++i)
        QTest::newRow(cases().at(i).name) << i;
}

void NativeLibraryTest::contract()
{
    QFETCH(int, index);
    const QByteArray printed = m_printed.at(index + 1).toUtf8();
    const QByteArray expected = cases().at(index).json.toUtf8();
    // Compared as parsed JSON: the key order of a printed object is the engine's.
    QVERIFY2(QJsonDocument::fromJson("[" + printed + "]") == QJsonDocument::fromJson("[" + expected + "]"),
        printed.constData());
}

QTEST_MAIN(NativeLibraryTest)
#include "tst_nativelibrary.moc"
