/*
 * Holds the cookie helpers shared by all jars: a substring domain test, splitting and joining of
 * name=value strings, and reading and writing the cookie file. The file holds two integers
 * followed by a string-list variant of raw cookie forms. Reading checks the stream status and the
 * variant type, then parses each string back into cookies. Writing serialises every cookie with
 * its full attributes.
 */
#include "windows/qxcookierules.h"

#include "platform/safefile.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

namespace QxCookieRules {

bool matchesDomain(const QNetworkCookie &cookie, const QString &domain)
{
    // This is a plain substring test, so the domain "b.c" also matches a cookie whose domain is
    // "ab.c".
    return !domain.isEmpty() && cookie.domain().contains(domain);
}

QList<QPair<QString, QString>> parseCookieString(const QString &cookieString)
{
    QList<QPair<QString, QString>> pairs;
    for (const QString &part : cookieString.split(QLatin1Char(';'))) {
        QStringList pieces = part.split(QLatin1Char('='));
        // A part with no "=" yields a single piece and is skipped; the empty parts left by ";;"
        // are skipped the same way. A part "a=" gives name "a" with an empty value.
        if (pieces.size() < 2)
            continue;
        const QString name = pieces.takeFirst();
        pairs.append(qMakePair(name, pieces.join(QLatin1Char('='))));
    }
    return pairs;
}

QString joinNameValues(const QList<QNetworkCookie> &cookies)
{
    QStringList entries;
    for (const QNetworkCookie &cookie : cookies)
        entries.append(
            QString::fromLatin1(cookie.name()) + QLatin1Char('=') + QString::fromLatin1(cookie.value()));
    return entries.join(QLatin1Char(';'));
}

QList<QNetworkCookie> readCookieFile(const QString &path, bool *ok)
{
    QList<QNetworkCookie> cookies;
    QFile file(path);
    // An empty path or a file that will not open gives an empty list with ok false.
    if (path.isEmpty() || !SafeFile::openForReading(&file)) {
        if (ok)
            *ok = false;
        return cookies;
    }
    // ok only says the file opened. A file with a damaged or foreign header still sets ok true and
    // returns an empty list.
    if (ok)
        *ok = true;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_5_4);
    // The two leading integers are read to advance the stream. Only the stream status and the
    // variant type decide whether the strings are used.
    qint32 markerA = 0, markerB = 0;
    quint32 type = 0;
    quint8 isNull = 0;
    quint32 count = 0;
    in >> markerA >> markerB >> type >> isNull >> count;
    // The list is read string by string: a damaged count must not make us reserve memory for it.
    if (in.status() != QDataStream::Ok || type != QVariant::StringList)
        return cookies;
    // The loop also stops at the end of the data, so a count larger than the strings actually
    // stored ends early with what was there.
    for (quint32 i = 0; i < count && !in.atEnd(); ++i) {
        QString raw;
        in >> raw;
        if (in.status() != QDataStream::Ok)
            break;
        // One raw string may parse into several cookies or none; the list grows by whatever
        // parses.
        cookies += QNetworkCookie::parseCookies(raw.toLocal8Bit());
    }
    return cookies;
}

bool writeCookieFile(const QString &path, const QList<QNetworkCookie> &cookies)
{
    if (path.isEmpty())
        return false;
    QStringList raws;
    raws.reserve(cookies.size());
    for (const QNetworkCookie &cookie : cookies)
        raws.append(QString::fromUtf8(cookie.toRawForm(QNetworkCookie::Full)));
    // Session cookies are secrets: the file is its owner's alone, in a folder only the owner enters.
    SafeFile::makePrivateFolder(QFileInfo(path).absolutePath());
    return SafeFile::write(
        path,
        [&raws](QIODevice &file) {
            QDataStream out(&file);
            out.setVersion(QDataStream::Qt_5_4);
            // QVariant(raws) writes the type id, null flag and count that readCookieFile reads
            // back, in that order.
            out << fileMarkerA << fileMarkerB << QVariant(raws);
            return out.status() == QDataStream::Ok;
        },
        SafeFile::Access::OwnerOnly);
}

} // namespace QxCookieRules
