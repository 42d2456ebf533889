#include "native/qxwinapi32.h"

#include "native/qxmessagedata.h"
#include "platform/desktopwindows.h"
#include "platform/process.h"

#include <QThread>

namespace {

enum Message : quint32 {
    Close = 0x0010,
    KeyDown = 0x0100,
    KeyUp = 0x0101,
    Char = 0x0102,
    MouseMove = 0x0200,
    LeftDown = 0x0201,
    LeftUp = 0x0202,
    RightDown = 0x0204,
    RightUp = 0x0205,
    MiddleDown = 0x0207,
    MiddleUp = 0x0208,
};

DesktopWindows::WindowId id(int hWnd)
{
    return static_cast<DesktopWindows::WindowId>(hWnd);
}

// Held-button bits of a mouse message's wParam (left 1, right 2, middle 0x10) as left 1, middle 2, right 4.
int heldButtons(quint32 wParam)
{
    return ((wParam & 0x01) ? 1 : 0) | ((wParam & 0x10) ? 2 : 0) | ((wParam & 0x02) ? 4 : 0);
}

// Delivers one message as the X11 events that carry its meaning; X has no synchronous send, so the
// call returns once the display server has handled the events, not once the receiver has.
void deliver(int hWnd, quint32 message, quint32 wParam, quint32 lParam)
{
    const DesktopWindows::MessageTag tag {message, wParam, lParam};
    const QPoint point = QxMessageData::unpackPoint(lParam);
    switch (message) {
    case KeyDown:
    case KeyUp:
        DesktopWindows::sendKey(id(hWnd), static_cast<int>(wParam), message == KeyDown, tag);
        break;
    case Char:
        DesktopWindows::sendCharacter(id(hWnd), wParam, tag);
        break;
    case MouseMove:
        DesktopWindows::sendPointer(id(hWnd), 0, false, point, heldButtons(wParam), tag);
        break;
    case LeftDown:
    case LeftUp:
        DesktopWindows::sendPointer(id(hWnd), 1, message == LeftDown, point, heldButtons(wParam), tag);
        break;
    case MiddleDown:
    case MiddleUp:
        DesktopWindows::sendPointer(id(hWnd), 2, message == MiddleDown, point, heldButtons(wParam), tag);
        break;
    case RightDown:
    case RightUp:
        DesktopWindows::sendPointer(id(hWnd), 3, message == RightDown, point, heldButtons(wParam), tag);
        break;
    case Close:
        DesktopWindows::requestClose(id(hWnd), tag);
        break;
    default:
        DesktopWindows::sendMessage(id(hWnd), tag);
        break;
    }
    DesktopWindows::sync();
}

void pause(int ms)
{
    // A negative pause would be endless on the original platform; here it is no pause. The pause
    // holds the GUI thread still, so it is bounded: a script's 2^31 ms would freeze every window.
    constexpr int longestPauseMs = 5000;
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(qMin(ms, longestPauseMs)));
}

} // namespace

QxWinApi32::QxWinApi32(QObject *parent)
    : QObject(parent)
{
}

void QxWinApi32::switchToThisWindow(int hWnd, bool fAltTab)
{
    Q_UNUSED(fAltTab)
    DesktopWindows::activate(id(hWnd));
}

int QxWinApi32::getTopWindow(int hWnd)
{
    return static_cast<int>(DesktopWindows::topChild(id(hWnd)));
}

int QxWinApi32::getForegroundWindow()
{
    return static_cast<int>(DesktopWindows::activeWindow());
}

int QxWinApi32::getWindowProcessId(int hwnd)
{
    return static_cast<int>(DesktopWindows::processId(id(hwnd)));
}

QString QxWinApi32::getWindowTitle(int hwnd)
{
    // The caller's buffer holds 259 UTF-16 units and a terminator; never end on half a pair.
    QString title = DesktopWindows::title(id(hwnd)).left(259);
    if (!title.isEmpty() && title.at(title.size() - 1).isHighSurrogate())
        title.chop(1);
    return title;
}

QString QxWinApi32::getWindowClass(int hwnd)
{
    return DesktopWindows::className(id(hwnd)).left(259);
}

int QxWinApi32::setForegroundWindow(int hWnd)
{
    return DesktopWindows::activate(id(hWnd)) ? 1 : 0;
}

int QxWinApi32::setFocus(int hWnd)
{
    return static_cast<int>(DesktopWindows::setFocus(id(hWnd)));
}

int QxWinApi32::setParent(int hWndChild, int hWndNewParent)
{
    return static_cast<int>(DesktopWindows::setParent(id(hWndChild), id(hWndNewParent)));
}

