// Page and element capture, printing and the loading overlay, from page script in a real window.

#include "base/qxbase64image.h"
#include "pagefixture.h"
#include "peerprocess.h"
#include "windows/qxbasewin.h"
#include "windows/qxcapture.h"
#include "windows/qxdialogbase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

namespace {

// Red band 0..100, green band 100..200, then blue down to 3000 pixels.
const char *const bandsPage = "<style>body{margin:0;background:#0000ff}</style>"
                              "<div style='height:100px;background:#ff0000'></div>"
                              "<div id='green' style='height:100px;background:#00ff00'></div>"
                              "<div style='height:2800px'></div>"
                              "<div id='box' style='position:absolute;left:40px;top:300px;width:120px;"
                              "height:80px;background:#ffff00'></div>";

// A form with every kind of control a page may hold.
const char *const formPage
    = "<form style='margin:0'>"
      "<input id='text' value='typed text'> <input type='password' value='secret'>"
      "<input type='number' value='42'> <input type='checkbox' checked> <input type='radio' checked>"
      "<input type='search' value='query'> <input type='date'> <input type='file'>"
      "<input type='range' min='0' max='10' value='4'> <input type='color'>"
      "<textarea id='notes' rows='3'>first line\nsecond line</textarea>"
      "<select><option>one<option selected>two</select> <select multiple><option>a<option>b</select>"
      "<button type='button'>Press</button> <input type='submit' value='Send'>"
      "<div contenteditable='true' id='editable'>editable text</div>"
      "<progress value='3' max='10'></progress> <meter value='0.4'></meter>"
      "</form>";

// Decodes the bare base64 text that the capture calls answer; the tests judge captures by the
// decoded image.
QImage decoded(const QString &base64)
{
    return QxBase64Image::decode(base64);
}

} // namespace

// Each test loads a page into a PageFixture and calls CorvanixMe capture and print methods through
// page script, checking image sizes, probed pixel colours or the returned text.
class CaptureTest : public QObject
{
    Q_OBJECT

private slots:
    void screenshotRectangles_data();
    void screenshotRectangles();
    void viewportRestored();
    void elementCapture_data();
    void elementCapture();
    void noElementAtThePoint();
    void capturesSeePendingLayout();
    void oversizedCaptureGivesEmptyText();
    void destroyedViewGivesEmptyText();
    void printPreviewPaintsPages();
    void printToPdf_data();
    void printToPdf();
    void loadingOverlay_data();
    void loadingOverlay();
    void formControls_data();
    void formControls();
    void hostileRectangles_data();
    void hostileRectangles();
};

// Rows run against bandsPage: red from y 0 to 100, green from 100 to 200, blue body background to
// 3000, and a yellow box at (40, 300) of 120×80.
void CaptureTest::screenshotRectangles_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("wholeSize"); // expected size is the document's content size
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("whole page") << "screenshot()" << true << QSize() << QPoint(5, 150) << QColor(Qt::green);
    // A height of 0 asks for the whole page; probe (200, 50) lies in the red band.
    QTest::newRow("zero height is the whole page")
        << "screenshot(0, 0, 100)" << true << QSize() << QPoint(200, 50) << QColor(Qt::red);
    // The rectangle starts at page (10, 90): probe y 5 is page y 95, in the red band, and the next
    // row's y 20 is page y 110, in the green band.
    QTest::newRow("50 x 50") << "screenshot(10, 90, 50, 50)" << false << QSize(50, 50) << QPoint(5, 5)
                             << QColor(Qt::red);
    QTest::newRow("50 x 50, lower half")
        << "screenshot(10, 90, 50, 50)" << false << QSize(50, 50) << QPoint(5, 20) << QColor(Qt::green);
    // Page y 2903 lies below both bands, on the blue body background.
    QTest::newRow("strip far down the page")
        << "screenshot(0, 2900, 30, 20)" << false << QSize(30, 20) << QPoint(3, 3) << QColor(Qt::blue);
    // Probe (20, 20) is page (10, 10), red; the next row's probe (3, 3) is page (-7, -7), outside
    // the content, which comes out black.
    QTest::newRow("beyond the content: inside part")
        << "screenshot(-10, -10, 50, 50)" << false << QSize(50, 50) << QPoint(20, 20) << QColor(Qt::red);
    QTest::newRow("beyond the content: outside part is black")
        << "screenshot(-10, -10, 50, 50)" << false << QSize(50, 50) << QPoint(3, 3) << QColor(Qt::black);
    // Probe y 30 is page y 3020, past the 3000-pixel content height.
    QTest::newRow("below the content is black")
        << "screenshot(0, 2990, 20, 40)" << false << QSize(20, 40) << QPoint(5, 30) << QColor(Qt::black);
}

