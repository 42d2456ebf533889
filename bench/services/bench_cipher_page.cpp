// cry.encrypt / cry.decrypt from page script beside the same calls from C++, on 1 MB of text (with
// what the page bridge alone costs to hand over a result of the cipher text's length, and a page
// call right after another, whose memory the web engine has not handed back yet), and
// the C++ encrypt of 10 MB beside ten times 1 MB with the ten results kept (the cipher should grow
// with the text). Sides take turns in rounds; figures are medians with min and max, in wall
// milliseconds.
//   bench_services_cipher_page [rounds]      (default 7)
#include "base/qxentrypt.h"
#include "benchfigures.h"
#include "pagefixture.h"
#include "platform/memoryadvice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QWebFrame>
#include <QWebView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Hands the page the same text the C++ side enciphers.
class TextSource final : public QObject
{
    Q_OBJECT
public:
    explicit TextSource(const QString &text)
        : m_text(text)
    {
    }
    void setReady(const QString &ready) { m_ready = ready; }
public slots:
    QString text() const { return m_text; }
    // A result made beforehand: what handing a string of that length to the page costs alone.
    QString ready() const { return m_ready; }

private:
    QString m_text;
    QString m_ready;
};

QString textOf(int megabytes)
{
    const QString unit = QStringLiteral("Plain text with \u4e2d\u6587 characters and digits 0123456789. ");
    return unit.repeated(megabytes * 1024 * 1024 / unit.toUtf8().size() + 1);
}

void print(const char *what, const Figure &f, const Figure *anchor = nullptr, const char *goal = nullptr)
{
    std::printf("  %-34s: %8.1f ms (min %.1f, max %.1f)", what, f.median, f.min, f.max);
    if (anchor)
        std::printf(
            "  anchor %.1f ms  ratio %.2f (goal %s)", anchor->median, f.median / anchor->median, goal);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(3, atoi(argv[1])) : 7;
    const QString text = textOf(1);
    const QString bigText = textOf(10);
    // Made as the page's own object is, so both sides run the same code.
    QxEntrypt cry(nullptr, MemoryAdvice::expectLargeFill);
    const QString cipher = cry.encrypt(text, QStringLiteral("k"));
    if (cipher.isEmpty() || cry.decrypt(cipher, QStringLiteral("k")) != text)
        return 1;

    PageFixture page;
    if (!page.loadHtml(QStringLiteral("<html><body>bench</body></html>")))
        return 1;
    TextSource source(text);
    source.setReady(QString(cipher.size(), QLatin1Char('7')));
    page.view()->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("source"), &source);
    // The page's copies are flat strings made once; each timed call is one bridge call.
    if (page.js(QStringLiteral("var text = source.text(); var cipher = Corvanix.cry.encrypt(text, 'k');"
                               " Corvanix.cry.decrypt(cipher, 'k') === text"))
            .toBool()
        != true)
        return 1;
    if (page.js(QStringLiteral("cipher")).toString() != cipher)
        return 1;

    std::vector<double> cppEncrypt, pageEncrypt, pageAgain, pageReady, cppDecrypt, pageDecrypt, big, tenSmall,
        tenDropped;
    const std::vector<std::function<void()>> sides = {
        [&] { cppEncrypt.push_back(timeMs([&] { cry.encrypt(text, QStringLiteral("k")); })); },
        [&] {
            pageEncrypt.push_back(page.js(QStringLiteral("var t = performance.now();"
                                                         " Corvanix.cry.encrypt(text, 'k').length;"
                                                         " performance.now() - t"))
                                      .toDouble());
        },
        [&] {
            pageReady.push_back(page.js(QStringLiteral("var t = performance.now(); source.ready().length;"
                                                       " performance.now() - t"))
                                    .toDouble());
        },
        // The same call right after another: the web engine still holds the memory it used for the
        // last result (it hands freed memory back to the system while the other sides run).
        [&] {
            pageAgain.push_back(page.js(QStringLiteral("Corvanix.cry.encrypt(text, 'k').length;"
                                                       " var t = performance.now();"
                                                       " Corvanix.cry.encrypt(text, 'k').length;"
                                                       " performance.now() - t"))
                                    .toDouble());
        },
        [&] { cppDecrypt.push_back(timeMs([&] { cry.decrypt(cipher, QStringLiteral("k")); })); },
        [&] {
            pageDecrypt.push_back(page.js(QStringLiteral("var t = performance.now();"
                                                         " Corvanix.cry.decrypt(cipher, 'k').length;"
                                                         " performance.now() - t"))
                                      .toDouble());
        },
        // Both sides of the linearity figure keep what they made until their time is taken, as a
        // caller keeps its cipher text: ten results held take the memory of the one big result.
        [&] {
            QString result;
            big.push_back(timeMs([&] { result = cry.encrypt(bigText, QStringLiteral("k")); }));
        },
        [&] {
            QStringList results;
            tenSmall.push_back(timeMs([&] {
                for (int i = 0; i < 10; ++i)
                    results.append(cry.encrypt(text, QStringLiteral("k")));
            }));
        },
        // The same with each result dropped at once, so each call reuses the memory of the last.
        [&] {
            tenDropped.push_back(timeMs([&] {
                for (int i = 0; i < 10; ++i)
                    cry.encrypt(text, QStringLiteral("k"));
            }));
        },
    };
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < sides.size(); ++k)
            sides[(k + size_t(round)) % sides.size()]();
    }
    std::printf(
        "cry on 1 MB of UTF-8 text from page script and from C++, %d rounds, sides interleaved\n", rounds);
    const Figure encryptAnchor = figureOf(cppEncrypt);
    const Figure decryptAnchor = figureOf(cppDecrypt);
    print("encrypt from C++", encryptAnchor);
    print("encrypt from page script", figureOf(pageEncrypt), &encryptAnchor, "<= 1.3");
    // The bridge's share: a call of the same shape that does no work and returns a ready string as
    // long as the cipher text.
    std::printf("  (the bridge alone, a ready result of %d characters: %.1f ms)\n", int(cipher.size()),
        figureOf(pageReady).median);
    const Figure again = figureOf(pageAgain);
    std::printf("  (encrypt from page script right after another: %.1f ms, min %.1f, max %.1f; %.2fx)\n",
        again.median, again.min, again.max, again.median / encryptAnchor.median);
    print("decrypt from C++", decryptAnchor);
    print("decrypt from page script", figureOf(pageDecrypt), &decryptAnchor, "<= 1.3");
    const Figure tenAnchor = figureOf(tenSmall);
    print("10 x encrypt of 1 MB from C++", tenAnchor);
    print("10 x encrypt of 1 MB, results dropped", figureOf(tenDropped));
    print("encrypt of 10 MB from C++", figureOf(big), &tenAnchor, "<= 1.15");
    return 0;
}

#include "bench_cipher_page.moc"
