/*
 * Keeps a map from string keys to guarded dialog objects of web windows and creates new windows
 * through add(). add() applies the cookie, storage and modality settings recorded by the setters,
 * so those settings affect only windows added after them. It then builds a QxBaseWin, points it at
 * the URL that QxUrlRules::forAdd returns, lets an optional root-object factory install into it,
 * and wraps it in a QxDialogBase registered under the key. remove() and closeAll() stop and close
 * dialogs, and windowDestroyed() drops an entry once its window dies.
 */
#include "windows/qxdialogs.h"

#include "base/qaxhelper.h"
#include "base/qxoption.h"
#include "base/qxurlrules.h"
#include "platform/safefile.h"
#include "windows/qxbasewin.h"
#include "windows/qxdialogbase.h"

#include <QFileDialog>
#include <QWebSettings>

QxDialogs::QxDialogs(QObject *parent)
    : QObject(parent)
    , m_option(QxOption::global())
{
}

void QxDialogs::windowDestroyed(const QString &key, QWidget *window)
{
    const auto it = m_dialogMap.find(key);
    // The entry is erased only when its guard is already null or its dialog still shows this very
    // view, so a late notice from an old window leaves a newer window under a reused key in place.
    if (it != m_dialogMap.end() && (!it.value() || it.value()->webView() == window))
        m_dialogMap.erase(it);
}

void QxDialogs::append(const QString &key, QxDialogBase *pDialog)
{
    // insert() replaces an existing entry with this key, which drops the old dialog from the
    // registry without closing it.
    m_dialogMap.insert(key, pDialog);
}

QObject *QxDialogs::get(const QString &varKey)
{
    return m_dialogMap.value(varKey).data();
}

QVariant QxDialogs::count()
{
    return m_dialogMap.size();
}

void QxDialogs::setModalStyle(bool isModal)
{
    m_modalStyle = isModal;
}

void QxDialogs::setIndieCookit(bool isIndieCookit)
{
    m_indieCookie = isIndieCookit;
}

void QxDialogs::setCookiePath(const QString &cookiePath)
{
    m_cookiePath = cookiePath;
}

void QxDialogs::setIndieStorage(bool isIndieStorage)
{
    m_indieStorage = isIndieStorage;
}

void QxDialogs::setStoragePath(const QString &storagePath)
{
    m_storagePath = storagePath;
}

QObject *QxDialogs::add(const QString &key, const QString &url)
{
    // A key already in use yields nullptr and creates nothing, even if its dialog has since gone
    // null.
    if (m_dialogMap.contains(key))
        return nullptr;
    auto *window = new QxBaseWin(m_indieCookie, m_cookiePath, nullptr);
    QWebSettings *settings = window->settings();
    const QList<QWebSettings::WebAttribute> storage = {QWebSettings::OfflineStorageDatabaseEnabled,
        QWebSettings::OfflineWebApplicationCacheEnabled, QWebSettings::LocalStorageEnabled};
    for (QWebSettings::WebAttribute attribute : storage)
        settings->setAttribute(attribute, true);
    if (m_indieStorage) {
        // Independent storage without a path switches the three storage attributes off again for
        // this window, yet still calls enablePersistentStorage with the empty path.
        if (m_storagePath.isEmpty()) {
            for (QWebSettings::WebAttribute attribute : storage)
                settings->setAttribute(attribute, false);
        }
        QWebSettings::enablePersistentStorage(m_storagePath);
    } else {
        const QString storage = m_option->getConfig(QxOption::StoragePath);
        SafeFile::makePrivateTree(storage);
        QWebSettings::enablePersistentStorage(storage);
    }
    if (m_modalStyle)
        window->setWindowModality(Qt::ApplicationModal);
    window->setKey(key);
    const QString target = QxUrlRules::forAdd(url);
    if (!target.isEmpty())
        window->setUrl(QUrl(target, QUrl::TolerantMode));

    window->setRegistry(this);
    if (m_rootFactory)
        m_rootFactory(window, m_cookiePath, m_option->getConfig(QxOption::RootObjectName));
    auto *dialog
        = new QxDialogBase(window, window, m_cookiePath, m_option->getConfig(QxOption::WindowObjectName));
    dialog->setWindowKey(key);
    window->bindDialog(dialog);
    append(key, dialog);
    return dialog;
}

QVariant QxDialogs::remove(const QString &key)
{
    // The guard is read before the contains() check, so a key whose dialog is already gone still
    // returns true and has its entry removed.
    const QPointer<QxDialogBase> dialog = m_dialogMap.value(key);
    if (!m_dialogMap.contains(key))
        return false;
    if (dialog) {
        dialog->stop();
        dialog->slCallbackClose();
        dialog->close();
        // Checked again because close() may have destroyed the dialog, which nulls the guard.
        if (dialog)
            dialog->deleteLater();
    }
    m_dialogMap.remove(key);
    return true;
}

void QxDialogs::closeAll()
{
    // The main window's entry and entries whose dialog is gone are skipped; the others leave the
    // map only through windowDestroyed, not here.
    const QString mainKey = m_option->getConfig(QxOption::MainWindowKey);
    // Closing destroys windows, which then leave the map: walk a copy.
    const auto entries = m_dialogMap;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        QxDialogBase *dialog = it.value();
        if (it.key() == mainKey || !dialog)
            continue;
        dialog->stop();
        dialog->slCallbackClose();
        dialog->close();
    }
}

void QxDialogs::setNoSystemBackground(bool isNoSystem)
{
    QAxHelper::instance()->setNoSystemBackground(isNoSystem);
}

bool QxDialogs::isNoSystemBackground()
{
    return QAxHelper::instance()->isNoSystemBackground();
}

QString QxDialogs::getExistingDirectory(const QString &dir, const QString &caption)
{
    return QFileDialog::getExistingDirectory(
        nullptr, caption, dir, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

QString QxDialogs::getOpenFileName(const QString &dir, const QString &caption, const QString &selectedFilter)
{
    return QFileDialog::getOpenFileName(nullptr, caption, dir, selectedFilter);
}

QString QxDialogs::getSaveFileName(const QString &dir, const QString &caption, const QString &selectedFilter)
{
    return QFileDialog::getSaveFileName(nullptr, caption, dir, selectedFilter);
}
