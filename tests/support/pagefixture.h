#ifndef PAGEFIXTURE_H
#define PAGEFIXTURE_H

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include "core/qxcoreapplication.h"
#include "windows/qxbasewin.h"
#include "windows/qxdialogbase.h"

// A real secondary window with its "Corvanix" root object and "CorvanixMe" dialog object, as the
// registry builds it. Loads pages, runs page JavaScript, waits for page conditions with a timeout.
class PageFixture
{
public:
    // cookieFile: the window's own cookie file; empty gives it a fresh file in a temporary folder.
    explicit PageFixture(const QString &cookieFile = QString());
    ~PageFixture();

    QWebView *view() const;
    QxCoreApplication *root() const { return m_root; }
    QxDialogBase *dialog() const { return m_dialog; }
    QString cookieFile() const { return m_cookieFile; }

    // Load and wait for loadFinished (true when the load succeeded in time).
    bool load(const QUrl &url, int timeoutMs = 15000);
    bool loadHtml(const QString &html, const QUrl &baseUrl = QUrl(QStringLiteral("http://127.0.0.1/")),
        int timeoutMs = 15000);

    // Evaluates script in the main frame and returns its value.
    QVariant js(const QString &script) const;
    // Processes events until the script expression is true (false on timeout).
    bool waitFor(const QString &condition, int timeoutMs = 15000) const;

private:
    QString m_cookieFile;
    QPointer<QxBaseWin> m_window;
    QPointer<QxCoreApplication> m_root;
    QPointer<QxDialogBase> m_dialog;
};

#endif // PAGEFIXTURE_H
