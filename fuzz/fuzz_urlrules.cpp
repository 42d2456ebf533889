// The URL normalisations on any text. A second window only ever gets an http(s) or a file URL.
#include "base/qxurlrules.h"
#include "fuzzinput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput::ensureApplication();
    const QString text = QString::fromUtf8(FuzzInput::bytes(data, size));
    QxUrlRules::forStart(text);
    QxUrlRules::forSetUrl(text);
    QxUrlRules::forNav(text);
    const QString added = QxUrlRules::forAdd(text);
    if (!added.startsWith(QLatin1String("http://")) && !added.startsWith(QLatin1String("https://"))
        && !added.startsWith(QLatin1String("file://")))
        std::abort();
    if (QxUrlRules::isFileUrlText(text) && QxUrlRules::withoutFileScheme(text).size() > text.size())
        std::abort();
    return 0;
}
