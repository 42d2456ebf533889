// How pages look in our windows: unstyled form controls and scroll bars are drawn by QtWebKit's
// native theme, and must look as they do in a plain web view (not as black boxes); the built-in
// alert and confirm texts must find a font that has their characters.

#include "pagefixture.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QWebFrame>
#include <QWebView>

namespace {

const char *controlsPage = R"(<html><body style="margin:0">
<button id="button" style="position:absolute;left:20px;top:20px;width:160px;height:40px">Press me</button>
<select id="select" style="position:absolute;left:20px;top:80px;width:160px;height:30px">
  <option>First</option><option>Second</option></select>
<input id="input" value="Some text" style="position:absolute;left:20px;top:130px;width:160px;height:30px">
<div id="scroller" style="position:absolute;left:220px;top:20px;width:200px;height:140px;overflow:scroll">
  <div style="width:600px;height:600px"></div></div>
</body></html>)";

// Average colour of the rectangle, composed over white as a screen shows a translucent window
// whose page draws no background of its own; alpha-only pixels count as what they cover.
QColor averageOver(const QImage &image, const QRect &rect)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = QColor::fromRgba(argb.pixel(x, y));
            const double a = c.alphaF();
            r += qRound(c.red() * a + 255 * (1 - a));
            g += qRound(c.green() * a + 255 * (1 - a));
            b += qRound(c.blue() * a + 255 * (1 - a));
            ++n;
        }
    }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// Fraction of pixels a screen without a compositor shows black: see-through ones (a control face
// is opaque) and opaque ones darker than 40 in every channel.
double blackShare(const QImage &image, const QRect &rect)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int black = 0, n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = QColor::fromRgba(argb.pixel(x, y));
            black += c.alpha() < 200 || (c.red() < 40 && c.green() < 40 && c.blue() < 40);
            ++n;
        }
    }
    return n ? double(black) / n : 1.0;
}

QRect elementRect(QWebView *view, const QString &id)
{
    const QVariantList box
        = view->page()
              ->mainFrame()
              ->evaluateJavaScript(
                  QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                 "return [r.left,r.top,r.width,r.height];})()")
                      .arg(id))
              .toList();
    if (box.size() != 4)
        return {};
    // Inside the control's border, where the theme paints its face.
    return QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt()).adjusted(3, 3, -3, -3);
}

bool loadInto(QWebView *view, const QString &html)
{
    bool done = false;
    QObject::connect(view, &QWebView::loadFinished, view, [&done]() { done = true; });
    view->setHtml(html, QUrl(QStringLiteral("http://127.0.0.1/")));
    for (int waited = 0; !done && waited < 15000; waited += 20)
        QTest::qWait(20);
    return done;
}

} // namespace

class AppearanceTest : public QObject
{
    Q_OBJECT

private slots:
    void formControlsLookAsInAPlainView_data();
    void formControlsLookAsInAPlainView();
    void builtInBoxTextsHaveGlyphs();
    void pageCanvasCoversTheWindowToItsEnd();
    void backgroundIsOpaqueWhiteUnlessAsked_data();
    void backgroundIsOpaqueWhiteUnlessAsked();
    void contextMenuShowsItsItems();
};

void AppearanceTest::formControlsLookAsInAPlainView_data()
{
    QTest::addColumn<QString>("element");
    QTest::newRow("button") << "button";
    QTest::newRow("select") << "select";
    QTest::newRow("input") << "input";
    QTest::newRow("scroll box") << "scroller";
}

void AppearanceTest::formControlsLookAsInAPlainView()
{
    QFETCH(QString, element);
    PageFixture fixture;
    QWebView *window = fixture.view();
    window->resize(480, 200);
    window->show();
    QVERIFY(fixture.loadHtml(QString::fromUtf8(controlsPage)));

    QWebView plain;
    plain.resize(480, 200);
    plain.show();
    QVERIFY(loadInto(&plain, QString::fromUtf8(controlsPage)));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    QTest::qWait(200);

    QRect rect = elementRect(window, element);
    QVERIFY(rect.width() > 10 && rect.height() > 10);
    QCOMPARE(elementRect(&plain, element), rect);
    if (element == QLatin1String("scroller")) // the box is see-through: its vertical scroll bar
        rect.setLeft(rect.right() - 8);
    const QImage ours = window->grab().toImage();
    const QImage reference = plain.grab().toImage();

    const double black = blackShare(ours, rect);
    QVERIFY2(black < 0.2,
        qPrintable(QStringLiteral("%1% of the %2 is black").arg(qRound(black * 100)).arg(element)));
    const QColor a = averageOver(ours, rect);
    const QColor b = averageOver(reference, rect);
    const int difference = qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
    QVERIFY2(difference < 45,
        qPrintable(QStringLiteral("%1 averages %2 in our window, %3 in a plain view")
                       .arg(element, a.name(), b.name())));
}

