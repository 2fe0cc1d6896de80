/*
 * Edits the mouse's recoil patterns held in m_Store, one plot per pattern on stacked pages plus an
 * editor for a single shot, with m_Cursor keeping the selected pattern and the optional selected
 * shot. LoadShot copies a shot from the store into the direction checks and the x, y and pause
 * edits, and SaveShot reads them back into the store and redraws the plot. m_Showing stops the
 * check toggles that LoadShot causes from saving, and m_Edited marks typed values that commitEdits
 * saves before any selection, import or export moves on. Storing is separate from writing to the
 * mouse: WriteShootBlock sends the data and returns a WorkTicket whose callback is guarded by
 * m_Alive.
 */
#include "recoil_page.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>

#include <algorithm>
#include <cstdlib>

#include "platform/trace.h"
#include "skin.h"

namespace qm::ui {

// The picture of a pattern: where the corrections take the pointer, shot after shot.
class RecoilPlot final : public QWidget {
public:
    using QWidget::QWidget;
    // Stores a copy of the pattern and schedules a repaint.
    void setPattern(const mouse::RecoilPattern& pattern) {
        m_Pattern = pattern;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The path starts at the origin, and each shot adds its move to the last point, with left
        // and up negated: shots (3 right, 2 down) then (1 left, 4 up) give (0,0), (3,2), (2,-2).
        QPolygonF path{QPointF(0, 0)};
        for (const Shot& shot : m_Pattern)
            path << path.back() + QPointF(shot.left ? -shot.x : shot.x, shot.up ? -shot.y : shot.y);
        // Widening by 1 on each side keeps the width and height above zero, so an all-zero pattern
        // gives a 2 by 2 box and the scale below never divides by zero.
        const QRectF bounds = path.boundingRect().adjusted(-1, -1, 1, 1);
        const QRectF area = QRectF(rect()).adjusted(12, 12, -12, -12);
        // One scale for both axes fits the whole path into the widget inset by 12 pixels without
        // distorting its shape.
        const double scale =
            std::min(area.width() / bounds.width(), area.height() / bounds.height());
        // These three steps map the path's centre onto the area's centre.
        painter.translate(area.center());
        painter.scale(scale, scale);
        painter.translate(-bounds.center());
        // The pen width and the dot radius are divided by the scale so that they stay 1.5 and 2.5
        // pixels on screen.
        QPen line(palette().color(QPalette::WindowText), 1.5 / scale);
        painter.setPen(line);
        painter.drawPolyline(path);
        painter.setBrush(palette().color(QPalette::Highlight));
        painter.setPen(Qt::NoPen);
        for (const QPointF& at : path)
            painter.drawEllipse(at, 2.5 / scale, 2.5 / scale);
    }

private:
    mouse::RecoilPattern m_Pattern{};
};

namespace {

constexpr const char* kImportFailed = "shoot_import_failed_text";
constexpr const char* kExportFailed = "shoot_export_failed_text";
constexpr const char* kSaveFailed = "shoot_save_failed_text";
constexpr const char* kWriteFailed = "shoot_write_failed_text";

constexpr int kMaxCorrection = 255;  // the mouse takes a byte per move
// The pause is stored in 16 bits, so 65535 is its largest value.
constexpr int kMaxPause = 65535;

// Builds names such as "shoot_image_0"; these indexes count from 0.
QString indexed(const char* prefix, std::size_t n) {
    return QString::fromLatin1(prefix) + QString::number(n);
}

// The edit's number as typed (the C library's conversion: nothing typed is 0), within max.
int editValue(const QLineEdit* edit, int max) {
    if (edit == nullptr)
        return 0;
    // Anything beyond max is cut down to it, so "300" in an x edit gives 255, and "-5" gives 0.
    return std::clamp(std::atoi(edit->text().toLatin1().constData()), 0, max);
}

}  // namespace

template <typename T>
T* CShootControlUI::find(const QString& name) const {
    return m_Root != nullptr ? m_Root->findChild<T*>(name) : nullptr;
}

CShootControlUI::CShootControlUI(QWidget* host, CTessarinMouseDevice& mouse,
                                 const PageServices& services, PickFile pickFile)
    : m_Mouse(mouse),
      m_Services(services),
      m_PickFile(std::move(pickFile)),
      m_Store(mouse.ShootData()),
      m_Connections(std::make_unique<QObject>()) {
    // With no host, or no layout loaded, m_Root stays null and find returns null, so the page's
    // methods find no controls.
    if (host == nullptr)
        return;
    m_Root = shell::loadLayout(QStringLiteral("ShootControl.ui"), host);
    if (m_Root == nullptr)
        return;
    // The host's box layout is reused; a host with any other layout, or none, gets a new vertical
    // one.
    auto* box = qobject_cast<QBoxLayout*>(host->layout());
    if (box == nullptr)
        box = new QVBoxLayout(host);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_Root);
    if (!m_PickFile) {
        // The default picker asks with the shoot filter and gives an empty string when cancelled,
        // which the import and export buttons ignore.
        m_PickFile = [root = m_Root](bool save) {
            const QString filter = QStringLiteral("Shoot Files (*.shoot *.Shoot)");
            return save ? QFileDialog::getSaveFileName(root, QString(), QString(), filter)
                        : QFileDialog::getOpenFileName(root, QString(), QString(), filter);
        };
    }
    // A pattern without an image page keeps a null plot, which showPicture skips.
    for (std::size_t n = 0; n < mouse::kRecoilPatternCount; ++n) {
        QWidget* page = find<QWidget>(indexed("shoot_image_", n));
        if (page == nullptr)
            continue;
        if (page->layout() == nullptr)
            new QVBoxLayout(page);
        m_Plots[n] = new RecoilPlot(page);
        m_Plots[n]->setObjectName(indexed("shoot_plot_", n));
        page->layout()->addWidget(m_Plots[n]);
    }
    // The validators limit what can be typed; editValue still clamps when the text is read.
    if (auto* x = find<QLineEdit>(QStringLiteral("bullet_x_eidt")))
        x->setValidator(new QIntValidator(0, kMaxCorrection, x));
    if (auto* y = find<QLineEdit>(QStringLiteral("bullet_y_eidt")))
        y->setValidator(new QIntValidator(0, kMaxCorrection, y));
    if (auto* pause = find<QLineEdit>(QStringLiteral("bullet_delay_eidt")))
        pause->setValidator(new QIntValidator(0, kMaxPause, pause));
    connectControls();
    ApplyTexts();
}

