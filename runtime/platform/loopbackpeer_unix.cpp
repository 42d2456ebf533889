#include "platform/loopbackpeer.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cstring>
#include <unistd.h>

// The kernel's TCP socket tables (/proc/net/tcp, tcp6) list every socket of the machine with its
// addresses and its owner's user id.

namespace {

// "0100007F:1F90" into address and port; the address words are in the kernel's byte order.
bool parseEndpoint(const QByteArray &text, QHostAddress *address, quint16 *port)
{
    const int colon = text.indexOf(':');
    if (colon < 0)
        return false;
    const QByteArray hexAddress = text.left(colon);
    bool ok = false;
    *port = quint16(text.mid(colon + 1).toUInt(&ok, 16));
    if (!ok || hexAddress.size() % 8 != 0 || hexAddress.isEmpty() || hexAddress.size() > 32)
        return false;
    quint8 bytes[16];
    for (int word = 0; word < hexAddress.size() / 8; ++word) {
        const quint32 value = hexAddress.mid(word * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return false;
        std::memcpy(bytes + word * 4, &value, 4);
    }
    if (hexAddress.size() == 8) {
        *address = QHostAddress(
            quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]));
    } else if (hexAddress.size() == 32) {
        *address = QHostAddress(bytes);
    } else {
        return false;
    }
    return true;
}

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

} // namespace

namespace LoopbackPeer {

bool isOwnUser(
    const QHostAddress &peerAddress, quint16 peerPort, const QHostAddress &localAddress, quint16 localPort)
{
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // header
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // sl local rem st tx:rx tr:when retrnsmt uid ...
            if (fields.size() < 8)
                continue;
            QHostAddress socketAddress, remoteAddress;
            quint16 socketPort = 0, remotePort = 0;
            if (!parseEndpoint(fields.at(1), &socketAddress, &socketPort)
                || !parseEndpoint(fields.at(2), &remoteAddress, &remotePort))
                continue;
            if (socketPort != peerPort || remotePort != localPort || !sameAddress(socketAddress, peerAddress)
                || !sameAddress(remoteAddress, localAddress))
                continue;
            bool ok = false;
            const uint uid = fields.at(7).toUInt(&ok);
            return ok && uid == uint(geteuid());
        }
    }
    return false;
}

} // namespace LoopbackPeer
