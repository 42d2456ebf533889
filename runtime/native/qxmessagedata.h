#ifndef QXMESSAGEDATA_H
#define QXMESSAGEDATA_H

#include <QPoint>
#include <QtGlobal>

// The lParam words of window messages, packed as their receivers expect them.
class QxMessageData final
{
public:
    // Set-1 scan code of a virtual-key code (the code without the extended prefix); 0 when none.
    static quint32 scanCode(int virtualKey);
    // Key messages: repeat count 1 in bits 0-15, the scan code in bits 16-23, all flags 0.
    static quint32 keyData(int virtualKey);
    // Mouse messages: x in the low 16 bits, y in the high 16 bits.
    static quint32 point(int x, int y);
    static QPoint unpackPoint(quint32 lParam);
};

#endif // QXMESSAGEDATA_H
