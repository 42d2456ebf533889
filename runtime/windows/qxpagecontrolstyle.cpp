#include "windows/qxpagecontrolstyle.h"

#include <QApplication>
#include <QStyleOption>
#include <functional>

namespace {

using Draw = std::function<void(const QStyleOption *)>;

template<class Option>
bool withAppPalette(const QStyleOption *option, const Draw &draw)
{
    const auto *typed = qstyleoption_cast<const Option *>(option);
    if (!typed)
        return false;
    Option copy(*typed);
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