void CaptureTest::screenshotRectangles()
{
    QFETCH(QString, call);
    QFETCH(bool, wholeSize);
    QFETCH(QSize, size);
    QFETCH(QPoint, probe);
    QFETCH(QColor, colour);

    PageFixture page;
    QVERIFY(page.loadHtml(QString::fromLatin1(bandsPage)));
    const QSize content = page.view()->page()->mainFrame()->contentsSize();
    // With margin 0 the bands give 100 + 100 + 2800 = 3000 pixels of content, which the whole-page
    // rows rely on.
    QCOMPARE(content.height(), 3000);

    const QString text = page.js("CorvanixMe." + call).toString();
    // The answer is bare base64 on one line: no data-URL prefix and no line breaks.
    QVERIFY(!text.startsWith("data:"));
    QVERIFY(!text.contains('\n'));
    const QImage image = decoded(text);
    QVERIFY(!image.isNull());
    // Whole-page rows must match the frame's full content size, not the viewport.
    QCOMPARE(image.size(), wholeSize ? content : size);
    QCOMPARE(image.pixelColor(probe), colour);
}

// A whole-page capture must leave the viewport size and the scroll position as they were;
// scrolling to 500 first makes a reset to the top visible.
void CaptureTest::viewportRestored()
{
    PageFixture page;
    QVERIFY(page.loadHtml(QString::fromLatin1(bandsPage)));
    QWebPage *webPage = page.view()->page();
    const QSize viewport = webPage->viewportSize();
    page.js("window.scrollTo(0, 500)");
    QCOMPARE(webPage->mainFrame()->scrollPosition().y(), 500);

    QVERIFY(!page.js("CorvanixMe.screenshot()").toString().isEmpty());
    QCOMPARE(webPage->viewportSize(), viewport);
    QCOMPARE(webPage->mainFrame()->scrollPosition().y(), 500);
    // The script also sees the original viewport height afterwards.
    QCOMPARE(page.js("window.innerHeight").toInt(), viewport.height());
}

// An invalid size means the image must be as wide as the page and 100 pixels tall; an invalid
// colour means an empty text is expected.
void CaptureTest::elementCapture_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QSize>("size"); // invalid: no image expected
    QTest::addColumn<QPoint>("probe");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("element whole") << "elementshot('#box')" << QSize(120, 80) << QPoint(60, 40)
                                   << QColor(Qt::yellow);
    // The rectangle is relative to the 120×80 box: probe (5, 5) is box point (105, 75), inside it,
    // while the next row's (30, 20) is (130, 90), past the box's bottom, so it is black.
    QTest::newRow("element rectangle")
        << "elementshot('#box', 100, 70, 40, 30)" << QSize(40, 30) << QPoint(5, 5) << QColor(Qt::yellow);
    QTest::newRow("element rectangle beyond it")
        << "elementshot('#box', 100, 70, 40, 30)" << QSize(40, 30) << QPoint(30, 20) << QColor(Qt::black);
    // Height 0 takes the whole element: the green band, page-wide and 100 tall.
    QTest::newRow("second band by selector")
        << "elementshot('#green', 0, 0, 10, 0)" << QSize() << QPoint(3, 3) << QColor(Qt::green);
    QTest::newRow("selector matching nothing") << "elementshot('#none')" << QSize() << QPoint() << QColor();
    // Point (100, 340) lies inside the box's 40..160 by 300..380 area, so the box itself is
    // captured.
    QTest::newRow("element at a point")
        << "elementgrab(100, 340)" << QSize(120, 80) << QPoint(10, 10) << QColor(Qt::yellow);
}

void CaptureTest::elementCapture()
{
    QFETCH(QString, call);
    QFETCH(QSize, size);
    QFETCH(QPoint, probe);
    QFETCH(QColor, colour);

    PageFixture page;
    QVERIFY(page.loadHtml(QString::fromLatin1(bandsPage)));
    const QString text = page.js("CorvanixMe." + call).toString();
    // Rows without a colour expect the empty text.
    if (!colour.isValid()) {
        QCOMPARE(text, QString());
        return;
    }
    const QImage image = decoded(text);
    QVERIFY(!image.isNull());
    if (size.isValid())
        QCOMPARE(image.size(), size);
    else // zero height: the whole element, as wide as the page
        QCOMPARE(image.size(), QSize(page.view()->page()->mainFrame()->contentsSize().width(), 100));
    QCOMPARE(image.pixelColor(probe), colour);
}

