#ifndef QXDIALOGS_H
#define QXDIALOGS_H

#include "core/cvxglobal.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariant>

class QWidget;
class QxDialogBase;
class QxOption;

// The registry of all web windows of the process ("Corvanix.dialogs"): creates secondary windows,
// finds, counts, removes and closes them, and holds the settings for windows added later.
class CVX_EXPORT QxDialogs final : public QObject
{
    Q_OBJECT
public:
    explicit QxDialogs(QObject *parent = nullptr);

    // A destroyed window leaves the registry (only if the key still names that window).
    void windowDestroyed(const QString &key, QWidget *window);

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
};

#endif // QXDIALOGS_H
