#ifndef QXWINAPI32_H
#define QXWINAPI32_H

#include <QObject>

// Script object "api32": finds, arranges and styles top-level windows of any program on the
// desktop and sends them key and mouse messages. Handles are native window ids.
class QxWinApi32 final : public QObject
{
    Q_OBJECT
public:
    explicit QxWinApi32(QObject *parent = nullptr);

public slots:
    void switchToThisWindow(int hWnd, bool fAltTab);
    int getTopWindow(int hWnd);
    int getForegroundWindow();
    int getWindowProcessId(int hwnd);
    QString getWindowTitle(int hwnd);
    QString getWindowClass(int hwnd);
    int setForegroundWindow(int hWnd);
    int setFocus(int hWnd);
    int setParent(int hWndChild, int hWndNewParent);
    int isWindow(int hWnd);
    bool showWindow(int hWnd, int nCmdShow);
    void flashWindow(int hWnd, bool bInvert);
    void sendMessage(int hWnd, int Msg, int wParam, int lParam);
    void sendMessageTimeout(int hWnd, int Msg, int wParam, int lParam, int fuFlags, int uTimeout);
    long getWindowStyleEx(int hWnd);
    int setWindowStyleEx(int hWnd, long dwNewLong);
    int setLayeredWindowAttributes(int hWnd, int r, int g, int b, int bAlpha);
    void sendMsgKeyDown(int Wnd, int vk_code);
    void sendMsgKeyUp(int Wnd, int vk_code);
    void sendMsgChar(int Wnd, int vk_code);
    void sendMsgKeyClick(int Wnd, int vk_code);
    void sendMsgLeftClick(int Wnd, int x, int y);
    void sendMsgLeftClick(int Wnd, int x, int y, int sleep);
    void sendMsgRigthClick(int Wnd, int x, int y);
    void sendMsgRigthClick(int Wnd, int x, int y, int sleep);
    void setWorkingSetSize(int dwMinimumWorkingSetSize, int dwMaximumWorkingSetSize);

private:
    void click(int hWnd, int x, int y, int sleep, int button);
};

#endif // QXWINAPI32_H