// A pending write callback checks this flag and does nothing once the page is being destroyed.
CShootControlUI::~CShootControlUI() {
    *m_Alive = false;
}

// Lists the routes this page handles, so the owner knows where to send them.
bool CShootControlUI::OwnsRoute(app::Route route) {
    using app::Route;
    switch (route) {
        case Route::RecoilSave:
        case Route::RecoilReset:
        case Route::RecoilImport:
        case Route::RecoilExport:
        case Route::RecoilPattern:
        case Route::BulletSelect:
        case Route::BulletPrevious:
        case Route::BulletNext:
        case Route::BulletXDirection:
        case Route::BulletYDirection:
        case Route::BulletX:
        case Route::BulletY:
        case Route::BulletDelay:
            return true;
        default:
            return false;
    }
}

void CShootControlUI::connectControls() {
    // Every connection is owned by m_Connections, so all of them go when it is destroyed.
    QObject* owner = m_Connections.get();
    const auto onClick = [&](const char* name, auto action) {
        if (auto* button = find<QAbstractButton>(QString::fromLatin1(name)))
            QObject::connect(button, &QAbstractButton::clicked, owner, action);
    };
    for (std::size_t n = 0; n < mouse::kRecoilPatternCount; ++n) {
        if (auto* option = find<QAbstractButton>(indexed("shoot_gun_op_", n))) {
            QObject::connect(option, &QAbstractButton::clicked, owner,
                             [this, n] { SelectPattern(static_cast<int>(n)); });
        }
    }
    for (std::size_t b = 0; b < kShotsPerPattern; ++b) {
        if (auto* option = find<QAbstractButton>(indexed("bullet_op_", b))) {
            QObject::connect(option, &QAbstractButton::clicked, owner,
                             [this, b] { SelectShot(static_cast<int>(b)); });
        }
    }
    onClick("bullet_selected_prev", [this] { PreviousShot(); });
    onClick("bullet_selected_next", [this] { NextShot(); });
    onClick("shootdate_save_btn", [this] { WriteShootBlock(); });
    onClick("shootdate_reset_btn", [this] { ResetPattern(); });
    onClick("shootdate_import_btn", [this] {
        const QString path = m_PickFile ? m_PickFile(false) : QString();
        if (!path.isEmpty())
            ImportPattern(path.toStdString());
    });
    onClick("shootdate_export_btn", [this] {
        const QString path = m_PickFile ? m_PickFile(true) : QString();
        if (!path.isEmpty())
            ExportPattern(path.toStdString());
    });
    for (const char* name : {"bullet_x_check", "bullet_y_check"}) {
        if (auto* check = find<QAbstractButton>(QString::fromLatin1(name))) {
            // A direction is saved as soon as it changes, so a write never sends the old one.
            QObject::connect(check, &QAbstractButton::toggled, owner, [this] {
                showDirections();
                if (!m_Showing)
                    SaveShot();
            });
        }
    }
    for (const char* name : {"bullet_x_eidt", "bullet_y_eidt", "bullet_delay_eidt"}) {
        if (auto* edit = find<QLineEdit>(QString::fromLatin1(name))) {
            // textEdited fires only for typing, not for setText, so m_Edited means the user typed
            // something still unsaved; editingFinished then saves it.
            QObject::connect(edit, &QLineEdit::textEdited, owner, [this] { m_Edited = true; });
            QObject::connect(edit, &QLineEdit::editingFinished, owner, [this] { commitEdits(); });
        }
    }
}

