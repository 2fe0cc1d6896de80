// A colour palette: hue across, saturation down, at full value; a click or drag picks the colour
// under the pointer ("colorchanged" of the lighting pages' "deng_Color_Pallet" and the colour
// picker's "Pallet").
#pragma once

#include <QColor>
#include <QWidget>

namespace qm::ui {

class ColourPalette : public QWidget {
    Q_OBJECT
public:
    explicit ColourPalette(QWidget* parent = nullptr);

    // Shows colour's place with a marker; no signal.
    void setColour(const QColor& colour);
    QColor colour() const { return m_Colour; }
    // The colour at a point of the palette (clamped into it).
    QColor colourAt(const QPoint& point) const;

signals:
    // The user picked a colour (press, drag, release all pick).
    void colourPicked(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    QSize sizeHint() const override { return {240, 96}; }

private:
    void pick(const QPoint& point);
    QColor m_Colour = Qt::white;
};

}  // namespace qm::ui
