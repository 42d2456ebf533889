// The workbook reader on damaged .xlsx files.
#include "fuzzinput.h"
#include "spreadsheet/xlsx/document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput::ensureApplication();
    CvxXlsx::Document document(FuzzInput::file(data, size));
    return 0;
}