QString CShootControlUI::text(const std::string& key) const {
    return QString::fromStdString(m_Services.translate ? m_Services.translate(key) : key);
}

// Without an ask service the message key is only traced.
void CShootControlUI::tell(const std::string& key) const {
    if (m_Services.ask)
        m_Services.ask(key, 0);
    else
        tracef("recoil page: %s", key.c_str());
}

void CShootControlUI::ApplyTexts() {
    if (m_Root == nullptr)
        return;
    for (QWidget* widget : m_Root->findChildren<QWidget*>()) {
        // Each widget with a "textkey" property gets the translated text, if it is a label or a
        // button.
        const QString key = widget->property("textkey").toString();
        if (key.isEmpty())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(text(key.toStdString()));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(text(key.toStdString()));
    }
    // The direction checks get their text last, from their checked state, so it overrides any
    // "textkey" text they have.
    showDirections();
}

void CShootControlUI::showDirections() {
    if (auto* x = find<QAbstractButton>(QStringLiteral("bullet_x_check")))
        x->setText(text(x->isChecked() ? "mouse_move_to_left_text" : "mouse_move_to_right_text"));
    if (auto* y = find<QAbstractButton>(QStringLiteral("bullet_y_check")))
        y->setText(text(y->isChecked() ? "mouse_move_to_up_text" : "mouse_move_to_down_text"));
}

void CShootControlUI::showPicture(std::size_t n) {
    if (n < m_Plots.size() && m_Plots[n] != nullptr)
        m_Plots[n]->setPattern(m_Store.pattern(n));
}