void CaptureTest::noElementAtThePoint()
{
    // The root element covers every point of a document; without it nothing is there.
    PageFixture page;
    QVERIFY(page.loadHtml(QString::fromLatin1(bandsPage)));
    // Removes the root element, so no element is left at any point.
    page.js("document.removeChild(document.documentElement)");
    QCOMPARE(page.js("CorvanixMe.elementgrab(10, 10)").toString(), QString());
}

// Each call sets the content and captures within one script run, so the 4321-pixel div must
// already be laid out when the capture measures it.
void CaptureTest::capturesSeePendingLayout()
{
    // Captures made in the same script run as a change (as in onload) see the changed layout.
    PageFixture page;
    QVERIFY(page.loadHtml("<body style='margin:0'></body>"));
    const QString script = "document.body.innerHTML = \"<div id='tall' style='width:90px;height:4321px;"
                           "background:#00ff00'></div>\"; CorvanixMe.%1";
    QCOMPARE(decoded(page.js(script.arg("screenshot()")).toString()).height(), 4321);
    QCOMPARE(decoded(page.js(script.arg("elementshot('#tall')")).toString()).size(), QSize(90, 4321));
    // With margin 0, point (5, 5) lies on the tall div.
    QCOMPARE(decoded(page.js(script.arg("elementgrab(5, 5)")).toString()).size(), QSize(90, 4321));
}

// A 40000-pixel page is too tall to capture whole, yet a 100×100 part of it still is captured. At
// four bytes a pixel, 32767 × 16384 needs 2,147,418,112 bytes, which fits under 2^31 − 1, while
// one more row needs 2,147,549,180 bytes.
void CaptureTest::oversizedCaptureGivesEmptyText()
{
    PageFixture page;
    QVERIFY(page.loadHtml("<body style='margin:0'><div style='width:10px;height:40000px'></div></body>"));
    QCOMPARE(page.js("CorvanixMe.screenshot()").toString(), QString());
    QCOMPARE(page.js("CorvanixMe.screenshot(0, 39000, 100, 100)").toString().isEmpty(), false);
    QCOMPARE(QxCapture::fitsInImage(32767, 16384), true);
    QCOMPARE(QxCapture::fitsInImage(32767, 16385), false); // over 2^31 - 1 bytes
    QCOMPARE(QxCapture::fitsInImage(30000, 30000), false);
    // A width of 32768 fails even at height 1, and a zero width fails too.
    QCOMPARE(QxCapture::fitsInImage(32768, 1), false);
    QCOMPARE(QxCapture::fitsInImage(0, 10), false);
}

// The window is deleted while the dialog still refers to it; every capture must then answer the
// empty text, as a capture of a null view does.
void CaptureTest::destroyedViewGivesEmptyText()
{
    auto *window = new QxBaseWin(false, QString());
    QxDialogBase dialog(nullptr, window, QString(), QStringLiteral("CorvanixMe"));
    window->setHtml("<p>gone soon</p>");
    delete window;
    QCOMPARE(dialog.screenshot(), QString());
    QCOMPARE(dialog.elementshot("p"), QString());
    QCOMPARE(dialog.elementgrab(1, 1), QString());
    QCOMPARE(QxCapture::screenshot(nullptr), QString());
}

void CaptureTest::printPreviewPaintsPages()
{
    PageFixture page;
    QVERIFY(page.loadHtml("<h1>Preview me</h1>"));
    int pages = -1;
    int ticks = 0;
    QTimer poll;
    // The preview runs modally inside the script call: look at it from a timer, then close it.
    connect(&poll, &QTimer::timeout, [&]() {
        // Looks first at the active modal widget, then at the top-level widgets, keeping the first
        // preview dialog found.
        auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!preview) {
            for (QWidget *widget : QApplication::topLevelWidgets())
                preview = preview ? preview : qobject_cast<QPrintPreviewDialog *>(widget);
        }
        ++ticks;
        if (!preview)
            return;
        auto *widget = preview->findChild<QPrintPreviewWidget *>();
        // Records the count once the preview has laid out a page; after 300 ticks (about 9 s at 30
        // ms) it closes the preview anyway, so pages stays -1 and the test fails instead of
        // hanging.
        if (widget && widget->pageCount() > 0) {
            pages = widget->pageCount();
            preview->close();
        } else if (ticks > 300) {
            preview->close();
        }
    });
    poll.start(30);
    // Returns only after the preview closes, since the dialog runs modally inside this call.
    page.js("CorvanixMe.printPreview()");
    poll.stop();
    QVERIFY(pages >= 1);
}

