#ifndef QXBMBINARYIO_H
#define QXBMBINARYIO_H

#include "base/cvxglobal.h"

#include <QObject>
#include <QString>
#include <fstream>

// Binary text helper of the file service: writes UTF-8 text without terminator and reads text up to
// the first zero byte. Used only on the file service's worker thread.
class QxBMBinaryIO final : public QObject
{
    Q_OBJECT
public:
    enum Mode { Closed = 0, Reading = 1, Writing = 2 };

    explicit QxBMBinaryIO(QObject *parent = nullptr);
    ~QxBMBinaryIO() override;

    // Opens name for Reading or Writing (truncating); false when it could not be opened.
    bool open(const QString &name, int mode);
    void write(const QString &text);
    // The bytes write puts in a file: the UTF-8 text up to its first NUL.
    static QByteArray encode(const QString &text);
    QString read();
    void close();
    int mode() const { return m_mode; }

private:
    std::ofstream m_out;
    std::ifstream m_in;
    int m_mode = Closed;
};

#endif // QXBMBINARYIO_H