void AppearanceTest::builtInBoxTextsHaveGlyphs()
{
    // The alert box as the page shows it; its title, text and button texts are laid out with the
    // font and the fallbacks the box uses, and every character must resolve to a real glyph.
    PageFixture fixture;
    fixture.view()->show();
    QVERIFY(fixture.loadHtml(QStringLiteral("<html><body></body></html>")));
    QStringList texts;
    bool seen = false;
    QTimer::singleShot(300, [&]() {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            seen = true;
            texts << box->windowTitle() << box->text();
            for (QAbstractButton *button : box->buttons())
                texts << button->text();
            const QImage shot = box->grab().toImage();
            QVERIFY(!shot.isNull());
            box->accept();
        }
    });
    fixture.js(QStringLiteral("alert('\u4f60\u597d')"));
    QVERIFY(seen);
    QVERIFY(texts.size() >= 3);
    for (const QString &text : texts) {
        QTextLayout layout(text, QApplication::font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun &run : layout.glyphRuns()) {
            const QRawFont font = run.rawFont();
            for (quint32 glyph : run.glyphIndexes())
                QVERIFY2(glyph != 0,
                    qPrintable(QStringLiteral("no glyph in %1 for '%2'").arg(font.familyName(), text)));
        }
        for (const QChar c : text) {
            if (c.isSpace())
                continue;
            bool found = false;
            for (const QGlyphRun &run : layout.glyphRuns())
                found = found || run.rawFont().supportsCharacter(c);
            QVERIFY2(found, qPrintable(QStringLiteral("no font has '%1' of '%2'").arg(c).arg(text)));
        }
    }
}

void AppearanceTest::pageCanvasCoversTheWindowToItsEnd()
{
    // The child that paints the page follows the window's size, and the window's destruction
    // (whose last events still pass the child's filter) goes cleanly.
    QPointer<QWidget> canvas;
    {
        PageFixture fixture;
        QWebView *window = fixture.view();
        window->show();
        QVERIFY(fixture.loadHtml(QStringLiteral("<html><body>canvas</body></html>")));
        canvas = window->findChild<QWidget *>(QStringLiteral("QxPageCanvas"));
        QVERIFY(canvas);
        window->resize(320, 140);
        QTRY_COMPARE(canvas->geometry(), window->rect());
    }
    QVERIFY(canvas.isNull());
}

QTEST_MAIN(AppearanceTest)
#include "tst_appearance.moc"

void AppearanceTest::backgroundIsOpaqueWhiteUnlessAsked_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QColor>("expected");
    // A page without CSS: black text on white, even where no compositor blends a see-through window.
    QTest::newRow("default") << QString() << QColor(Qt::white);
    QTest::newRow("colour asked") << "CorvanixMe.setBackgroundColor('#336699')" << QColor(0x33, 0x66, 0x99);
    QTest::newRow("transparency asked")
        << "CorvanixMe.setBackgroundColor('transparent')" << QColor(0, 0, 0, 0);
}

void AppearanceTest::backgroundIsOpaqueWhiteUnlessAsked()
{
    QFETCH(QString, script);
    QFETCH(QColor, expected);
    PageFixture fixture;
    QWebView *window = fixture.view();
    window->resize(320, 200);
    window->show();
    QVERIFY(fixture.loadHtml(QStringLiteral("<html><body><p>Plain text</p></body></html>")));
    if (!script.isEmpty())
        fixture.js(script);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(100);
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor corner = QColor::fromRgba(shot.pixel(shot.width() - 10, shot.height() - 10));
    QVERIFY2(corner == expected,
        qPrintable(QStringLiteral("%1 (alpha %2)").arg(corner.name()).arg(corner.alpha())));
}

void AppearanceTest::contextMenuShowsItsItems()
{
    PageFixture fixture;
    QWebView *window = fixture.view();
    window->resize(320, 200);
    window->show();
    QVERIFY(fixture.loadHtml(QStringLiteral("<html><body><p>Right-click me</p></body></html>")));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    fixture.dialog()->showInContextMenu(true);
    QStringList texts;
    int darkPixels = -1;
    bool seen = false;
    // The menu runs its own loop: looked at, then closed, from a timer.
    QTimer::singleShot(500, [&]() {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *menu = qobject_cast<QMenu *>(widget);
            if (!menu || !menu->isVisible())
                continue;
            seen = true;
            for (QAction *action : menu->actions())
                if (!action->isSeparator())
                    texts << action->text();
            const QImage shot = menu->grab().toImage();
            darkPixels = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    darkPixels += qGray(shot.pixel(x, y)) < 100;
            menu->close();
        }
    });
    QContextMenuEvent event(
        QContextMenuEvent::Mouse, QPoint(100, 100), window->mapToGlobal(QPoint(100, 100)));
    QApplication::sendEvent(window, &event);
    QTRY_VERIFY_WITH_TIMEOUT(seen, 5000);
    QVERIFY2(!texts.isEmpty() && !texts.contains(QString()), qPrintable(texts.join(',')));
    // The item texts are drawn: a menu of only a white face and a grey frame has no dark pixels.
    QVERIFY2(darkPixels > 20, qPrintable(QString::number(darkPixels)));
}
