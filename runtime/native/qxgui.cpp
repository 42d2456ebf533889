/*
 * Answers the gui service's accessibility query with false for every window.
 */
#include "native/qxgui.h"

QxGui::QxGui(QObject *parent)
    : QObject(parent)
{
}

bool QxGui::accessibleObject(int hWnd)
{
    Q_UNUSED(hWnd)
    return false;
}
