/*
 * Overrides QWebPage's navigation check and its alert, confirm and file chooser callbacks. Each
 * callback records the page's message first. It then answers from preset hook values, or emits a
 * signal carrying the shared QxCallBackEvent, so that a handler can answer. When the callback's
 * system flag is still set, a built-in box or chooser answers instead. Frame navigations go
 * through QxTrustedOrigins unless an ApplicationLoad scope is active.
 */
#include "windows/qxhookedpage.h"

#include "base/qxtrustedorigins.h"
#include "windows/qxcallbackevent.h"

#include <QMessageBox>
#include <QNetworkRequest>
#include <QPushButton>
#include <QWebFrame>

namespace {

// The built-in boxes' texts: "prompt", "OK", "Cancel", each two characters with a blank between.
const QString boxTitle = QStringLiteral("\u63d0 \u793a");
const QString confirmText = QStringLiteral("\u786e \u5b9a");
const QString cancelText = QStringLiteral("\u53d6 \u6d88");

// The box is a fixed 300 by 300 dialog with the built-in title.
void prepareBox(QMessageBox &box, QMessageBox::Icon icon, const QString &text)
{
    box.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setWindowTitle(boxTitle);
    box.setIcon(icon);
    box.setText(text);
    box.setFixedSize(300, 300);
}

} // namespace

QxHookedPage::QxHookedPage(QObject *parent)
    : QWebPage(parent)
    , m_callback(new QxCallBackEvent(this))
{
}

QxHookedPage::ApplicationLoad::ApplicationLoad(QWebPage *page)
    : m_page(qobject_cast<QxHookedPage *>(page))
{
    // The previous flag is kept so nested scopes unwind correctly: the inner destructor restores
    // true and the outer one restores false.
    if (m_page) {
        m_previous = m_page->m_applicationLoad;
        m_page->m_applicationLoad = true;
    }
}

QxHookedPage::ApplicationLoad::~ApplicationLoad()
{
    // If the page died inside the scope, the guard is null and nothing is restored.
    if (m_page)
        m_page->m_applicationLoad = m_previous;
}

bool QxHookedPage::acceptNavigationRequest(
    QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    // Without a frame the request is for a new window, which these pages never open.
    if (frame && !m_applicationLoad) {
        const QUrl current = mainFrame()->url();
        // The current URL is always the main frame's, even for a subframe; the third argument says
        // whether the main frame itself navigates. A refusal is reported and skips the base class.
        if (!QxTrustedOrigins::mayNavigate(current, request.url(), frame == mainFrame())) {
            QxTrustedOrigins::reportRefusedNavigation(current, request.url());
            return false;
        }
    }
    return QWebPage::acceptNavigationRequest(frame, request, type);
}

QString QxHookedPage::chooseFile(QWebFrame *parentFrame, const QString &suggestedFile)
{
    if (m_hookChooseFile)
        return m_chooseFilePath;
    emit onChooseFile(parentFrame, m_callback, suggestedFile);
    // With the flag still set, the built-in chooser runs and gets the handler's message as the
    // suggested file.
    if (m_callback->isSystem())
        return QWebPage::chooseFile(parentFrame, m_callback->msg());
    // With the built-in chooser switched off, the handler's message names the file; none when empty.
    return m_callback->msg();
}

void QxHookedPage::javaScriptAlert(QWebFrame *originatingFrame, const QString &msg)
{
    m_alertMsg = msg;
    if (m_hookAlert)
        return;
    emit onAlert(originatingFrame, m_callback, msg);
    if (!m_callback->isSystem())
        return;
    QMessageBox box;
    // The box shows the callback's message, which a handler may have changed from the page's text.
    prepareBox(box, QMessageBox::Information, m_callback->msg());
    box.addButton(QMessageBox::Ok)->setText(confirmText);
    box.exec();
}

bool QxHookedPage::javaScriptConfirm(QWebFrame *originatingFrame, const QString &msg)
{
    m_confirmMsg = msg;
    // A hooked confirmation returns the preset answer; m_confirmReturnMsg is not consulted.
    if (m_hookConfirm)
        return m_confirmReturn;
    emit onConfirm(originatingFrame, m_callback, msg);
    if (!m_callback->isSystem())
        return m_callback->retValue();
    QMessageBox box;
    prepareBox(box, QMessageBox::Question, m_callback->msg());
    box.addButton(QMessageBox::Yes)->setText(confirmText);
    box.addButton(QMessageBox::Cancel)->setText(cancelText);
    // Only Yes confirms; cancelling or closing the box gives false.
    return box.exec() == QMessageBox::Yes;
}
