#ifndef DESKTOPWINDOWS_H
#define DESKTOPWINDOWS_H

#include <QPoint>
#include <QString>
#include <QtGlobal>

// Operations on any top-level window of the desktop, also of other programs, by window id (the X11
// window id on this platform). Ids that name no window give 0, false or an empty text; no call
// aborts the program on a stale id.
namespace DesktopWindows {

using WindowId = quint32;

bool isWindow(WindowId window);
// The window that has the foreground (the window manager's active window), 0 when none.
WindowId activeWindow();
// Asks for window to become the active window, raised.
bool activate(WindowId window);
// The topmost child of window in stacking order; for 0 the topmost managed top-level window.
WindowId topChild(WindowId window);
// Gives window the input focus; returns the window that had it before (0 on failure).
WindowId setFocus(WindowId window);
// Reparents child into parent (0: the root window); returns the previous parent, 0 on failure.
WindowId setParent(WindowId child, WindowId parent);

qint64 processId(WindowId window);
QString title(WindowId window);
QString className(WindowId window);

enum class ShowCommand { Hide, Show, Minimise, Maximise, Restore };
// Returns whether the window was viewable before the call.
bool show(WindowId window, ShowCommand command);
void demandAttention(WindowId window, bool on);

// Extended style bits with a native meaning; the rest are kept with the window.
namespace Style {
constexpr quint32 Transparent = 0x20;
constexpr quint32 TopMost = 0x8;
constexpr quint32 ToolWindow = 0x80;
constexpr quint32 AppWindow = 0x40000;
constexpr quint32 Layered = 0x80000;
constexpr quint32 NoActivate = 0x08000000;
} // namespace Style
quint32 extendedStyle(WindowId window);
// Returns the previous value, 0 when window names no window.
quint32 setExtendedStyle(WindowId window, quint32 style);
// Opacity from alpha (0..255); the colour key (0x00BBGGRR) is kept with the window.
bool setLayered(WindowId window, quint32 colourKey, quint8 alpha, quint32 flags);

// Synthetic input to the window (coordinates relative to it). Every event is preceded by a client
// message of our own type carrying the original message triple, so a receiver can read it.
struct MessageTag
{
    quint32 message;
    quint32 wParam;
    quint32 lParam;
};
// key: a virtual-key code; false when the key has no key code on this keyboard.
bool sendKey(WindowId window, int virtualKey, bool pressed, const MessageTag &tag);
// A character typed: press and release of its key; false when no key produces it.
bool sendCharacter(WindowId window, uint character, const MessageTag &tag);
// button 1 left, 2 middle, 3 right; 0 for a motion. buttonsHeld: mask of held buttons (1 left,
// 2 middle, 4 right).
bool sendPointer(
    WindowId window, int button, bool pressed, QPoint point, int buttonsHeld, const MessageTag &tag);
// The window manager's polite close request.
bool requestClose(WindowId window, const MessageTag &tag);
// Any other message: the client message alone.
bool sendMessage(WindowId window, const MessageTag &tag);
// Waits until the display server has handled every request sent so far.
void sync();

} // namespace DesktopWindows

#endif // DESKTOPWINDOWS_H
