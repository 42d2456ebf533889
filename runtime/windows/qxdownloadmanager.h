#ifndef QXDOWNLOADMANAGER_H
#define QXDOWNLOADMANAGER_H

#include "base/cvxglobal.h"

#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QxDialogBase;
class QNetworkReply;
class QxDownloadItem;

// Downloads on behalf of windows, through a network access manager of its own (the default cookie
// file's cookies, a tiny disk cache). One GET and one item per call; each item saves into the
// download folder of its window (see QxDialogBase::setDownloadPath) and reports to that window.
class CVX_EXPORT QxDownloadManager : public QObject
{
    Q_OBJECT
public:
    explicit QxDownloadManager(QObject *parent);
    ~QxDownloadManager() override;

    static QNetworkAccessManager *getNetworkAccessManager();
    // The process's manager, made on the first call with parentOnCreation as parent.
    static QxDownloadManager *shared(QObject *parentOnCreation);

    QList<QxDownloadItem *> items() const { return m_items; }

public slots:
    void download(const QNetworkRequest &request, QxDialogBase *pdiaglogbase, bool requestFileName = false);
    void download(const QUrl &url, QxDialogBase *pdiaglogbase, bool requestFileName = false);
    // Saves what a page's own reply brings, as it arrives: nothing is requested a second time, so
    // one-time links and answers to a form's POST are saved too. The item reads the reply's data
    // from the start, what arrived before this call included.
    void adopt(QNetworkReply *reply, QxDialogBase *pdiaglogbase);

private:
    static QNetworkAccessManager *m_pNetworkAccessManager;
    QList<QxDownloadItem *> m_items;
};

#endif // QXDOWNLOADMANAGER_H