// Rows: the target relative to a temporary folder, whether a file already exists there, and
// whether printing must succeed.
void CaptureTest::printToPdf_data()
{
    QTest::addColumn<QString>("target"); // relative to a temporary folder
    QTest::addColumn<bool>("existing"); // an earlier file at the target
    QTest::addColumn<bool>("ok");

    QTest::newRow("new file") << "page.pdf" << false << true;
    QTest::newRow("replaces an earlier file") << "page.pdf" << true << true;
    QTest::newRow("missing folder") << "no/such/page.pdf" << false << false;
    QTest::newRow("a folder as target") << "." << false << false;
    // The name is 10 × 1024 × 1024 = 10,485,760 characters long.
    QTest::newRow("a name of ten million characters") << QString(10 * 1024 * 1024, 'x') << false << false;
}

void CaptureTest::printToPdf()
{
    QFETCH(QString, target);
    QFETCH(bool, existing);
    QFETCH(bool, ok);

    QTemporaryDir dir;
    const QString path = dir.filePath(target);
    // An earlier file at the target must be replaced by the printed PDF.
    if (existing) {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    PageFixture page;
    QVERIFY(page.loadHtml("<h1>Printed heading</h1><p>Second line of the page</p>"));
    QCOMPARE(page.js(QStringLiteral("CorvanixMe.printToPdf('%1')").arg(path)).toBool(), ok);
    // No part file is left behind, whatever the outcome.
    QCOMPARE(QDir(dir.path()).entryList({"*.part-*"}, QDir::Files), QStringList());
    // A failed print must leave no file at the target; for the "." target the path is the folder
    // itself, which is not a file.
    if (!ok) {
        QVERIFY(!QFileInfo(path).isFile());
        return;
    }
    QProcess pdftotext;
    // The "-" argument makes pdftotext write the extracted text to standard output.
    pdftotext.start("pdftotext", {path, "-"});
    QVERIFY(pdftotext.waitForFinished(30000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    QVERIFY2(text.contains("Printed heading") && text.contains("Second line of the page"), qPrintable(text));
}

// The print row holds %1 for the PDF path; the other calls have no placeholder.
void CaptureTest::formControls_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("screenshot") << "screenshot()";
    QTest::newRow("screenshot of a part") << "screenshot(0, 0, 200, 40)";
    QTest::newRow("text field") << "elementshot('#text')";
    QTest::newRow("text area") << "elementshot('#notes')";
    QTest::newRow("form") << "elementshot('form')";
    QTest::newRow("range") << "elementshot('input[type=range]')";
    QTest::newRow("select") << "elementshot('select')";
    QTest::newRow("button") << "elementshot('button')";
    QTest::newRow("contenteditable") << "elementshot('#editable')";
    QTest::newRow("element at a point") << "elementgrab(20, 10)";
    QTest::newRow("print") << "printToPdf('%1')";
}

void CaptureTest::formControls()
{
    // Controls paint through the application's style: captures and prints must not trip over them,
    // focused or not, with the window shown or hidden.
    QFETCH(QString, call);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("form.pdf");
    // Runs twice, once with the window hidden and once shown with the text field focused, each
    // time with a fresh fixture.
    for (const bool shown : {false, true}) {
        PageFixture page;
        QVERIFY(page.loadHtml(QString::fromLatin1(formPage)));
        if (shown) {
            page.view()->show();
            QVERIFY(QTest::qWaitForWindowExposed(page.view()));
            page.js("document.getElementById('text').focus()");
        }
        // arg fills the PDF path into the print call and leaves calls without a placeholder as
        // they are.
        const QVariant result = page.js("CorvanixMe." + call.arg(pdf));
        if (call.startsWith("print")) {
            QCOMPARE(result.toBool(), true);
            // Only form.pdf remains after both passes: the second print replaced the first, and no
            // part file was left.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {"form.pdf"});
            continue;
        }
        const QImage image = decoded(result.toString());
        QVERIFY2(!image.isNull() && image.width() > 0, qPrintable(call));
    }
}

// The image column tells whether a non-empty text is expected.
void CaptureTest::hostileRectangles_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("image");
    // An origin at the int maximum would overflow as soon as the width is added to it.
    QTest::newRow("origin at 2^31 - 1") << "screenshot(2147483647, 2147483647, 10, 10)" << false;
    QTest::newRow("size at 2^31 - 1") << "screenshot(10, 10, 2147483647, 2147483647)" << false;
    QTest::newRow("negative size") << "screenshot(0, 0, -2147483648, -5)" << false;
    QTest::newRow("both large") << "screenshot(2147483647, 0, 2147483647, 10)" << false;
    // The bridge hands numbers beyond the int range over as 0: the whole page.
    QTest::newRow("2^53") << "screenshot(9007199254740992, 0, 9007199254740992, 1)" << true;
    QTest::newRow("NaN and Infinity") << "screenshot(NaN, Infinity, -Infinity, NaN)" << true;
    QTest::newRow("element origin at 2^31 - 1")
        << "elementshot('#text', 2147483647, 2147483647, 5, 5)" << false;
    QTest::newRow("element size at 2^31 - 1")
        << "elementshot('#text', 1, 1, 2147483647, 2147483647)" << false;
    // The root element covers every point, however far.
    QTest::newRow("grab at 2^31 - 1") << "elementgrab(2147483647, 2147483647)" << true;
    QTest::newRow("grab at -2^31") << "elementgrab(-2147483648, -2147483648)" << true;
}

void CaptureTest::hostileRectangles()
{
    // Numbers from scripts are checked before they become rectangles: no overflow, an empty text
    // for a rectangle no image can hold.
    QFETCH(QString, call);
    QFETCH(bool, image);
    PageFixture page;
    QVERIFY(page.loadHtml(QString::fromLatin1(formPage)));
    const QString text = page.js("CorvanixMe." + call).toString();
    QCOMPARE(!text.isEmpty(), image);
}

// Rows: a GIF that can be read, and a path with no file.
void CaptureTest::loadingOverlay_data()
{
    QTest::addColumn<bool>("readable");
    QTest::newRow("animated GIF") << true;
    QTest::newRow("no such file") << false;
}

void CaptureTest::loadingOverlay()
{
    QFETCH(bool, readable);

    QTemporaryDir dir;
    QString gif = dir.filePath("spinner.gif");
    if (readable) {
        QProcess convert;
        // Makes a looping three-frame 24×24 GIF with ImageMagick's convert, then checks that
        // QMovie accepts it.
        convert.start("convert",
            {"-delay", "10", "-size", "24x24", "xc:red", "xc:blue", "xc:green", "-loop", "0", gif});
        QVERIFY(convert.waitForFinished(30000));
        QVERIFY2(QMovie(gif).isValid(), "convert made no GIF");
    } else {
        // A path with no file: the overlay label exists but must not be shown during the load.
        gif = "/no/such.gif";
    }
    PeerProcess server;
    // Serves the temporary folder and waits for the "listening" line; the port is that line's
    // second word.
    QVERIFY(server.start("python3", {cvxtest::supportDir() + "/web_server.py", dir.path()}, "listening"));
    const QString base = "http://127.0.0.1:" + server.readyLine().section(' ', 1).trimmed();

    PageFixture page;
    page.view()->show();
    QVERIFY(page.loadHtml("<p>start</p>"));
    QxDialogBase *dialog = page.dialog();
    page.js(QStringLiteral("CorvanixMe.setLoadingVisible(true, '%1', 40, 30)").arg(gif));
    QLabel *label = dialog->loadingLabel();
    QVERIFY(label);
    // The label takes the width and height passed in the call.
    QCOMPARE(label->size(), QSize(40, 30));

    // Scripts hear of the load only after the overlay is up.
    bool shownAtStart = false;
    connect(dialog, &QxDialogBase::onLoadStarted, [&]() { shownAtStart = label && !label->isHidden(); });
    // Starts as true, so the check below fails if the finish signal never arrives.
    bool shownAtFinish = true;
    connect(dialog, &QxDialogBase::onLoadFinished, [&]() { shownAtFinish = label && !label->isHidden(); });
    QSignalSpy finished(page.view(), &QWebView::loadFinished);
    // The window's objects must stay in the next document to switch the overlay off again.
    page.js(QStringLiteral("CorvanixMe.trustOrigin('%1')").arg(base));
    // The slow path delays the answer by 600 ms, keeping the load running while the overlay is up.
    page.js(QStringLiteral("CorvanixMe.setUrl('%1/slow?ms=600')").arg(base));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 15000);
    QCOMPARE(shownAtStart, readable);
    QCOMPARE(shownAtFinish, false);
    // Once the load has finished, the spinner's movie is stopped.
    if (readable)
        QCOMPARE(label->movie()->state(), QMovie::NotRunning);

    page.js("CorvanixMe.setLoadingVisible(false)");
    QCOMPARE(dialog->loadingLabel(), nullptr);
    // Switching the overlay off drops the label at once; QTRY waits until no QLabel child remains
    // under the view.
    QTRY_VERIFY(page.view()->findChildren<QLabel *>().isEmpty());
}

// Starts a full QApplication, since the tests create and show real windows.
QTEST_MAIN(CaptureTest)
#include "tst_capture.moc"
