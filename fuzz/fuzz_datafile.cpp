// The data-file reader (file.readData) on damaged files.
#include "fuzzinput.h"
#include "services/qxfilesync.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QxFileSync reader;
    reader._readData(FuzzInput::file(data, size));
    return 0;
}
