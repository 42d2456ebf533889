#ifndef CVXTEST_XMLTOKENS_H
#define CVXTEST_XMLTOKENS_H

// Two XML readers compared by what a part reader sees of a document (the workbook test and the
// scanner's fuzz target).
#include <QIODevice>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

namespace cvxtest {

// A device that hands out its data a few bytes at a time, so that every token of a document
// is cut by the end of a read somewhere.
class TrickleDevice final : public QIODevice
{
public:
    TrickleDevice(const QByteArray &data, int step)
        : m_data(data)
        , m_step(step)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_position >= m_data.size())
            return -1;
        const int size = int(std::min<qint64>({maxSize, m_step, m_data.size() - m_position}));
        std::memcpy(data, m_data.constData() + m_position, size_t(size));
        m_position += size;
        return size;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    int m_step;
    int m_position = 0;
};

// What a part reader sees of a document: elements with their attributes, the text inside the
// root element run together, and whether the document was well formed.
template<typename Xml>
QStringList tokensOf(Xml &xml)
{
    QStringList tokens;
    QString text;
    int depth = 0;
    const auto flush = [&] {
        if (!text.isEmpty())
            tokens << "text " + text;
        text.clear();
    };
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            flush();
            ++depth;
            QString element = "start " + xml.name().toString();
            for (const auto &attribute : xml.attributes()) {
                element += QStringLiteral(" %1{%2}=%3")
                               .arg(attribute.qualifiedName(), attribute.namespaceUri(), attribute.value());
            }
            tokens << element;
            break;
        }
        case QXmlStreamReader::EndElement:
            flush();
            --depth;
            tokens << "end " + xml.name().toString();
            break;
        case QXmlStreamReader::Characters:
            if (depth > 0)
                text += xml.text();
            break;
        default:
            break;
        }
    }
    flush();
    // Where a broken document stops may differ; that it is refused may not.
    return xml.hasError() ? QStringList {"error"} : tokens;
}

} // namespace cvxtest

#endif // CVXTEST_XMLTOKENS_H
