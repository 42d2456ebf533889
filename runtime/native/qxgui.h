#ifndef QXGUI_H
#define QXGUI_H

#include <QObject>

// Script object "gui": accessibility questions about windows.
class QxGui final : public QObject
{
    Q_OBJECT
public:
    explicit QxGui(QObject *parent = nullptr);

public slots:
    // No accessibility object is offered for any window yet.
    bool accessibleObject(int hWnd);
};

#endif // QXGUI_H
