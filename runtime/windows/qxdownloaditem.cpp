/*
 * Saves one network reply to disk. The constructor connects the reply's readyRead,
 * downloadProgress and finished signals and queues a check for data already present. The first
 * data block, or the finish of an empty body, decides the target in openTarget, either through a
 * save dialog or as a unique name in the folder, and opens a part file for it. Blocks are appended
 * while bytes are counted; downloadFinished checks the reply error and Content-Length against that
 * count, commits only without an error, reports to the dialog object and emits finished. A
 * process-wide set of reserved paths keeps running items from choosing the same name.
 */
#include "windows/qxdownloaditem.h"

#include "platform/safefile.h"
#include "windows/qxdialogbase.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

namespace {

// Targets of downloads still running, so two of them never pick the same name.
QSet<QString> &reservedTargets()
{
    // A function-local static, so it is shared by every item; paths enter in openTarget and leave
    // on finish or destruction.
    static QSet<QString> targets;
    return targets;
}

// Progress is relayed at most this often; the network delivers many small blocks.
constexpr int progressIntervalMs = 40;

QString safeComponent(QString name)
{
    // Backslashes count as separators too, so a\b/c.txt reduces to c.txt; control characters are
    // then stripped, and "." or ".." gives an empty name.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    name.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
    name = name.trimmed();
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

} // namespace

// The folder is read from the dialog once, here; without a dialog it is empty, and no save dialog
// is ever requested.
QxDownloadItem::QxDownloadItem(QNetworkReply *reply, QxDialogBase *dialog, QObject *parent)
    : QxDownloadItem(reply, dialog, parent, dialog ? dialog->downloadPath() : QString(), false)
{
}

QxDownloadItem::QxDownloadItem(
    QNetworkReply *reply, QxDialogBase *dialog, QObject *parent, const QString &folder, bool requestFileName)
    : QObject(parent)
    , m_reply(reply)
    , m_dialogBase(dialog)
    , m_folder(folder)
    , m_requestFileName(requestFileName)
{
    // A null reply leaves an inert item: nothing is connected and it never finishes.
    if (!reply)
        return;
    m_url = reply->url();
    connect(reply, &QNetworkReply::readyRead, this, &QxDownloadItem::downloadReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &QxDownloadItem::downloadProgress);
    connect(reply, &QNetworkReply::finished, this, &QxDownloadItem::downloadFinished);
    startDownloading(m_url);
    // A reply taken over from a page may hold data already, or be complete.
    QMetaObject::invokeMethod(
        this,
        [this]() {
            // Runs after the constructor has returned; a finished reply goes straight to
            // downloadFinished, which itself reads what is still buffered.
            if (m_reply && m_reply->isFinished())
                downloadFinished();
            else if (m_reply && m_reply->bytesAvailable() > 0)
                downloadReadyRead();
        },
        Qt::QueuedConnection);
}

QxDownloadItem::~QxDownloadItem()
{
    // Releases a reservation left by an item destroyed mid-transfer; after a normal finish
    // m_reserved is already cleared.
    reservedTargets().remove(m_reserved);
    if (m_reply) {
        // Disconnecting first keeps abort() from calling back into this object while it is being
        // destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void QxDownloadItem::startDownloading(const QUrl &url)
{
    m_url = url;
    m_sinceProgress.start();
}

QString QxDownloadItem::suggestedFileName(const QByteArray &contentDisposition, const QUrl &url)
{
    QString name;
    const QString header = QString::fromLatin1(contentDisposition);
    // RFC 6266: filename* (charset'language'percent-encoded) wins over filename.
    const QRegularExpression extended(QStringLiteral("filename\\*\\s*=\\s*([^';]*)'[^']*'([^;\\s]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression plain(
        QStringLiteral("(?:^|;)\\s*filename\\s*=\\s*(\"((?:[^\"\\\\]|\\\\.)*)\"|[^;\\s]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // filename* is tried first: for filename*=UTF-8''report%20v2.txt, group 1 is "UTF-8" and the
    // decoded bytes give "report v2.txt"; any other charset is read as Latin-1.
    QRegularExpressionMatch match = extended.match(header);
    if (match.hasMatch()) {
        const QByteArray bytes = QByteArray::fromPercentEncoding(match.captured(2).toLatin1());
        name = match.captured(1).compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0
            ? QString::fromUtf8(bytes)
            : QString::fromLatin1(bytes);
    } else if ((match = plain.match(header)).hasMatch()) {
        // A quoted value has its backslash escapes undone, so "a\"b" becomes a"b; an unquoted
        // token runs up to a semicolon or whitespace.
        if (!match.captured(2).isNull() || match.captured(1).startsWith(QLatin1Char('"'))) {
            name = match.captured(2);
            name.replace(QRegularExpression(QStringLiteral("\\\\(.)")), QStringLiteral("\\1"));
        } else {
            name = match.captured(1);
        }
        // Servers commonly send UTF-8 bytes here.
        name = QString::fromUtf8(name.toLatin1());
    }
    // Whatever the header gave is cut to its last path component; if nothing is left, the URL's
    // file name is tried, and "download" is the last resort.
    name = safeComponent(name);
    if (name.isEmpty())
        name = safeComponent(url.fileName());
    return name.isEmpty() ? QStringLiteral("download") : name;
}

QString QxDownloadItem::uniqueFileName(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    const QFileInfo info(name);
    // A name with an empty complete base, such as .bashrc, keeps the whole name as base and gets
    // no suffix; report.pdf splits into "report" and ".pdf".
    QString base = info.completeBaseName().isEmpty() ? name : info.completeBaseName();
    QString suffix = info.completeBaseName().isEmpty() || info.suffix().isEmpty()
        ? QString()
        : QLatin1Char('.') + info.completeSuffix();
    // Names longer than a file name may be are cut at the end of their base, keeping a suffix of
    // sensible length (it says what the file is); the number of a further copy fits too.
    if (QFile::encodeName(suffix).size() > 64) {
        // When the full suffix encodes to more than 64 bytes, only the last suffix is kept, cut to
        // 64 bytes by fitName, and everything before it becomes the base.
        base = name.left(name.size() - info.suffix().size() - 1);
        suffix = SafeFile::fitName(QLatin1Char('.') + info.suffix(), 64);
    }
    const int suffixBytes = QFile::encodeName(suffix).size();
    // n = 0 tries the name itself if it encodes to at most 255 bytes; then come "report (1).pdf",
    // "report (2).pdf" and so on. Each base is cut so that base, number and suffix fit 255 bytes.
    // The loop ends only once a free path is found.
    for (int n = 0;; ++n) {
        const QString number = n == 0 ? QString() : QStringLiteral(" (%1)").arg(n);
        const QString candidate = n == 0 && QFile::encodeName(name).size() <= 255
            ? name
            : SafeFile::fitName(base, 255 - suffixBytes - QFile::encodeName(number).size()) + number + suffix;
        // Joined by hand: QDir::filePath takes a name starting with ':' for a resource path and
        // hands it back alone, which would save the file outside the folder.
        const QString path = dir.absolutePath() + QLatin1Char('/') + candidate;
        // A dangling link is taken too: the download would land where the link points.
        if (!SafeFile::isLinkOrEntry(path) && !reservedTargets().contains(path))
            return path;
    }
}

bool QxDownloadItem::openTarget()
{
    // Set before any failure path, so the decision is not retried on the next block; a failure
    // also sets the error, which stops further reads.
    m_targetDecided = true;
    const QString suggested
        = suggestedFileName(m_reply->rawHeader(QByteArrayLiteral("Content-Disposition")), m_reply->url());
    QString target;
    if (m_requestFileName) {
        // The save dialog opens at the suggested name in the folder, or in the home folder when
        // none is set; an empty answer means the user cancelled.
        QWidget *parent = m_dialogBase ? qobject_cast<QWidget *>(m_dialogBase->getObject()) : nullptr;
        const QString folder = m_folder.isEmpty() ? QDir::homePath() : m_folder;
        target = QFileDialog::getSaveFileName(
            parent, QString(), QDir(folder).absolutePath() + QLatin1Char('/') + suggested);
        if (target.isEmpty()) {
            fail(tr("The download was cancelled"));
            return false;
        }
    } else {
        if (m_folder.isEmpty()) {
            fail(tr("No download folder is set"));
            return false;
        }
        const QFileInfo folder(m_folder);
        if (!folder.isDir()) {
            fail(tr("The download folder %1 does not exist").arg(m_folder));
            return false;
        }
        target = uniqueFileName(m_folder, suggested);
    }
    // The path is reserved before the part file opens and stays reserved even if opening fails,
    // until downloadFinished or the destructor releases it.
    m_reserved = target;
    reservedTargets().insert(target);
    if (!m_part.open(target)) {
        fail(m_part.errorString());
        return false;
    }
    return true;
}

void QxDownloadItem::fail(const QString &error)
{
    // Only the first error is kept. Aborting a running reply leads on to its finished signal and
    // so to downloadFinished.
    if (m_error.isEmpty())
        m_error = error;
    m_part.discard();
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

void QxDownloadItem::downloadReadyRead()
{
    if (!m_reply || !m_error.isEmpty())
        return;
    if (!m_targetDecided && !openTarget())
        return;
    const QByteArray data = m_reply->readAll();
    // A short write fails the whole download.
    if (m_part.write(data.constData(), data.size()) != data.size()) {
        fail(m_part.errorString());
        return;
    }
    m_written += data.size();
}

void QxDownloadItem::downloadProgress(qint64 received, qint64 total)
{
    // Reports within 40 ms of the last relayed one are dropped; the closing full report is sent by
    // downloadFinished.
    if (!m_error.isEmpty() || m_sinceProgress.elapsed() < progressIntervalMs)
        return;
    m_sinceProgress.restart();
    if (m_dialogBase)
        m_dialogBase->reportDownloadProgress(m_url.toString(), received, total);
}

void QxDownloadItem::downloadFinished()
{
    // Guards against a second run, for instance from both the queued constructor check and the
    // finished signal.
    if (m_finished || !m_reply)
        return;
    // Drains data still buffered in the reply before the outcome is judged.
    downloadReadyRead();
    if (m_error.isEmpty() && m_reply->error() != QNetworkReply::NoError)
        m_error = m_reply->errorString();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // A declared length that differs from what was written, e.g. 1000 declared and 600 written,
    // counts as a cut-off transfer.
    if (m_error.isEmpty() && length.isValid() && length.toLongLong() != m_written)
        m_error = tr("The connection closed after %1 of %2 bytes").arg(m_written).arg(length.toLongLong());
    // A body without data never reached downloadReadyRead, so the target is chosen here.
    if (m_error.isEmpty() && !m_targetDecided)
        openTarget(); // an empty body still makes an (empty) file
    if (m_error.isEmpty()) {
        if (m_part.commit())
            m_savedFile = m_part.target();
        else
            m_error = m_part.errorString();
    }
    m_part.discard();
    reservedTargets().remove(m_reserved);
    m_reserved.clear();
    m_finished = true;
    m_ok = m_error.isEmpty();
    if (m_dialogBase) {
        // On success, a final report with received equal to total comes before the finish report.
        if (m_ok)
            m_dialogBase->reportDownloadProgress(m_url.toString(), m_written, m_written);
        m_dialogBase->reportDownloadFinished(m_url.toString(), m_savedFile, m_ok, m_error);
    }
    // The guard is cleared after scheduling deletion, so the destructor will not abort this reply.
    m_reply->deleteLater();
    m_reply.clear();
    emit finished(this);
}
