// Qt's own members (QObject's and QThread's) are not part of any native object a page reaches,
// neither in the page nor in a script thread's engine; the objects keep working.

#include "pagefixture.h"

#include <QTest>

class ScriptSurfaceTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void qtMembersHidden_data();
    void qtMembersHidden();
    void fileServiceSurvivesAttempts();

private:
    std::unique_ptr<PageFixture> m_page;
};

void ScriptSurfaceTest::initTestCase()
{
    m_page = std::make_unique<PageFixture>();
    QVERIFY(m_page->loadHtml("<body><input value=x></body>"));
}

void ScriptSurfaceTest::qtMembersHidden_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("own"); // a name the object's class declares itself
    const char *objects[] = {"Corvanix", "CorvanixMe", "Corvanix.file", "Corvanix.http",
        "Corvanix.http.createClient()", "Corvanix.thread", "Corvanix.dialogs", "Corvanix.cry", "Corvanix.dir",
        "Corvanix.path", "Corvanix.excel", "Corvanix.excel.createFormat()", "Corvanix.api32", "Corvanix.gui",
        "Corvanix.machine", "Corvanix.com"};
    for (const char *object : objects)
        QTest::newRow(object) << QString(object) << QString();
    // The application's own quit() ends the program, as documented.
    QTest::newRow("Corvanix.appliction") << "Corvanix.appliction"
                                         << "quit";
}

void ScriptSurfaceTest::qtMembersHidden()
{
    QFETCH(QString, object);
    QFETCH(QString, own);
    QStringList qtNames {"deleteLater", "destroyed", "objectNameChanged", "objectName", "start", "quit",
        "terminate", "started", "finished", "deleteLater()", "destroyed()", "terminate()", "start()",
        "quit()"};
    qtNames.removeAll(own);
    qtNames.removeAll(own + "()");
    const QString names = QStringLiteral("['%1']").arg(qtNames.join("', '"));
    // Neither reachable by name nor listed.
    const QString seen
        = m_page
              ->js(QStringLiteral("(function() { var o = %1, names = %2, seen = [];"
                                  " names.forEach(function(n) { if (o[n] !== undefined) seen.push(n); });"
                                  " for (var k in o) if (names.indexOf(k.replace(/\\(.*$/, '')) >= 0)"
                                  " seen.push(k); return seen.join(','); })()")
                       .arg(object, names))
              .toString();
    QCOMPARE(seen, QString());
    // A script thread's engine sees the same objects without them either.
    const QString inThread
        = m_page
              ->js(QStringLiteral("Corvanix.thread.evaluate(\"var o = %1, seen = [];"
                                  " %2.forEach(function(n) { if (o[n] !== undefined) seen.push(n); });"
                                  " seen.join(',')\")")
                       .arg(object, names))
              .toString();
    QCOMPARE(inThread, QString());
}

void ScriptSurfaceTest::fileServiceSurvivesAttempts()
{
    // A page that tries to stop or delete the file worker finds nothing to call, and the next file
    // call answers as usual.
    const QVariant answer = m_page->js(
        "var f = Corvanix.file, tried = 0;"
        "['terminate', 'quit', 'deleteLater', 'terminate()', 'deleteLater()'].forEach(function(n) {"
        "  try { f[n](); } catch (e) { ++tried; } });"
        "tried + ':' + f.isExits('/') + ':' + (typeof f.readString)");
    QCOMPARE(answer.toString(), QString("5:true:function"));
}

QTEST_MAIN(ScriptSurfaceTest)
#include "tst_scriptsurface.moc"
