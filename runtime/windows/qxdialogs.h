#ifndef QXDIALOGS_H
#define QXDIALOGS_H

#include "base/cvxglobal.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

class QWidget;
class QxDialogBase;
class QxOption;
class QxWebWindow;

// The registry of all web windows of the process ("Corvanix.dialogs"): creates secondary windows,
// finds, counts, removes and closes them, and holds the settings for windows added later.
class QxDialogs final : public QObject
{
    Q_OBJECT
public:
    explicit QxDialogs(QObject *parent = nullptr);

    // A destroyed window leaves the registry (only if the key still names that window).
    void windowDestroyed(const QString &key, QWidget *window);

    // Installs the root object into a window made by add(); the start-up wiring provides it.
    using RootObjectFactory
        = std::function<void(QxWebWindow *window, const QString &cookiePath, const QString &name)>;
    void setRootObjectFactory(RootObjectFactory factory) { m_rootFactory = std::move(factory); }

public slots:
    void append(const QString &key, QxDialogBase *pDialog);
    QObject *get(const QString &varKey);
    QVariant count();
    void setModalStyle(bool isModal);
    void setIndieCookit(bool isIndieCookit);
    void setCookiePath(const QString &cookiePath);
    void setIndieStorage(bool isIndieStorage);
    void setStoragePath(const QString &storagePath);
    QObject *add(const QString &key, const QString &url);
    QVariant remove(const QString &key);
    void closeAll();

    void setNoSystemBackground(bool isNoSystem);
    bool isNoSystemBackground();
    QString getExistingDirectory(const QString &dir, const QString &caption);
    QString getOpenFileName(const QString &dir, const QString &caption, const QString &selectedFilter);
    QString getSaveFileName(const QString &dir, const QString &caption, const QString &selectedFilter);

private:
    QMap<QString, QPointer<QxDialogBase>> m_dialogMap;
    bool m_modalStyle = false;
    bool m_indieCookie = false;
    bool m_indieStorage = false;
    QString m_cookiePath;
    QString m_storagePath;
    QxOption *m_option;
    RootObjectFactory m_rootFactory;
};

#endif // QXDIALOGS_H
