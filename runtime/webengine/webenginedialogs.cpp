/*
 * Keeps one application's Qt WebEngine windows: a main window and keyed secondary windows, each
 * with a bridge that is registered with the scheme handler on the default profile. It also mirrors
 * the profile's cookie store into m_cookies from the store's add and remove signals and has every
 * existing cookie reported once at start, so dialogs can read cookies without waiting. A window
 * leaves the map when remove or closeAll takes it, or when its close event calls forget.
 */
#include "webengine/webenginedialogs.h"

#include "webengine/webenginebridge.h"
#include "webengine/webenginedialog.h"
#include "webengine/webengineschemehandler.h"
#include "webengine/webenginewindow.h"

#include <QFileInfo>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

namespace {
// add refuses this key, and get maps both it and the empty key to the main window.
const QString mainKey = QStringLiteral("_QxMainWindow");
}

WebEngineDialogs::WebEngineDialogs(const WebEngineSetup &setup, QObject *parent)
    : QObject(parent)
    , m_setup(setup)
{
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    m_handler = WebEngineSchemeHandler::install(profile);
    QWebEngineCookieStore *store = profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie &cookie) {
        for (QNetworkCookie &known : m_cookies) {
            // An update to a cookie with the same name, domain and path replaces the earlier
            // entry, so each cookie appears once.
            if (known.hasSameIdentifier(cookie)) {
                known = cookie;
                return;
            }
        }
        m_cookies << cookie;
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie &cookie) {
        for (int i = 0; i < m_cookies.size(); ++i) {
            // Decrementing i after removal keeps the index on the entry that slid into the removed
            // slot.
            if (m_cookies.at(i).hasSameIdentifier(cookie))
                m_cookies.removeAt(i--);
        }
    });
    // The store reports each existing cookie through cookieAdded, filling the mirror.
    store->loadAllCookies();
}

WebEngineWindow *WebEngineDialogs::open(const QString &key, const QUrl &url)
{
    auto *window = new WebEngineWindow(m_setup, this, key, url);
    // The handler maps the bridge's secret to it; without this, every request from the window's
    // page is refused.
    m_handler->add(window->bridge());
    return window;
}

WebEngineWindow *WebEngineDialogs::openMain(const QUrl &url)
{
    // The main window has an empty key and stays out of m_windows, so count adds it separately.
    m_main = open(QString(), url);
    return m_main;
}

void WebEngineDialogs::forget(WebEngineWindow *window)
{
    m_windows.remove(window->key());
}

QObject *WebEngineDialogs::add(const QString &key, const QString &url)
{
    // A key whose window has been deleted reads as null here and may be reused.
    if (key.isEmpty() || key == mainKey || m_windows.value(key))
        return nullptr;
    // Relative paths are files of the program's folder, as on the default engine.
    QUrl target(url, QUrl::TolerantMode);
    if (!url.isEmpty() && target.scheme().isEmpty() && m_main)
        target = m_main->url().resolved(QUrl(url));
    WebEngineWindow *window = open(key, target);
    m_windows.insert(key, window);
    return window->dialog();
}

QObject *WebEngineDialogs::get(const QString &varKey)
{
    if (varKey == mainKey || varKey.isEmpty())
        return m_main ? m_main->dialog() : nullptr;
    WebEngineWindow *window = m_windows.value(varKey);
    return window ? window->dialog() : nullptr;
}

QVariant WebEngineDialogs::count()
{
    int windows = m_main ? 1 : 0;
    // Entries whose window has been deleted count as zero.
    for (const auto &window : qAsConst(m_windows))
        windows += window ? 1 : 0;
    return windows;
}

QVariant WebEngineDialogs::remove(const QString &key)
{
    WebEngineWindow *window = m_windows.take(key);
    // An unknown key or a deleted window answers false.
    if (!window)
        return false;
    window->closeNow();
    return true;
}

void WebEngineDialogs::closeAll()
{
    // Copied and cleared first, so forget, called from each window's closeEvent, never changes the
    // map being iterated.
    const auto windows = m_windows;
    m_windows.clear();
    for (const auto &window : windows) {
        if (window)
            window->closeNow();
    }
}
