// The rubber-band selection on a keyboard picture: while active, a drag across the page's
// "SelectPanel" (starting on a key or between keys) draws a band, and on release every key
// button ("key_" + position) whose rectangle meets the band is selected ("click_select_end").
// A press and release without a drag stays a click on the key.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <functional>
#include <vector>

class QAbstractButton;
class QRubberBand;
class QWidget;

namespace qm::ui {

class KeyRubberBand : public QObject {
public:
    using Selected = std::function<void(const std::vector<int>& positions)>;
    // active: whether a drag selects now; selected: the positions the band met, in order.
    KeyRubberBand(QWidget* page, std::function<bool()> active, Selected selected);
    ~KeyRubberBand() override;

    // The key positions whose buttons meet rect (panel coordinates), in position order.
    std::vector<int> keysIn(const QRect& rect) const;
    QWidget* panel() const { return m_Panel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint panelPoint(QObject* watched, const QPoint& local) const;

    QPointer<QWidget> m_Panel;
    std::function<bool()> m_Active;
    Selected m_Selected;
    std::vector<std::pair<int, QPointer<QAbstractButton>>> m_Keys;
    QRubberBand* m_Band = nullptr;
    QPointer<QAbstractButton> m_Pressed;
    QPoint m_Start;
    bool m_Down = false;
    bool m_Dragging = false;
};

}  // namespace qm::ui
