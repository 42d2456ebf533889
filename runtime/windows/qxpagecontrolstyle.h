#ifndef QXPAGECONTROLSTYLE_H
#define QXPAGECONTROLSTYLE_H

#include "base/cvxglobal.h"

#include <QProxyStyle>

// The style our web windows hand to QtWebKit's native theme. The window style sheet
// ("#QxMainWindow{background-color:...}") matches the window itself, and the style-sheet style
// applies that rule to everything drawn for the window, so unstyled buttons, selects, inputs and
// scroll bars of the page came out in the window's (transparent) background colour: black boxes.
// Below the style-sheet style, this proxy draws those controls with the application's palette, as
// a plain web view does; the window's own background keeps the style sheet's colour.
class QxPageControlStyle final : public QProxyStyle
{
    Q_OBJECT
public:
    // One instance for all windows, owned by the application.
    static QxPageControlStyle *instance();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
        const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
        const QWidget *widget) const override;

private:
    QxPageControlStyle();
};

#endif // QXPAGECONTROLSTYLE_H
