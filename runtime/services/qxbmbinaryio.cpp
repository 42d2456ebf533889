/*
 * Keeps one output and one input stream with a mode that says which is open: open picks and
 * reopens one, write and read act only in the matching mode, and close or the end of the input
 * sets Closed again.
 */
#include "services/qxbmbinaryio.h"

#include <QFileInfo>
#include <string>

QxBMBinaryIO::QxBMBinaryIO(QObject *parent)
    : QObject(parent)
{
}

QxBMBinaryIO::~QxBMBinaryIO()
{
    close();
}

bool QxBMBinaryIO::open(const QString &name, int mode)
{
    const std::string path = name.toUtf8().toStdString();
    if (mode == Writing) {
        if (m_out.is_open())
            m_out.close();
        m_out.clear();
        m_out.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
        m_mode = m_out.is_open() ? Writing : Closed;
    } else if (mode == Reading) {
        if (m_in.is_open())
            m_in.close();
        m_in.clear();
        // A directory opens as a stream here but reads nothing: refuse it like a missing file.
        if (!QFileInfo(name).isDir())
            m_in.open(path, std::ios::in | std::ios::binary);
        // When a directory skipped the open above, is_open is false, so the mode stays Closed and
        // open returns false.
        m_mode = m_in.is_open() ? Reading : Closed;
    } else {
        m_mode = Closed;
    }
    return m_mode != Closed;
}

void QxBMBinaryIO::write(const QString &text)
{
    if (m_mode != Writing)
        return;
    const QByteArray bytes = encode(text);
    m_out.write(bytes.constData(), bytes.size());
}

QByteArray QxBMBinaryIO::encode(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // The read side stops at the first zero byte, so text after an embedded NUL could never come
    // back; "ab\0cd" writes only the two bytes "ab".
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes;
}

QString QxBMBinaryIO::read()
{
    if (m_mode != Reading)
        return QString();
    std::string bytes;
    std::getline(m_in, bytes, '\0');
    // getline hits the end only when no zero byte followed, so the whole remaining text is
    // returned and the file closes; after a zero the stream stays open for the next piece.
    if (m_in.eof()) {
        m_in.close();
        m_mode = Closed;
    }
    return QString::fromLocal8Bit(bytes.data(), int(bytes.size()));
}

void QxBMBinaryIO::close()
{
    if (m_mode == Writing)
        m_out.close();
    else if (m_mode == Reading)
        m_in.close();
    m_mode = Closed;
}
