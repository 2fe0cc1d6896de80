#include "key_picture.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QVariant>

#include "key_buttons.h"

namespace qm::ui {
namespace {

constexpr int kCaptionPadding = 1;      // pixels left free on each side of a caption
constexpr int kSmallCaptionPixels = 7;  // the skin's font size of a key marked "small"
constexpr int kLightPixels = 3;         // the height of a key's light bar
constexpr const char* kLightProperty = "keyLight";

// Sets a dynamic property the style sheet selects on, and restyles the button when it changed.
void setMark(QAbstractButton* button, const char* property, bool on) {
    if (button->property(property).toBool() == on)
        return;
    button->setProperty(property, on);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

struct Fitted {
    QString text;
    bool small = false;
};

// The caption on two lines, split at the space nearest its middle; empty when it has no space or
// a line does not fit.
QString twoLines(const QFontMetrics& metrics, const QString& caption, int width, int height) {
    qsizetype split = -1;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == ' ' &&
            (split < 0 || qAbs(i - caption.size() / 2) < qAbs(split - caption.size() / 2)))
            split = i;
    }
    if (split < 0 || metrics.lineSpacing() * 2 > height)
        return {};
    const QString first = caption.left(split);
    const QString second = caption.mid(split + 1);
    if (metrics.horizontalAdvance(first) > width || metrics.horizontalAdvance(second) > width)
        return {};
    return first + '\n' + second;
}

// The caption as it fits the key: on one line, else on two, in the key font and then in the
// small one; what fits nowhere is shortened with an ellipsis in the small font.
Fitted fitted(QAbstractButton& button, const QString& caption) {
    const int width = button.width() - 2 * kCaptionPadding;
    const int height = button.height();
    setMark(&button, "small", false);
    button.ensurePolished();
    QFont font = button.font();
    if (width <= 0)
        return {caption, false};
    for (const bool small : {false, true}) {
        if (small)
            font.setPixelSize(kSmallCaptionPixels);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(caption) <= width)
            return {caption, small};
        if (QString lines = twoLines(metrics, caption, width, height); !lines.isEmpty())
            return {lines, small};
    }
    return {QFontMetrics(font).elidedText(caption, Qt::ElideRight, width), true};
}

}  // namespace

// Paints a key's light over the button once the button has painted itself, so the skin's style
// sheet stays as it is and a colour change costs one repaint of the key.
class CKeyPictureUI::LightLayer final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        auto* button = static_cast<QWidget*>(watched);
        const QColor colour = button->property(kLightProperty).value<QColor>();
        if (!colour.isValid() || colour == Qt::black)
            return false;
        // The button's own paint first (filters are not asked again), then the light over it.
        static_cast<QObject*>(button)->event(event);
        QPainter painter(button);
        painter.fillRect(0, button->height() - kLightPixels, button->width(), kLightPixels, colour);
        return true;
    }
};

CKeyPictureUI::CKeyPictureUI(QWidget* page, int positionCount)
    : m_LightLayer(std::make_unique<LightLayer>()) {
    // The page maps positions to LEDs itself, so no LED button is bound here.
    const shell::PageKeyButtons bound = shell::bindKeyButtons(page, positionCount, 0);
    m_Keys.assign(bound.keys.begin(), bound.keys.end());
    m_Lights.assign(m_Keys.size(), QColor());
    for (const QPointer<QAbstractButton>& key : m_Keys)
        if (key != nullptr)
            key->installEventFilter(m_LightLayer.get());
}

CKeyPictureUI::~CKeyPictureUI() {
    for (const QPointer<QAbstractButton>& key : m_Keys)
        if (key != nullptr)
            key->removeEventFilter(m_LightLayer.get());
}

QAbstractButton* CKeyPictureUI::button(int position) const {
    if (position < 0 || position >= positionCount())
        return nullptr;
    return m_Keys[static_cast<std::size_t>(position)];
}

void CKeyPictureUI::ShowKey(int position, const QString& caption, const QString& toolTip,
                            bool remapped) {
    QAbstractButton* key = button(position);
    if (key == nullptr)
        return;
    key->setProperty("caption", caption);
    const Fitted shown = fitted(*key, caption);
    key->setText(shown.text);
    setMark(key, "small", shown.small);
    key->setToolTip(toolTip);
    setMark(key, "remapped", remapped);
}

void CKeyPictureUI::ShowSelected(int position) {
    if (QAbstractButton* previous = button(m_Selected))
        setMark(previous, "selected", false);
    m_Selected = position;
    if (QAbstractButton* key = button(position))
        setMark(key, "selected", true);
}

void CKeyPictureUI::ShowLight(int position, const QColor& colour) {
    QAbstractButton* key = button(position);
    if (key == nullptr || m_Lights[static_cast<std::size_t>(position)] == colour)
        return;
    m_Lights[static_cast<std::size_t>(position)] = colour;
    key->setProperty(kLightProperty, colour);
    key->update();
}

QColor CKeyPictureUI::light(int position) const {
    if (position < 0 || position >= positionCount())
        return {};
    return m_Lights[static_cast<std::size_t>(position)];
}

void CKeyPictureUI::SetKeyEnabled(int position, bool enabled) {
    if (QAbstractButton* key = button(position))
        key->setEnabled(enabled);
}

}  // namespace qm::ui
