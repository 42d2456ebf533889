// The cookie-file loader on damaged files.
#include "fuzzinput.h"
#include "windows/qxcookierules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QxCookieRules::readCookieFile(FuzzInput::file(data, size));
    return 0;
}
