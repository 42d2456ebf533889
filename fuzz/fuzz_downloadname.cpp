// The download-name pipeline on any response: the first line of the input is the URL, the rest the
// Content-Disposition header. Whatever they hold, the file lands inside the download folder.
#include "fuzzinput.h"
#include "windows/qxdownloaditem.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput::ensureApplication();
    static QTemporaryDir folder;
    const QByteArray input = FuzzInput::bytes(data, size);
    const int newline = input.indexOf('\n');
    const QUrl url(QString::fromUtf8(newline < 0 ? input : input.left(newline)));
    const QByteArray header = newline < 0 ? QByteArray() : input.mid(newline + 1);
    const QString name = QxDownloadItem::suggestedFileName(header, url);
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        std::abort();
    // The saved file's path: directly inside the folder.
    const QString path = QxDownloadItem::uniqueFileName(folder.path(), name);
    if (QFileInfo(path).absolutePath() != QFileInfo(folder.path()).absoluteFilePath())
        std::abort();
    return 0;
}
