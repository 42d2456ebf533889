/*
 * Converts between A1 text and 1-based row and column numbers. When parsing fails, row and column
 * stay at -1, which isValid rejects.
 */
#include "spreadsheet/xlsx/cellreference.h"

#include <QRegularExpression>

namespace CvxXlsx {

CellReference::CellReference(int row, int column)
    : m_row(row)
    , m_column(column)
{
}

CellReference::CellReference(const QString &cell)
{
    // Accepts an optional "$" before each part, one to three letters, and a row of up to seven
    // digits with no leading zero; surrounding spaces are trimmed first.
    static const QRegularExpression pattern(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([1-9][0-9]{0,6})$"));
    const QRegularExpressionMatch match = pattern.match(cell.trimmed());
    if (!match.hasMatch())
        return;
    const int column = columnNumber(match.captured(1));
    const int row = match.captured(2).toInt();
    // columnNumber returns 0 past MaxColumns (for example "XFE1"), and the pattern allows rows up
    // to 9999999, so both limits are checked here.
    if (column < 1 || row > MaxRows)
        return;
    m_row = row;
    m_column = column;
}

bool CellReference::isValid() const
{
    return m_row >= 1 && m_row <= MaxRows && m_column >= 1 && m_column <= MaxColumns;
}

QString CellReference::toString(bool rowAbsolute, bool columnAbsolute) const
{
    if (!isValid())
        return QString();
    QString text;
    if (columnAbsolute)
        text += QLatin1Char('$');
    text += columnName(m_column);
    if (rowAbsolute)
        text += QLatin1Char('$');
    text += QString::number(m_row);
    return text;
}

QString CellReference::columnName(int column)
{
    if (column < 1 || column > MaxColumns)
        return QString();
    QString name;
    while (column > 0) {
        // Letters are counted in base 26 with no zero digit. For 28: rest is 27 % 26 = 1, giving
        // "B", and column becomes 1; then rest is 0, giving "A", so the result is "AB".
        const int rest = (column - 1) % 26;
        name.prepend(QLatin1Char(char('A' + rest)));
        column = (column - 1) / 26;
    }
    return name;
}

int CellReference::columnNumber(const QString &name)
{
    if (name.isEmpty() || name.size() > 3)
        return 0;
    int column = 0;
    for (const QChar c : name) {
        const char letter = c.toUpper().toLatin1();
        if (letter < 'A' || letter > 'Z')
            return 0;
        // For example, "ab" is upper-cased, then 0*26+1 gives 1 and 1*26+2 gives 28.
        column = column * 26 + (letter - 'A' + 1);
    }
    return column <= MaxColumns ? column : 0;
}

} // namespace CvxXlsx
