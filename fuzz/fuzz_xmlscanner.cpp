// The workbook parts' XML scanner beside Qt's reader: what Qt's reader reads, the scanner must
// read alike, whole and cut into small reads.
#include "fuzzinput.h"
#include "spreadsheet/xlsx/xmlscanner.h"
#include "xmltokens.h"

#include <QBuffer>
#include <QRegularExpression>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput::ensureApplication();
    QByteArray document(reinterpret_cast<const char *>(data), int(size));
    if (!CvxXlsx::XmlScanner::canRead(document.left(4096)))
        return 0;
    QXmlStreamReader qt(document);
    const QStringList expected = cvxtest::tokensOf(qt);
    QBuffer whole(&document);
    whole.open(QIODevice::ReadOnly);
    CvxXlsx::XmlScanner scanner(&whole);
    const QStringList read = cvxtest::tokensOf(scanner);
    cvxtest::TrickleDevice trickle(document, 1 + int(size % 5));
    CvxXlsx::XmlScanner cut(&trickle);
    // The scanner may refuse more than Qt's reader, whose rules for names are loose (it takes "$"
    // or "~" in attribute names, control characters in any name); it may not read differently.
    const bool stricterOnNames = read == QStringList {"error"}
        && QRegularExpression(QStringLiteral("Invalid (element name|attribute name|XML character)|white "
                                             "space before an attribute|'=' after"))
               .match(scanner.errorString())
               .hasMatch();
    const bool comparable = expected != QStringList {"error"} && !stricterOnNames;
    if (read != cvxtest::tokensOf(cut) || (comparable && read != expected))
        std::abort();
    return 0;
}
