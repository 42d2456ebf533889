// Hooks of alert, confirm and the file chooser, and the callback flags that persist between them.

#include "pagefixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>

namespace {

// What answerNextBox saw on one box. buttons is appended to, so a reused BoxSeen keeps the texts
// of earlier boxes.
struct BoxSeen
{
    QString title;
    QString text;
    QStringList buttons;
};

// Answers the next built-in message box with the button whose text is answer; records what it showed.
void answerNextBox(BoxSeen *seen, const QString &answer)
{
    // Schedules a check every 50 ms until a modal QMessageBox is active. alert and confirm block
    // in a modal loop, so these timers must be set before the script call. The BoxSeen must
    // outlive the timer.
    QTimer::singleShot(50, [seen, answer]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            answerNextBox(seen, answer);
            return;
        }
        seen->title = box->windowTitle();
        seen->text = box->text();
        // Every button's text is recorded, including buttons after the one clicked.
        for (QAbstractButton *button : box->buttons()) {
            seen->buttons << button->text();
            if (button->text() == answer)
                button->click();
        }
    });
}

// okText is the accepting button text that answerNextBox clicks; cancelText is the other button of
// a confirm box.
const QString okText = QStringLiteral("\u786e \u5b9a");
const QString cancelText = QStringLiteral("\u53d6 \u6d88");

// The page for the hook tests: a file input #f to click, and one logger per signal. Each logger
// pushes a tag to events and passes the event object to window.onA, onC or onF when the test has
// set one.
const char *recorder
    = "<input type='file' id='f'><script>window.events = [];"
      "CorvanixMe.onAlert.connect(function (s, e, m) { events.push('alert:' + m); if (window.onA) onA(e); });"
      "CorvanixMe.onConfirm.connect(function (s, e, m) { events.push('confirm:' + m); if (window.onC) "
      "onC(e); });"
      "CorvanixMe.onChooseFile.connect(function (s, e, m) { events.push('choose'); if (window.onF) onF(e); "
      "});"
      "</script>";

} // namespace

class HooksTest : public QObject
{
    Q_OBJECT

private slots:
    void hookedAlertAndConfirmRaiseNothing();
    void builtInBoxes();
    void handlerSettingsPersist();
    void fileChooser();

private:
    QString chooseFile(PageFixture &page);
};

void HooksTest::hookedAlertAndConfirmRaiseNothing()
{
    PageFixture page;
    QVERIFY(page.loadHtml(recorder));
    // With both hooks on, no box opens. confirm returns the value given to setConfirmReturn, and
    // the last messages can be read back.
    page.js("CorvanixMe.setHookAlert(true); CorvanixMe.setHookConfirm(true); "
            "CorvanixMe.setConfirmReturn(true, 'x')");
    page.js("alert('quiet alert')");
    QCOMPARE(page.js("confirm('quiet confirm')").toBool(), true);
    QCOMPARE(page.js("CorvanixMe.getAlertMsg()").toString(), QStringLiteral("quiet alert"));
    QCOMPARE(page.js("CorvanixMe.getConfirmMsg()").toString(), QStringLiteral("quiet confirm"));
    page.js("CorvanixMe.setConfirmReturn(false)");
    QCOMPARE(page.js("confirm('again')").toBool(), false);
    // Hooked dialogs emit none of the three signals, so the logger recorded nothing.
    QCOMPARE(page.js("events.length").toInt(), 0);
}

void HooksTest::builtInBoxes()
{
    PageFixture page;
    QVERIFY(page.loadHtml(recorder));
    BoxSeen alertBox;
    answerNextBox(&alertBox, okText);
    page.js("alert('hello')");
    QCOMPARE(alertBox.title, QStringLiteral("\u63d0 \u793a"));
    QCOMPARE(alertBox.text, QStringLiteral("hello"));
    // An alert box offers one button only.
    QCOMPARE(alertBox.buttons, QStringList {okText});

    BoxSeen confirmBox;
    answerNextBox(&confirmBox, okText);
    QCOMPARE(page.js("confirm('sure?')").toBool(), true);
    QCOMPARE(confirmBox.buttons.size(), 2);
    QVERIFY(confirmBox.buttons.contains(cancelText));
    // The same BoxSeen is reused here, so its button list grows; only the returned answer is
    // checked after this point.
    answerNextBox(&confirmBox, cancelText);
    QCOMPARE(page.js("confirm('really?')").toBool(), false);

    // A handler's message replaces the text the box shows.
    page.js("window.onA = function (e) { e.message('changed text'); }");
    BoxSeen changed;
    answerNextBox(&changed, okText);
    page.js("alert('original')");
    QCOMPARE(changed.text, QStringLiteral("changed text"));
    // Every built-in box also emitted its signal, in call order, whether or not a handler was set.
    QCOMPARE(page.js("events.join(',')").toString(),
        QStringLiteral("alert:hello,confirm:sure?,confirm:really?,alert:original"));
}

