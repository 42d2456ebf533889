// Script threads as pages use them: Corvanix.thread.evaluate(code) from page script.

#include "base/qaxhelper.h"
#include "native/qxthread.h"
#include "pagefixture.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebView>
#include <algorithm>
#include <memory>

namespace {

// A table object that tells on which thread it was called.
class Probe final : public QObject
{
    Q_OBJECT
public:
    QThread *seen = nullptr;
    int calls = 0;

public slots:
    bool onGuiThread()
    {
        seen = QThread::currentThread();
        ++calls;
        return seen == QCoreApplication::instance()->thread();
    }
    int add(int a, int b) { return a + b; }
    QString join(const QString &a, const QVariant &b) { return a + b.toString(); }
    QObject *self() { return this; }
};

} // namespace

class ScriptThreadTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void evaluate_data();
    void evaluate();
    void errorsComeBackAsValues();
    void globalsKept();
    void tableObjectCalledOnItsThread();
    void secondEvaluateRefused();
    void busyLoopKeepsPageAliveAndWindowCloses();
    void threadsEndWithTheirWindow();

private:
    std::unique_ptr<PageFixture> m_page;
    Probe m_probe;
};

void ScriptThreadTest::initTestCase()
{
    QAxHelper::instance()->addObject("probe", &m_probe);
    m_page.reset(new PageFixture);
    QVERIFY(m_page->loadHtml("<body>threads</body>"));
}

void ScriptThreadTest::cleanupTestCase()
{
    m_page.reset();
}

void ScriptThreadTest::evaluate_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("json");
    // Each row evaluates right after the object is obtained.
    QTest::newRow("sum") << "1 + 2"
                         << "3";
    QTest::newRow("thrown value") << "throw 5"
                                  << "5";
    QTest::newRow("string") << "'a' + 'b'"
                            << "\"ab\"";
    QTest::newRow("array") << "[1, 'x']"
                           << "[1,\"x\"]";
    QTest::newRow("object") << "({a: 1})"
                            << "{\"a\":1}";
    QTest::newRow("null") << "null"
                          << "null";
    QTest::newRow("undefined") << "undefined"
                               << "null";
    QTest::newRow("no page window") << "typeof window"
                                    << "\"undefined\"";
    QTest::newRow("table object method") << "probe.add(2, 3)"
                                         << "5";
    QTest::newRow("arguments converted") << "probe.join('n', 4)"
                                         << "\"n4\"";
    QTest::newRow("object result is a proxy") << "probe.self().add(1, 1)"
                                              << "2";
    QTest::newRow("root object of the table") << "typeof Corvanix.file.isExits"
                                              << "\"function\"";
}

void ScriptThreadTest::evaluate()
{
    QFETCH(QString, code);
    QFETCH(QString, json);
    m_page->js("window.code = " + QString(code).replace('\\', "\\\\").prepend('"').append('"'));
    QCOMPARE(m_page->js("String(JSON.stringify(Corvanix.thread.evaluate(window.code)))").toString(), json);
}

void ScriptThreadTest::errorsComeBackAsValues()
{
    // The engine's error value, converted like any object, without failing the page's call.
    QCOMPARE(m_page->js("Corvanix.thread.evaluate('1 +').message").toString(), QString("Parse error"));
    QCOMPARE(m_page->js("Corvanix.thread.evaluate(\"throw new TypeError('bad')\").message").toString(),
        QString("bad"));
}

void ScriptThreadTest::globalsKept()
{
    QCOMPARE(
        m_page->js("var t = Corvanix.thread; t.evaluate('var g = 41'); t.evaluate('g + 1')").toInt(), 42);
    // A new object has an engine of its own.
    QCOMPARE(m_page->js("Corvanix.thread.evaluate('typeof g')").toString(), QString("undefined"));
}

void ScriptThreadTest::tableObjectCalledOnItsThread()
{
    m_probe.calls = 0;
    QCOMPARE(m_page->js("Corvanix.thread.evaluate('probe.onGuiThread()')"), QVariant(true));
    QCOMPARE(m_probe.calls, 1);
    QCOMPARE(m_probe.seen, QCoreApplication::instance()->thread());
}

void ScriptThreadTest::secondEvaluateRefused()
{
    // A page timer fires while the first evaluation runs and asks the same object again.
    m_page->js("window.t2 = Corvanix.thread; window.inner = 'not run';"
               "setTimeout(function() { window.inner = t2.evaluate('1'); }, 0);"
               "window.outer = t2.evaluate('var s = Date.now(); while (Date.now() - s < 400) {} 7');");
    QCOMPARE(m_page->js("window.outer").toInt(), 7);
    // No value (the bridge hands an empty value to the page as null), and the first one unharmed.
    QCOMPARE(m_page->js("String(window.inner)").toString(), QString("null"));
    // The object serves the next call normally.
    QCOMPARE(m_page->js("t2.evaluate('s > 0')"), QVariant(true));
}

void ScriptThreadTest::busyLoopKeepsPageAliveAndWindowCloses()
{
    auto page = std::make_unique<PageFixture>();
    QVERIFY(page->loadHtml("<body>busy</body>"));
    page->view()->show();
    QPointer<QWebView> view = page->view();
    page->js("window.ticks = 0; setInterval(function() { ++window.ticks; }, 10);");
    // Runs while the page waits inside the endless evaluation.
    int ticksSeen = -1;
    QTimer::singleShot(600, [&]() {
        ticksSeen = page->js("window.ticks").toInt();
        view->close();
    });
    // Returns once the close request has ended the evaluation.
    QCOMPARE(page->js("window.result = Corvanix.thread.evaluate('while (true) {}'); String(window.result)"),
        QVariant("null"));
    QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), 10000);
    QVERIFY2(ticksSeen > 10, qPrintable(QString::number(ticksSeen)));
}

void ScriptThreadTest::threadsEndWithTheirWindow()
{
    auto page = std::make_unique<PageFixture>();
    QVERIFY(page->loadHtml("<body>many</body>"));
    QCOMPARE(page->js("for (var i = 0; i < 20; ++i) Corvanix.thread.evaluate('i = 1'); i").toInt(), 20);
    // Each read made one, held by the window's root object, and each goes with the window.
    const QList<QxThread *> threads = page->root()->findChildren<QxThread *>();
    QCOMPARE(threads.size(), 20);
    QList<QPointer<QxThread>> guarded;
    for (QxThread *thread : threads)
        guarded.append(thread);
    page.reset();
    QTRY_VERIFY(
        std::all_of(guarded.begin(), guarded.end(), [](const QPointer<QxThread> &t) { return t.isNull(); }));
}

QTEST_MAIN(ScriptThreadTest)
#include "tst_qxthread.moc"
