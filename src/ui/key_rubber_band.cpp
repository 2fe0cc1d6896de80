/*
 * Turns mouse input on the page's "SelectPanel" into a rubber-band selection of key buttons. The
 * constructor installs this filter on the panel and on every "key_" plus number button, which it
 * keeps sorted by that number. eventFilter follows one left-button gesture at a time through
 * m_Down, m_Dragging, m_Start and m_Pressed. The press is swallowed and later replayed as click(),
 * unless the pointer travels the application's drag distance; then the band is drawn and the
 * positions it meets go to the selected callback.
 */
#include "key_rubber_band.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

#include <algorithm>

namespace qm::ui {

KeyRubberBand::KeyRubberBand(QWidget* page, std::function<bool()> active, Selected selected)
    : m_Active(std::move(active)), m_Selected(std::move(selected)) {
    m_Panel = page != nullptr ? page->findChild<QWidget*>(QStringLiteral("SelectPanel")) : nullptr;
    if (m_Panel == nullptr)
        return;
    m_Panel->installEventFilter(this);
    const QString prefix = QStringLiteral("key_");
    // Names with a non-numeric or negative suffix, such as "key_x" or "key_-1", are skipped;
    // "key_12" is stored as position 12.
    for (QAbstractButton* button : m_Panel->findChildren<QAbstractButton*>()) {
        if (!button->objectName().startsWith(prefix))
            continue;
        bool ok = false;
        const int position = button->objectName().mid(prefix.size()).toInt(&ok);
        if (!ok || position < 0)
            continue;
        m_Keys.emplace_back(position, button);
        button->installEventFilter(this);
    }
    std::sort(m_Keys.begin(), m_Keys.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // The band is a child of the panel, so its geometry is in the same panel coordinates as
    // m_Start and the release point.
    m_Band = new QRubberBand(QRubberBand::Rectangle, m_Panel);
    m_Band->setObjectName(QStringLiteral("key_rubber_band"));
    m_Band->hide();
}

KeyRubberBand::~KeyRubberBand() {
    if (m_Panel != nullptr)
        m_Panel->removeEventFilter(this);
    for (auto& [position, button] : m_Keys) {
        if (button != nullptr)
            button->removeEventFilter(this);
    }
}

std::vector<int> KeyRubberBand::keysIn(const QRect& rect) const {
    std::vector<int> positions;
    for (const auto& [position, button] : m_Keys) {
        if (button != nullptr && button->isVisibleTo(m_Panel) &&
            button->geometry().intersects(rect))
            positions.push_back(position);
    }
    return positions;
}

QPoint KeyRubberBand::panelPoint(QObject* watched, const QPoint& local) const {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget == m_Panel)
        return local;
    return widget->mapTo(m_Panel.data(), local);
}

bool KeyRubberBand::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // m_Active is asked only at the press, so a gesture that started runs to its release.
        // Returning true keeps the press from the button, which is why the release calls click()
        // itself.
        if (mouse->button() != Qt::LeftButton || !m_Active || !m_Active())
            return false;
        m_Down = true;
        m_Dragging = false;
        m_Start = panelPoint(watched, mouse->position().toPoint());
        m_Pressed = qobject_cast<QAbstractButton*>(watched);
        return true;
    }
    if (!m_Down)
        return false;
    const QPoint at = panelPoint(watched, mouse->position().toPoint());
    // normalized() lets a drag go in any direction: a start of (60,40) and a point of (10,20) give
    // a band from (10,20) to (60,40).
    const QRect band = QRect(m_Start, at).normalized();
    if (type == QEvent::MouseMove) {
        // Below the drag distance the band stays hidden, so a small jitter still ends as a click.
        if (!m_Dragging && (at - m_Start).manhattanLength() >= QApplication::startDragDistance())
            m_Dragging = true;
        if (m_Dragging) {
            m_Band->setGeometry(band);
            m_Band->show();
            m_Band->raise();
        }
        return true;
    }
    // Release.
    m_Down = false;
    m_Band->hide();
    if (m_Dragging) {
        m_Dragging = false;
        if (m_Selected)
            m_Selected(keysIn(band));
    } else if (m_Pressed != nullptr && m_Pressed->isEnabled()) {
        m_Pressed->click();
    }
    m_Pressed = nullptr;
    return true;
}

}  // namespace qm::ui