void CShootControlUI::showSelection() {
    for (std::size_t n = 0; n < mouse::kRecoilPatternCount; ++n) {
        if (auto* option = find<QAbstractButton>(indexed("shoot_gun_op_", n))) {
            option->setCheckable(true);
            option->setChecked(n == m_Cursor.pattern());
        }
    }
    if (auto* pictures = find<QStackedWidget>(QStringLiteral("shoot_image_display_switch")))
        pictures->setCurrentIndex(static_cast<int>(m_Cursor.pattern()));
    const std::optional<std::size_t> shot = m_Cursor.shot();
    for (std::size_t b = 0; b < kShotsPerPattern; ++b) {
        if (auto* option = find<QAbstractButton>(indexed("bullet_op_", b))) {
            option->setCheckable(true);
            // Only the selected shot's button is checked; with no shot selected none are.
            option->setChecked(shot && b == *shot);
        }
    }
    if (auto* index = find<QLabel>(QStringLiteral("bullet_select_index")))
        index->setText(shot ? QString::number(*shot + 1) : QString());
    if (auto* editor = find<QWidget>(QStringLiteral("bullet_edit_layout")))
        editor->setEnabled(shot.has_value());
}

void CShootControlUI::InitShootPage() {
    // restoreMissing returns the patterns it restored from their defaults, and each one is traced.
    for (std::size_t n : m_Store.restoreMissing())
        tracef("recoil page: pattern %zu restored from its default", n);
    for (std::size_t n = 0; n < mouse::kRecoilPatternCount; ++n)
        showPicture(n);
    showSelection();
    // Before the first shot is chosen there is none to show again.
    if (m_Cursor.shot())
        LoadShot();
}

void CShootControlUI::SelectPattern(int n) {
    // Typed values are saved to the shot being left before the cursor moves; saving after the move
    // would put them into the new shot.
    commitEdits();
    m_Cursor.selectPattern(n);
    showPicture(m_Cursor.pattern());
    showSelection();
    LoadShot();
}

void CShootControlUI::SelectShot(int b) {
    commitEdits();
    m_Cursor.selectShot(b);
    showSelection();
    LoadShot();
}

void CShootControlUI::PreviousShot() {
    commitEdits();
    m_Cursor.previousShot();
    showSelection();
    LoadShot();
}

void CShootControlUI::NextShot() {
    commitEdits();
    m_Cursor.nextShot();
    showSelection();
    LoadShot();
}

void CShootControlUI::LoadShot() {
    const std::optional<std::size_t> b = m_Cursor.shot();
    if (!b || m_Root == nullptr)
        return;
    const Shot shot = m_Store.pattern(m_Cursor.pattern())[*b];
    // m_Showing stays true while the checks are set, so their toggled handler redraws the texts
    // but does not save.
    m_Showing = true;
    if (auto* x = find<QAbstractButton>(QStringLiteral("bullet_x_check")))
        x->setChecked(shot.left);
    if (auto* y = find<QAbstractButton>(QStringLiteral("bullet_y_check")))
        y->setChecked(shot.up);
    if (auto* x = find<QLineEdit>(QStringLiteral("bullet_x_eidt")))
        x->setText(QString::number(shot.x));
    if (auto* y = find<QLineEdit>(QStringLiteral("bullet_y_eidt")))
        y->setText(QString::number(shot.y));
    if (auto* pause = find<QLineEdit>(QStringLiteral("bullet_delay_eidt")))
        pause->setText(QString::number(shot.pause));
    m_Showing = false;
    // What is shown now matches the store, so nothing is left to commit.
    m_Edited = false;
    showDirections();
}

bool CShootControlUI::SaveShot() {
    const std::optional<std::size_t> b = m_Cursor.shot();
    if (!b || m_Root == nullptr)
        return false;
    Shot shot;
    if (auto* x = find<QAbstractButton>(QStringLiteral("bullet_x_check")))
        shot.left = x->isChecked();
    if (auto* y = find<QAbstractButton>(QStringLiteral("bullet_y_check")))
        shot.up = y->isChecked();
    // Each edit is read through editValue, so empty or too large text becomes 0 or the maximum
    // before the narrowing cast.
    shot.x = static_cast<std::uint8_t>(
        editValue(find<QLineEdit>(QStringLiteral("bullet_x_eidt")), kMaxCorrection));
    shot.y = static_cast<std::uint8_t>(
        editValue(find<QLineEdit>(QStringLiteral("bullet_y_eidt")), kMaxCorrection));
    shot.pause = static_cast<std::uint16_t>(
        editValue(find<QLineEdit>(QStringLiteral("bullet_delay_eidt")), kMaxPause));
    const mouse::RecoilResult result = m_Store.saveShot(m_Cursor.pattern(), *b, shot);
    // m_Edited is cleared even when the store refuses the shot, so the same values are not saved
    // again by the next selection.
    m_Edited = false;
    if (result != mouse::RecoilResult::Done) {
        tracef("recoil page: shot %zu of pattern %zu not saved: %s", *b, m_Cursor.pattern(),
               mouse::recoilResultText(result));
        tell(kSaveFailed);
        return false;
    }
    // On success the plot is redrawn from the store.
    showPicture(m_Cursor.pattern());
    return true;
}

