/*
 * Turns addresses written by scripts and on the command line into URL text. Most rules end in
 * fileUrlIfAbsolute, which makes an absolute local path a file URL and leaves other text as it is.
 * forSetUrl only maps empty text to "about:blank" and otherwise follows forNav.
 */
#include "base/qxurlrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QString fileScheme = QStringLiteral("file:///");

// "file:///" in front of an absolute path, as the file URL of that local path.
QString fileUrlIfAbsolute(const QString &text)
{
    if (!QFileInfo(text).isAbsolute())
        return text;
    return QUrl::fromLocalFile(text).toString();
}

} // namespace

namespace QxUrlRules {

QString forStart(const QString &url)
{
    // A local absolute path carries no drive colon here, so it is recognised before the web rule.
    if (QFileInfo(url).isAbsolute())
        return fileUrlIfAbsolute(url);
    return url.contains(QLatin1Char(':')) ? url : QStringLiteral("http://") + url;
}

QString argumentPage(const QStringList &arguments)
{
    // A letter, then letters, digits, '+', '.' or '-', then ':'. The expression is static, so it
    // is compiled only once.
    static const QRegularExpression scheme(
        QStringLiteral("^[a-z][a-z0-9+.-]*:"), QRegularExpression::CaseInsensitiveOption);
    // Index 0 is the program. Only the first argument that is not a switch is looked at: both
    // branches below return.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        if (scheme.match(argument).hasMatch())
            return argument;
        // A relative "app/index.html" is resolved against the working folder; FullyEncoded turns a
        // space into %20.
        return QUrl::fromLocalFile(QDir::current().absoluteFilePath(argument)).toString(QUrl::FullyEncoded);
    }
    return QString();
}

QString forSetUrl(const QString &url)
{
    if (url.isEmpty())
        return QStringLiteral("about:blank");
    return forNav(url);
}

QString forNav(const QString &url)
{
    const QString text
        = url.contains(QStringLiteral(":/")) ? url : QCoreApplication::applicationDirPath() + url;
    return fileUrlIfAbsolute(text);
}

QString forAdd(const QString &url)
{
    const bool complete = QUrl(url, QUrl::TolerantMode).isValid() && url.indexOf(QLatin1Char(':')) != 1
        && (url.startsWith(QStringLiteral("http://")) || url.startsWith(QStringLiteral("https://"))
            || url.startsWith(fileScheme));
    const QString text = complete ? url : QCoreApplication::applicationDirPath() + url;
    return fileUrlIfAbsolute(text);
}

bool isFileUrlText(const QString &text)
{
    return text.startsWith(fileScheme);
}

QString withoutFileScheme(const QString &text)
{
    return QString(text).remove(fileScheme);
}

} // namespace QxUrlRules