void HooksTest::handlerSettingsPersist()
{
    PageFixture page;
    QVERIFY(page.loadHtml(recorder));
    // system(false) on one alert switches the built-in boxes off for every later dialog of the page.
    page.js("window.onA = function (e) { e.system(false); }");
    // The handler runs for this alert and no box opens; the later calls below open none either.
    page.js("alert('one')");
    page.js("window.onA = null");
    page.js("alert('two')");
    QCOMPARE(page.js("confirm('no box')").toBool(), false);
    page.js("window.onC = function (e) { e.retBool(true); }");
    QCOMPARE(page.js("confirm('answered')").toBool(), true);
    page.js("window.onC = null");
    QCOMPARE(page.js("confirm('still answered')").toBool(), true);
    // The five events are the two alerts and the three confirms. The last confirm returned true
    // with no handler, so the retBool answer also persists.
    QCOMPARE(page.js("events.length").toInt(), 5);

    page.js("window.onC = function (e) { e.system(true); }");
    BoxSeen box;
    answerNextBox(&box, cancelText);
    // system(true) brings the built-in box back; answering Cancel makes confirm return false.
    QCOMPARE(page.js("confirm('box again')").toBool(), false);
    QCOMPARE(box.text, QStringLiteral("box again"));
}

QString HooksTest::chooseFile(PageFixture &page)
{
    // The view must be shown and exposed before a real mouse click can reach the input; if it is
    // not, a sentinel no file name can match is returned.
    page.view()->show();
    if (!QTest::qWaitForWindowExposed(page.view()))
        return QStringLiteral("<not exposed>");
    // The input is cleared first, so a name left from an earlier choice is not read as this one's
    // result.
    page.js("document.getElementById('f').value = ''");
    const QRect rect = page.view()->page()->mainFrame()->findFirstElement("#f").geometry();
    // The click goes to the centre of #f's on-screen rectangle, as a user click would, which
    // triggers the window's file-chooser path.
    QTest::mouseClick(page.view(), Qt::LeftButton, {}, rect.center());
    QTest::qWait(50);
    // Returns the chosen file's base name, or an empty string when nothing was chosen.
    return page.js("var f = document.getElementById('f').files; f.length ? f[0].name : ''").toString();
}

void HooksTest::fileChooser()
{
    QTemporaryDir dir;
    const QString hooked = dir.filePath("hooked.txt");
    const QString fromHandler = dir.filePath("from-handler.txt");
    // Both files are created empty, so the chooser is pointed at paths that exist.
    for (const QString &name : {hooked, fromHandler}) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    PageFixture page;
    QVERIFY(page.loadHtml(recorder));
    // With the hook on, the given path is returned without an onChooseFile signal, as the zero
    // event count below shows.
    page.dialog()->setHookChooseFile(true, hooked);
    QCOMPARE(chooseFile(page), QStringLiteral("hooked.txt"));
    QCOMPARE(page.js("events.length").toInt(), 0);

    page.dialog()->setHookChooseFile(false, QString());
    page.js(
        QStringLiteral("window.onF = function (e) { e.system(false); e.message('%1'); }").arg(fromHandler));
    QCOMPARE(chooseFile(page), QStringLiteral("from-handler.txt"));
    // An empty message leaves the input with no file, and no dialog is answered in this test.
    page.js("window.onF = function (e) { e.message(''); }");
    QCOMPARE(chooseFile(page), QString());
    // Only the two unhooked clicks emitted onChooseFile.
    QCOMPARE(page.js("events.length").toInt(), 2);
}

QTEST_MAIN(HooksTest)
#include "tst_hooks.moc"
