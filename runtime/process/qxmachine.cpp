/*
 * Gathers machine identity values for script queries: the host name, the last qualifying hardware
 * address, the IPv4 addresses of broadcast-capable adapters, and uppercase MD5 digests of
 * processor registers and the system volume serial. queryDrive picks one getter by numeric code.
 * Every digest goes through md5Upper, so all of them use the cipher object made in the
 * constructor.
 */
#include "process/qxmachine.h"

#include "base/qxentrypt.h"
#include "platform/machineid.h"

#include <QHostInfo>
#include <QNetworkInterface>

namespace {

QString hex8(quint32 value)
{
    // Always eight uppercase hex digits, zero-padded: 0x306A9 becomes "000306A9".
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

// Hardware addresses of the host-only adapters of a well-known virtual machine product.
bool isVirtualHostAdapter(const QString &hardwareAddress)
{
    return hardwareAddress == QLatin1String("00:50:56:C0:00:01")
        || hardwareAddress == QLatin1String("00:50:56:C0:00:08");
}

} // namespace

QxMachine::QxMachine(QObject *parent)
    : QxOperate(parent, nullptr, QString(), QString())
    , m_entrypt(new QxEntrypt(this))
{
}

QString QxMachine::md5Upper(const QString &text) const
{
    return m_entrypt->md5(text, 32).toUpper();
}

QString QxMachine::hostName() const
{
    return QHostInfo::localHostName();
}

QString QxMachine::macAddress() const
{
    // Matched as substrings ignoring case, so "Tunnel" alone already covers names containing
    // "Tunneling".
    static const char *const skipped[] = {"VMware", "Tunnel", "Tunneling", "Loopback", "Pseudo"};
    QString last;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const QString name = interface.humanReadableName();
        bool skip = false;
        for (const char *word : skipped)
            skip = skip || name.contains(QLatin1String(word), Qt::CaseInsensitive);
        // Loopback devices here carry a zero address instead of none, and are not named "Loopback".
        const QString address = interface.hardwareAddress();
        skip = skip || address.isEmpty() || interface.flags().testFlag(QNetworkInterface::IsLoopBack)
            || address == QLatin1String("00:00:00:00:00:00");
        // Each qualifying interface overwrites the previous one. The result is therefore the last
        // one in enumeration order, or an empty string when none qualifies.
        if (!skip)
            last = address.toUpper();
    }
    return last;
}

QString QxMachine::ipAddresses() const
{
    const QNetworkInterface::InterfaceFlags required = QNetworkInterface::IsUp | QNetworkInterface::IsRunning
        | QNetworkInterface::CanBroadcast | QNetworkInterface::CanMulticast;
    QStringList addresses;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        // All four flags are required, so an adapter that is down or cannot multicast is left out
        // even if it has an address.
        if ((flags & required) != required || flags.testFlag(QNetworkInterface::IsLoopBack)
            || isVirtualHostAdapter(interface.hardwareAddress()))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                addresses.append(entry.ip().toString());
        }
    }
    // IPv4 only, joined with commas in enumeration order. When none is found, the result is
    // 0.0.0.0.
    return addresses.isEmpty() ? QStringLiteral("0.0.0.0") : addresses.join(QLatin1Char(','));
}

QString QxMachine::volumeSerialDigest() const
{
    return md5Upper(MachineId::systemVolumeSerial());
}

QString QxMachine::cpuSerialDigest() const
{
    const MachineId::CpuIdRegisters one = MachineId::cpuId(1);
    const MachineId::CpuIdRegisters three = MachineId::cpuId(3);
    // Four registers of 8 digits each make a fixed 32-character input, so equal register values
    // always give the same digest.
    return md5Upper((hex8(one.edx) + hex8(one.eax) + hex8(three.edx) + hex8(three.ecx)).toUpper());
}

QString QxMachine::cpuSignatureDigest() const
{
    const MachineId::CpuIdRegisters one = MachineId::cpuId(1);
    const MachineId::CpuIdRegisters zero = MachineId::cpuId(0);
    QByteArray vendor;
    // The leaf 0 registers are read in ebx, edx, ecx order, lowest byte first, which gives up to
    // 12 characters of vendor text.
    for (quint32 word : {zero.ebx, zero.edx, zero.ecx}) {
        for (int shift = 0; shift < 32; shift += 8)
            vendor.append(char((word >> shift) & 0xff));
    }
    // The vendor is read as a C string.
    if (vendor.contains('\0'))
        vendor.truncate(vendor.indexOf('\0'));
    // Shifted values wrap in 32-bit unsigned arithmetic, and the sum is formatted without padding.
    // For example, eax 1 with the rest 0 gives 0x1000, which becomes "1000".
    const quint32 value = (one.eax << 12) + (one.ebx << 8) + (one.ecx << 4) + one.edx;
    return md5Upper(QString::number(value, 16).toUpper() + QString::fromLatin1(vendor));
}

QString QxMachine::queryDrive(int type)
{
    switch (type) {
    case 40:
        return ipAddresses();
    case 56:
        return volumeSerialDigest();
    case 88:
        return cpuSerialDigest();
    case 89:
        return cpuSignatureDigest();
    case 104:
        return macAddress();
    case 136:
        return hostName();
    default:
        return QString();
    }
}
