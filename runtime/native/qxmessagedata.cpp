#include "native/qxmessagedata.h"

quint32 QxMessageData::scanCode(int virtualKey)
{
    // Letters in keyboard order of a US layout: Q W E R T Y U I O P / A S D F G H J K L / Z X C V B N M.
    static const quint8 letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26,
        0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    static const quint8 keypad[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return letters[virtualKey - 'A'];
    if (virtualKey >= '1' && virtualKey <= '9')
        return static_cast<quint32>(0x02 + virtualKey - '1');
    if (virtualKey >= 0x60 && virtualKey <= 0x69)
        return keypad[virtualKey - 0x60];
    if (virtualKey >= 0x70 && virtualKey <= 0x79) // F1..F10
        return static_cast<quint32>(0x3B + virtualKey - 0x70);
    switch (virtualKey) {
    case '0':
        return 0x0B;
    case 0x08:
        return 0x0E; // back space
    case 0x09:
        return 0x0F; // tab
    case 0x0D:
        return 0x1C; // return
    case 0x10:
        return 0x2A; // shift
    case 0x11:
        return 0x1D; // control
    case 0x12:
        return 0x38; // alt
    case 0x14:
        return 0x3A; // caps lock
    case 0x1B:
        return 0x01; // escape
    case 0x20:
        return 0x39; // space
    // Navigation keys share the keypad's codes (their extended prefix is not part of the code).
    case 0x21:
        return 0x49;
    case 0x22:
        return 0x51;
    case 0x23:
        return 0x4F;
    case 0x24:
        return 0x47;
    case 0x25:
        return 0x4B;
    case 0x26:
        return 0x48;
    case 0x27:
        return 0x4D;
    case 0x28:
        return 0x50;
    case 0x2D:
        return 0x52;
    case 0x2E:
        return 0x53;
    case 0x6A:
        return 0x37; // keypad *
    case 0x6B:
        return 0x4E; // keypad +
    case 0x6D:
        return 0x4A; // keypad -
    case 0x6E:
        return 0x53; // keypad .
    case 0x7A:
        return 0x57; // F11
    case 0x7B:
        return 0x58; // F12
    case 0x90:
        return 0x45; // num lock
    case 0x91:
        return 0x46; // scroll lock
    case 0xBA:
        return 0x27; // ;
    case 0xBB:
        return 0x0D; // =
    case 0xBC:
        return 0x33; // ,
    case 0xBD:
        return 0x0C; // -
    case 0xBE:
        return 0x34; // .
    case 0xBF:
        return 0x35; // /
    case 0xC0:
        return 0x29; // `
    case 0xDB:
        return 0x1A; // [
    case 0xDC:
        return 0x2B; // backslash
    case 0xDD:
        return 0x1B; // ]
    case 0xDE:
        return 0x28; // '
    default:
        return 0;
    }
}

quint32 QxMessageData::keyData(int virtualKey)
{
    return (scanCode(virtualKey) << 16) + 1;
}

quint32 QxMessageData::point(int x, int y)
{
    return (static_cast<quint32>(x) & 0xFFFF) | (static_cast<quint32>(y) << 16);
}

QPoint QxMessageData::unpackPoint(quint32 lParam)
{
    return QPoint(static_cast<qint16>(lParam & 0xFFFF), static_cast<qint16>(lParam >> 16));
}
