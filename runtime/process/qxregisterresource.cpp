#include "process/qxregisterresource.h"

#include "base/qaxhelper.h"
#include "base/qxentrypt.h"
#include "base/qxoption.h"
#include "base/qxresponsivewait.h"
#include "cvxkeys.h"
#include "process/qxdataseg.h"
#include "process/qxresourcecheck.h"
#include "services/qxfilesync.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QResource>

namespace {
constexpr int preparePackageJob = 1;
} // namespace

QxRegisterResource::QxRegisterResource(QObject *parent)
    : QThread(parent)
    , m_entrypt(new QxEntrypt(this))
{
}

bool QxRegisterResource::preparePackage()
{
    startPreparing();
    return waitPrepared();
}

void QxRegisterResource::startPreparing()
{
    m_mode = preparePackageJob;
    m_result = QVariant();
    start(QThread::InheritPriority);
}

bool QxRegisterResource::waitPrepared()
{
    QxResponsiveWait::until(this, &QThread::finished, [this]() { return isFinished(); });
    return m_result.toBool();
}

void QxRegisterResource::run()
{
    if (m_mode == preparePackageJob)
        m_result = prepare();
}

QString QxRegisterResource::packageText(const QString &member) const
{
    // Outer layers: byte XOR, base64, byte XOR; then a JSON array of twice enciphered pieces.
    const QString document = m_entrypt->byteXor(
        m_entrypt->base64Decrypt(m_entrypt->byteXor(member, CVX_PACKAGE_BYTE_KEY_A)), CVX_PACKAGE_BYTE_KEY_B);
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document.toLocal8Bit(), &error);
    if (json.isNull() || error.error != QJsonParseError::NoError || !json.isArray())
        return QString();
    QxOption option;
    const QString keyB = option.getConfig(QxOption::PackageKeyA);
    const QString keyC = option.getConfig(QxOption::PackageKeyB);
    QString text;
    for (const QJsonValue &element : json.array()) {
        if (!element.isString())
            continue;
        const QString piece = QString::fromUtf8(element.toString().toLocal8Bit());
        text += m_entrypt->decryptOneRound(m_entrypt->decryptOneRound(piece, keyB, 0, 0), keyC, 0, 0);
        // Between pieces the worker serves its own events. (It does not pause: it runs beside the
        // GUI thread, and a pause per piece only delays every first start.)
        QAxHelper::instance()->doEvents(50);
    }
    return text;
}

bool QxRegisterResource::prepare()
{
    const QString path = m_packagePath.isEmpty() ? QxOption().getResourceDatFileName() : m_packagePath;
    if (!QFile::exists(path))
        return false;

    QxDataSeg cache;
    // The package text is base64: its UTF-8 bytes are its local 8-bit bytes. The shared cache is
    // writable by any process of the user, so what it holds is checked like the member's result.
    QByteArray resource = QByteArray::fromBase64(cache.packageCacheBytes());
    // Reading and unwrapping the member only feeds the deciphering: with a sound cache filled by a
    // running instance, neither is needed. A damaged cache is replaced.
    if (!QxResourceCheck::isValid(resource)) {
        // Read here, on this worker: the file service's own thread would only add a hand-off.
        const QVariant member = QxFileSync()._readString(path, QStringLiteral("UTF-8"));
        if (member.isNull())
            return false;
        const QString prepared = packageText(member.toString());
        resource = QByteArray::fromBase64(prepared.toLocal8Bit());
        if (!QxResourceCheck::isValid(resource))
            return false;
        // Kept whole or not at all: a later instance never registers a truncated package.
        cache.setPackageCache(prepared);
    }
    // The registered bytes must live as long as the process: the helper's store keeps them.
    QAxHelper *helper = QAxHelper::instance();
    const QString key = helper->getMapKey();
    helper->insertMap(key, resource);
    const QByteArray stored = helper->getMap(key);
    return QResource::registerResource(reinterpret_cast<const uchar *>(stored.constData()), QString());
}
