#ifndef QXMACHINE_H
#define QXMACHINE_H

#include "base/qxoperate.h"

#include <QPointer>
#include <QString>

class QxEntrypt;

// Script object "machine": host name, a hardware address, IPv4 addresses and digests identifying
// the processor and the system volume, by query code.
class QxMachine final : public QxOperate
{
    Q_OBJECT
public:
    explicit QxMachine(QObject *parent);

    QString hostName() const;
    QString macAddress() const;
    QString cpuSerialDigest() const;
    QString cpuSignatureDigest() const;
    QString volumeSerialDigest() const;
    QString ipAddresses() const;

public slots:
    // 40 addresses, 56 volume, 88 processor serial, 89 processor signature, 104 hardware address,
    // 136 host name; "" for any other code.
    QString queryDrive(int type);

private:
    QString md5Upper(const QString &text) const;

    // Digests are the cipher object's, so every digest of the system is made one way.
    QPointer<QxEntrypt> m_entrypt;
};

#endif // QXMACHINE_H
