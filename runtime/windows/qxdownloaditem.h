#ifndef QXDOWNLOADITEM_H
#define QXDOWNLOADITEM_H

#include "base/cvxglobal.h"
#include "platform/qxpartfile.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QxDialogBase;

// One download: writes the reply into a part file beside its target in the download folder and
// renames it over the target only when the whole transfer succeeded. The target's name comes
// from Content-Disposition or the URL, made unique in the folder; with requestFileName a save
// dialog asks. Progress and the outcome go to the window's dialog object.
class CVX_EXPORT QxDownloadItem : public QObject
{
    Q_OBJECT
public:
    // Saves into the dialog object's download folder.
    QxDownloadItem(QNetworkReply *reply, QxDialogBase *dialog, QObject *parent);
    QxDownloadItem(QNetworkReply *reply, QxDialogBase *dialog, QObject *parent, const QString &folder,
        bool requestFileName);
    ~QxDownloadItem() override;

    QUrl url() const { return m_url; }
    bool isFinished() const { return m_finished; }
    bool succeeded() const { return m_ok; }
    // The saved file (empty until saved) and the reason of a failure.
    QString fileName() const { return m_savedFile; }
    QString errorString() const { return m_error; }

    // A single safe file name for a response: Content-Disposition's filename* or filename, else
    // the URL's last path segment, else "download"; never a path.
    static QString suggestedFileName(const QByteArray &contentDisposition, const QUrl &url);
    // name itself when free in folder, else "name (1).ext", "name (2).ext", ...
    static QString uniqueFileName(const QString &folder, const QString &name);

signals:
    void finished(QxDownloadItem *item);

private slots:
    void downloadReadyRead();
    void downloadProgress(qint64 received, qint64 total);
    void downloadFinished();

private:
    void startDownloading(const QUrl &url);
    bool openTarget();
    void fail(const QString &error);

    QPointer<QNetworkReply> m_reply;
    QPointer<QxDialogBase> m_dialogBase;
    QString m_folder;
    bool m_requestFileName = false;
    QUrl m_url;
    QxPartFile m_part;
    bool m_targetDecided = false;
    QString m_reserved;
    qint64 m_written = 0;
    QElapsedTimer m_sinceProgress;
    bool m_finished = false;
    bool m_ok = false;
    QString m_savedFile;
    QString m_error;
};

#endif // QXDOWNLOADITEM_H
