/*
 * Builds a real browser window with its native root and dialog objects, then drives pages in it
 * for tests. The constructor creates the window first, then the two objects that take it as an
 * argument, then binds the dialog to it. load and loadHtml mark the origin as trusted, start
 * loading, and block on loadFinished. js evaluates script in the main frame, and waitFor polls js
 * until a condition holds. Each object is held through a QPointer, so code here can test whether
 * the window or dialog still exists.
 */
#include "pagefixture.h"

#include "base/qxtrustedorigins.h"

#include "base/qxoption.h"
#include "core/qxcoreapplication.h"
#include "windows/qxbasewin.h"
#include "windows/qxdialogbase.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebFrame>
#include <QWebView>

namespace {
QString freshCookieFile()
{
    // The static folder lasts for the whole test process, and the counter gives each fixture its
    // own file: cookies-1.dat, cookies-2.dat, and so on.
    static QTemporaryDir directory;
    static int counter = 0;
    return directory.filePath(QStringLiteral("cookies-%1.dat").arg(++counter));
}
} // namespace

PageFixture::PageFixture(const QString &cookieFile)
    : m_cookieFile(cookieFile.isEmpty() ? freshCookieFile() : cookieFile)
{
    m_window = new QxBaseWin(true, m_cookieFile, nullptr);
    m_window->resize(800, 600);
    m_root = new QxCoreApplication(m_window, m_window, m_cookieFile, QStringLiteral("Corvanix"));
    m_dialog = new QxDialogBase(m_window, m_window, m_cookieFile, QStringLiteral("CorvanixMe"));
    m_window->bindDialog(m_dialog);
}

PageFixture::~PageFixture()
{
    // The QPointer is null if the dialog has already been destroyed, so the close callback runs
    // only on a live dialog.
    if (m_dialog)
        m_dialog->slCallbackClose();
    // Deleting a null pointer does nothing, so a window that is already gone is handled.
    delete m_window.data();
}

QWebView *PageFixture::view() const
{
    return m_window;
}

bool PageFixture::load(const QUrl &url, int timeoutMs)
{
    // The pages a test loads are the application's own: they get the native objects.
    QxTrustedOrigins::trust(url.toString());
    // The spy is attached before load starts so that an early loadFinished is not missed.
    QSignalSpy finished(m_window.data(), &QWebView::loadFinished);
    m_window->load(url);
    if (!finished.wait(timeoutMs))
        return false;
    // Answers the success flag carried by the latest loadFinished.
    return finished.constLast().at(0).toBool();
}

bool PageFixture::loadHtml(const QString &html, const QUrl &baseUrl, int timeoutMs)
{
    QxTrustedOrigins::trust(baseUrl.toString());
    QSignalSpy finished(m_window.data(), &QWebView::loadFinished);
    m_window->setHtml(html, baseUrl);
    // If setHtml already emitted loadFinished, the spy holds it and no wait is needed.
    if (finished.isEmpty() && !finished.wait(timeoutMs))
        return false;
    return finished.constLast().at(0).toBool();
}

QVariant PageFixture::js(const QString &script) const
{
    return m_window->page()->mainFrame()->evaluateJavaScript(script);
}

bool PageFixture::waitFor(const QString &condition, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // The window can go away during qWait, so it is checked before each evaluation.
        if (m_window && js(condition).toBool())
            return true;
        QTest::qWait(20);
    }
    return m_window && js(condition).toBool();
}
