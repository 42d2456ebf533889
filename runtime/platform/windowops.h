#ifndef WINDOWOPS_H
#define WINDOWOPS_H

#include <QRect>
#include <Qt>
#include <QtGlobal>

class QWidget;

// Native operations on top-level windows, by window id (the X11 window id on this platform).
namespace WindowOps {

// Whether id still names a window. Safe from any thread.
bool isWindow(quintptr id);

// Window flags as the platform should receive them: flags whose native meaning differs from the
// intended one are adjusted here (X11 turns the bypass hint into an unfocusable override-redirect
// window without taskbar entry).
Qt::WindowFlags nativeFlags(Qt::WindowFlags flags);

// Gives the window its own taskbar entry.
void setAppWindow(QWidget *window);

// Starts a move of the window with the mouse, as a drag on a title bar does.
void startSystemMove(QWidget *window);

// With resizable on, presses within a few pixels of the window's edges resize it.
void setResizeFrame(QWidget *window, bool resizable);

// The always-on-top state; returns false when the window already was in the requested state.
bool setAlwaysOnTop(QWidget *window, bool onTop);
bool isAlwaysOnTop(QWidget *window);

// Brings the window to the foreground and gives it the input focus.
void activate(QWidget *window);

// Restores a minimised window.
void restore(QWidget *window);

// The window's outer rectangle (frame included) as the display server reports it; empty when
// unknown.
QRect frameGeometry(QWidget *window);

// Asks every window on the desktop to repaint.
void redrawDesktop();

} // namespace WindowOps

#endif // WINDOWOPS_H
