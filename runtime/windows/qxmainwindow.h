#ifndef QXMAINWINDOW_H
#define QXMAINWINDOW_H

#include "windows/qxwebwindow.h"

// The one main window; its destruction closes every other window.
class QxMainWindow final : public QxWebWindow
{
    Q_OBJECT
public:
    explicit QxMainWindow(QWidget *parent = nullptr);
    ~QxMainWindow() override;

    void showMax();
};

#endif // QXMAINWINDOW_H