int QxWinApi32::isWindow(int hWnd)
{
    return DesktopWindows::isWindow(id(hWnd)) ? 1 : 0;
}

bool QxWinApi32::showWindow(int hWnd, int nCmdShow)
{
    using DesktopWindows::ShowCommand;
    ShowCommand command = ShowCommand::Show;
    switch (nCmdShow) {
    case 0:
        command = ShowCommand::Hide;
        break;
    case 2:
    case 6:
    case 7:
    case 11:
        command = ShowCommand::Minimise;
        break;
    case 3:
        command = ShowCommand::Maximise;
        break;
    case 1:
    case 9:
        command = ShowCommand::Restore;
        break;
    default:
        command = ShowCommand::Show;
        break;
    }
    return DesktopWindows::show(id(hWnd), command);
}

void QxWinApi32::flashWindow(int hWnd, bool bInvert)
{
    DesktopWindows::demandAttention(id(hWnd), bInvert);
}

void QxWinApi32::sendMessage(int hWnd, int Msg, int wParam, int lParam)
{
    deliver(hWnd, static_cast<quint32>(Msg), static_cast<quint32>(wParam), static_cast<quint32>(lParam));
}

void QxWinApi32::sendMessageTimeout(int hWnd, int Msg, int wParam, int lParam, int fuFlags, int uTimeout)
{
    // The server round trip is the only wait there is, far below any timeout a caller gives.
    Q_UNUSED(fuFlags)
    Q_UNUSED(uTimeout)
    sendMessage(hWnd, Msg, wParam, lParam);
}

long QxWinApi32::getWindowStyleEx(int hWnd)
{
    return static_cast<long>(static_cast<qint32>(DesktopWindows::extendedStyle(id(hWnd))));
}

int QxWinApi32::setWindowStyleEx(int hWnd, long dwNewLong)
{
    return static_cast<qint32>(DesktopWindows::setExtendedStyle(id(hWnd), static_cast<quint32>(dwNewLong)));
}

int QxWinApi32::setLayeredWindowAttributes(int hWnd, int r, int g, int b, int bAlpha)
{
    constexpr quint32 colourKeyAndAlpha = 3;
    const quint32 key = (r & 0xFF) + (g & 0xFF) * 256u + (b & 0xFF) * 65536u;
    return DesktopWindows::setLayered(id(hWnd), key, static_cast<quint8>(bAlpha), colourKeyAndAlpha) ? 1 : 0;
}

void QxWinApi32::sendMsgKeyDown(int Wnd, int vk_code)
{
    deliver(Wnd, KeyDown, static_cast<quint32>(vk_code), QxMessageData::keyData(vk_code));
}

void QxWinApi32::sendMsgKeyUp(int Wnd, int vk_code)
{
    deliver(Wnd, KeyUp, static_cast<quint32>(vk_code), QxMessageData::keyData(vk_code));
}

void QxWinApi32::sendMsgChar(int Wnd, int vk_code)
{
    deliver(Wnd, Char, static_cast<quint32>(vk_code), QxMessageData::keyData(vk_code));
}

void QxWinApi32::sendMsgKeyClick(int Wnd, int vk_code)
{
    sendMsgKeyDown(Wnd, vk_code);
    pause(50);
    sendMsgKeyUp(Wnd, vk_code);
}

void QxWinApi32::sendMsgLeftClick(int Wnd, int x, int y)
{
    sendMsgLeftClick(Wnd, x, y, 50);
}

void QxWinApi32::sendMsgLeftClick(int Wnd, int x, int y, int sleep)
{
    click(Wnd, x, y, sleep, 1);
}

void QxWinApi32::sendMsgRigthClick(int Wnd, int x, int y)
{
    sendMsgRigthClick(Wnd, x, y, 50);
}

void QxWinApi32::sendMsgRigthClick(int Wnd, int x, int y, int sleep)
{
    click(Wnd, x, y, sleep, 2);
}

void QxWinApi32::click(int hWnd, int x, int y, int sleep, int button)
{
    const quint32 point = QxMessageData::point(x, y);
    const bool left = button == 1;
    deliver(hWnd, left ? LeftDown : RightDown, static_cast<quint32>(button), point);
    pause(sleep);
    deliver(hWnd, MouseMove, static_cast<quint32>(button), point);
    pause(sleep);
    deliver(hWnd, left ? LeftUp : RightUp, 0, point);
}

void QxWinApi32::setWorkingSetSize(int dwMinimumWorkingSetSize, int dwMaximumWorkingSetSize)
{
    // Only the trimming form has a counterpart: hand freed heap memory back to the system.
    if (dwMinimumWorkingSetSize == -1 && dwMaximumWorkingSetSize == -1)
        Process::trimMemory();
}
