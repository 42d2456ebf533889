#include "windows/qxpagecontrolstyle.h"

#include <QApplication>
#include <QStyleOption>
#include <functional>

namespace {

using Draw = std::function<void(const QStyleOption *)>;

// Only an option of exactly that type is copied: qstyleoption_cast also accepts any option as a
// QStyleOption and any complex one as a QStyleOptionComplex, and a copy of just that base part
// would hand the style an option whose type promises members the copy lacks.
template<class Option>
bool withAppPalette(const QStyleOption *option, const Draw &draw)
{
    if (!option || option->type != Option::Type || option->version < Option::Version)
        return false;
    Option copy(*static_cast<const Option *>(option));
    copy.palette = QApplication::palette();
    draw(&copy);
    return true;
}

// The option copied whole (its own type), with the application's palette. An option of a type not
// listed is drawn as it came: copied as a plain QStyleOption it would lose its own fields (a menu
// item its text, which left context menus empty boxes).
void drawWithAppPalette(const QStyleOption *option, const Draw &draw)
{
    if (withAppPalette<QStyleOptionButton>(option, draw) || withAppPalette<QStyleOptionComboBox>(option, draw)
        || withAppPalette<QStyleOptionSlider>(option, draw)
        || withAppPalette<QStyleOptionSpinBox>(option, draw)
        || withAppPalette<QStyleOptionFrame>(option, draw)
        || withAppPalette<QStyleOptionProgressBar>(option, draw)
        || withAppPalette<QStyleOptionFocusRect>(option, draw)
        || withAppPalette<QStyleOptionMenuItem>(option, draw))
        return;
    if (option && option->type == QStyleOption::SO_Default) {
        withAppPalette<QStyleOption>(option, draw);
        return;
    }
    draw(option);
}

} // namespace

QxPageControlStyle *QxPageControlStyle::instance()
{
    static QxPageControlStyle *style = nullptr;
    if (!style) {
        style = new QxPageControlStyle;
        style->setParent(qApp);
    }
    return style;
}

QxPageControlStyle::QxPageControlStyle()
    : QProxyStyle(QApplication::style() ? QApplication::style()->objectName() : QString())
{
}

void QxPageControlStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    drawWithAppPalette(option, [&](const QStyleOption *adjusted) {
        QProxyStyle::drawPrimitive(element, adjusted, painter, widget);
    });
}

void QxPageControlStyle::drawControl(
    ControlElement element, const QStyleOption *option, QPainter *painter, const QWidget *widget) const
{
    drawWithAppPalette(option,
        [&](const QStyleOption *adjusted) { QProxyStyle::drawControl(element, adjusted, painter, widget); });
}

void QxPageControlStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex *option, QPainter *painter, const QWidget *widget) const
{
    drawWithAppPalette(option, [&](const QStyleOption *adjusted) {
        QProxyStyle::drawComplexControl(
            control, static_cast<const QStyleOptionComplex *>(adjusted), painter, widget);
    });
}
