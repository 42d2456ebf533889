// The script cookie string ("a=1;b=x=y") on any text: each pair comes from one part of the text.
#include "fuzzinput.h"
#include "windows/qxcookierules.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(FuzzInput::bytes(data, size));
    const auto pairs = QxCookieRules::parseCookieString(text);
    const QStringList parts = text.split(QLatin1Char(';'));
    if (pairs.size() > parts.size())
        std::abort();
    for (const auto &pair : pairs) {
        if (!parts.contains(pair.first + QLatin1Char('=') + pair.second))
            std::abort();
    }
    return 0;
}
