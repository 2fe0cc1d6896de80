/*
 * Paints a hue-by-saturation field at full value and maps pointer positions back to colours.
 * colourAt and paintEvent share one geometry: hue runs across width−1 and saturation falls down
 * height−1. So the marker sits where a pick of that colour lands. pick stores the colour, repaints
 * and emits colourPicked; setColour only stores and repaints.
 */
#include "colour_palette.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace qm::ui {

ColourPalette::ColourPalette(QWidget* parent) : QWidget(parent) {
    setMinimumSize(160, 64);
    setCursor(Qt::CrossCursor);
}

void ColourPalette::setColour(const QColor& colour) {
    m_Colour = colour;
    update();
}

QColor ColourPalette::colourAt(const QPoint& point) const {
    // max(...,1) stops a division by zero on a one-pixel widget. Clamping keeps a drag outside the
    // field on its edge.
    const int w = std::max(width() - 1, 1);
    const int h = std::max(height() - 1, 1);
    const double x = std::clamp(point.x(), 0, w) / static_cast<double>(w);
    const double y = std::clamp(point.y(), 0, h) / static_cast<double>(h);
    // Width 161 gives w=160, so x=80 gives hue 0.5 and y=0 gives saturation 1. The hue is capped
    // just below 1.0.
    return QColor::fromHsvF(static_cast<float>(std::min(x, 0.9999)), static_cast<float>(1.0 - y),
                            1.0F);
}

void ColourPalette::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QLinearGradient hues(0, 0, width(), 0);
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(
            i / 6.0, QColor::fromHsvF(static_cast<float>(std::min(i / 6.0, 0.9999)), 1.0F, 1.0F));
    painter.fillRect(rect(), hues);
    QLinearGradient white(0, 0, 0, height());
    white.setColorAt(0, QColor(255, 255, 255, 0));
    white.setColorAt(1, QColor(255, 255, 255, 255));
    painter.fillRect(rect(), white);
    // The marker where the colour sits.
    const QColor hsv = m_Colour.toHsv();
    // Achromatic colours such as white and grey have hue −1, so they get no marker.
    if (hsv.hsvHueF() >= 0) {
        const QPoint at(static_cast<int>(hsv.hsvHueF() * (width() - 1)),
                        static_cast<int>((1.0 - hsv.hsvSaturationF()) * (height() - 1)));
        painter.setPen(QPen(Qt::black, 2));
        painter.drawEllipse(at, 5, 5);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawEllipse(at, 6, 6);
    }
}

void ColourPalette::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pick(event->position().toPoint());
}

void ColourPalette::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        pick(event->position().toPoint());
}

void ColourPalette::pick(const QPoint& point) {
    m_Colour = colourAt(point);
    update();
    emit colourPicked(m_Colour);
}

}  // namespace qm::ui