void CShootControlUI::commitEdits() {
    if (m_Edited)
        SaveShot();
}

bool CShootControlUI::ResetPattern() {
    // The reset shot is loaded into the editor right after, replacing the typed values.
    m_Edited = false;  // the default replaces what was typed
    const bool reset = m_Store.reset(m_Cursor.pattern()) == mouse::RecoilResult::Done;
    if (!reset)
        tell(kSaveFailed);
    showPicture(m_Cursor.pattern());
    LoadShot();
    return reset;
}

bool CShootControlUI::ImportPattern(const std::string& path) {
    const mouse::RecoilResult result = m_Store.importFrom(m_Cursor.pattern(), path);
    // On failure m_Edited is left as it was, so typed values still wait for the next commit.
    if (result != mouse::RecoilResult::Done) {
        tracef("recoil page: %s not imported: %s", path.c_str(), mouse::recoilResultText(result));
        tell(kImportFailed);
        return false;
    }
    m_Edited = false;
    showPicture(m_Cursor.pattern());
    LoadShot();
    return true;
}

bool CShootControlUI::ExportPattern(const std::string& path) {
    // Typed values are saved first so the exported file includes them.
    commitEdits();
    const mouse::RecoilResult result = m_Store.exportTo(m_Cursor.pattern(), path);
    if (result != mouse::RecoilResult::Done) {
        tracef("recoil page: pattern %zu not exported to %s: %s", m_Cursor.pattern(), path.c_str(),
               mouse::recoilResultText(result));
        tell(kExportFailed);
        return false;
    }
    return true;
}

WorkTicket CShootControlUI::WriteShootBlock() {
    // What the editor holds goes first: a changed direction or an edit still being typed.
    if (m_Cursor.shot())
        SaveShot();
    auto* button = find<QWidget>(QStringLiteral("shootdate_save_btn"));
    // The save button stays disabled until the write finishes, so a second write cannot start from
    // the button meanwhile.
    if (button != nullptr)
        button->setEnabled(false);
    WorkTicket ticket = m_Mouse.WriteShootBlock();
    ticket.onDone([this, alive = std::weak_ptr<bool>(m_Alive),
                   button = QPointer<QWidget>(button)](int result) {
        // The callback returns when the page is destroyed or being destroyed, since m_Alive is
        // then expired or false.
        if (alive.expired() || !*alive.lock())
            return;
        if (button != nullptr)
            button->setEnabled(true);
        // Any result other than kResultOk is reported with the write-failed text.
        if (result != kResultOk)
            tell(kWriteFailed);
    });
    return ticket;
}

void CShootControlUI::Refresh() {
    // Typed values are dropped, and the plots and the editor are shown again from the store.
    m_Edited = false;
    for (std::size_t n = 0; n < mouse::kRecoilPatternCount; ++n)
        showPicture(n);
    LoadShot();
}

std::unique_ptr<RecoilPage> createRecoilPage(QWidget* host, CTessarinMouseDevice& mouse,
                                             const PageServices& services,
                                             RecoilPage::PickFile pickFile) {
    auto page = std::make_unique<RecoilPage>(host, mouse, services, std::move(pickFile));
    // The page is prepared by restoring missing patterns and drawing the plots, then pattern 0 and
    // its shot 0 are selected, so the editor opens on the first shot.
    page->InitShootPage();
    page->SelectPattern(0);
    page->SelectShot(0);
    return page;
}

}  // namespace qm::ui
