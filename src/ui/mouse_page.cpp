/*
 * Builds the mouse device page in code and keeps it in step with the CTessarinMouseDevice it
 * observes. It creates the button picture with its list of remapped buttons, the DPI stage rows,
 * the report-rate options and the recoil host inside frames found by object name. RunRoute passes
 * events to the settings tab, the light controller, the key routes and the stage routes. Key
 * routes edit through m_Model and CKeySetControlUI, store each key on the device and save the
 * table in writeKeyTable; stage routes hand each device change to watch. Asynchronous writes
 * answer through onDone callbacks that do nothing once m_Alive's weak pointer has expired. Show
 * methods set widgets under QSignalBlocker so redrawing does not re-enter the routes.
 */
#include "mouse_page.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

#include "app/colour_options.h"
#include "app/languages.h"
#include "colour_picker.h"
#include "key_capture.h"
#include "key_set_control.h"
#include "keys/key_code.h"
#include "mouse/mouse_key_map.h"
#include "mouse/pointer_settings.h"
#include "peripheral_light.h"
#include "platform/data_paths.h"
#include "platform/desktop_settings.h"
#include "platform/trace.h"

namespace qm::ui {
namespace {

using app::Route;

// Stage index n runs 0-4 and is the suffix of every stage row's object names that showStages looks
// up.
constexpr int kStages = 5;
constexpr int kReportRates = 5;  // "polling_rate_option_" 0-4
// Indexed by the option number k, which SetReportRate receives and ReportRate is compared with.
constexpr const char* kReportRateTexts[kReportRates] = {
    "polling_rate_125_text", "polling_rate_250_text", "polling_rate_500_text",
    "polling_rate_1000_text", "polling_rate_stage_4_text"};

// Language keys handed to tell, which passes them to the ask service or, without one, to the
// trace.
constexpr const char* kKeyTableWriteFailed = "key_table_write_failed_text";
constexpr const char* kKeysNotSaved = "key_profile_save_failed_text";
constexpr const char* kSettingWriteFailed = "setting_write_failed_text";
constexpr const char* kSettingNotSaved = "setting_save_failed_text";

// Where each button sits on the picture (x, y in a 300 x 380 panel), by position.
struct ButtonPlace {
    // Pixels within the panel; every button is 40 high.
    int x, y, width;
};
// Indexed by button position p; entry p places the button named "key_p".
constexpr std::array<ButtonPlace, mouse::kMouseButtonCount> kPlaces = {{
    {20, 20, 110},    // left
    {170, 20, 110},   // right
    {100, 70, 100},   // middle
    {0, 150, 100},    // forward
    {0, 196, 100},    // back
    {200, 120, 100},  // sensitivity up
    {200, 166, 100},  // sensitivity down
    {100, 120, 100},  // sensitivity loop
    {100, 300, 100},  // GM
    {0, 242, 100},    // sensitivity shift
    {0, 104, 100},    // fire
}};

// The "#rrggbb" form the stage colour buttons' style sheets take.
QString hexColour(const QColor& colour) {
    return colour.name(QColor::HexRgb);
}

// Used both as the colour picker's start and as the stage button's background.
QColor stageColour(const DpiStageRecord& record) {
    return QColor(record.red, record.green, record.blue);
}

}  // namespace

MousePage::MousePage(QWidget* page, CTessarinMouseDevice& device, PageServices services)
    : m_Page(page),
      m_Device(device),
      m_Services(std::move(services)),
      m_Model(keys::kMouseDeviceType) {
    // Without a translate service the key itself is shown.
    m_Translate = [this](std::string_view key) {
        return m_Services.translate ? m_Services.translate(std::string(key)) : std::string(key);
    };
    // A modal picker over the product's and the default colour option files; nullopt when it is
    // not accepted, so callers write nothing.
    m_PickColour = [this](const QColor& start) -> std::optional<QColor> {
        CColorSelectWnd picker(
            productDataFolder() + app::kColourOptionsFile,
            defaultDataFolder() + app::kColourOptionsFile, false, start,
            [this](const char* key) { return text(key); }, m_Page);
        picker.resize(800, 572);
        if (picker.exec() != QDialog::Accepted)
            return std::nullopt;
        return picker.colour();
    };
    // build must run before Refresh, which finds its controls by name among the widgets built
    // here.
    build();
    m_Light = std::make_unique<PeripheralLightUI>(m_Page, mouseLightTarget(device), m_Services);
    // The settings block carries the primary display's size in pixels.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Physical pixels are the logical size times the device pixel ratio: 1280 x 720 at 1.5
        // gives 1920 x 1080. Each side is clamped to 0-65535 to fit 16 bits.
        const QSize pixels = screen->size() * screen->devicePixelRatio();
        m_Device.SetScreenSize(static_cast<std::uint16_t>(std::clamp(pixels.width(), 0, 0xFFFF)),
                               static_cast<std::uint16_t>(std::clamp(pixels.height(), 0, 0xFFFF)));
    }
    // Registered before the first Refresh; the destructor removes it.
    m_Device.AddObserver(this);
    Refresh();
}

MousePage::~MousePage() {
    m_Device.RemoveObserver(this);
}

template <typename T>
T* MousePage::control(const QString& name) const {
    // Null when the page is missing or has no such child; every caller checks for null.
    return m_Page != nullptr ? m_Page->findChild<T*>(name) : nullptr;
}

QString MousePage::text(std::string_view key) const {
    return QString::fromStdString(m_Translate(key));
}

void MousePage::tell(const std::string& message) const {
    if (m_Services.ask)
        m_Services.ask(message, 0);
    else
        tracef("mouse page: %s", message.c_str());
}

// ---- building ----

void MousePage::build() {
    if (m_Page == nullptr) {
        // Without a page, a key-set controller without widgets is still made, so m_KeySet is never
        // null for applyTexts or the key routes.
        m_KeySet = std::make_unique<CKeySetControlUI>(nullptr, keys::kMouseDeviceType);
        return;
    }
    // The picture comes first because it creates the "KeySetControlItem" widget that the key-set
    // controller is built into on the next line.
    buildPicture(control<QWidget>(QStringLiteral("key_frame")));
    m_KeySet = std::make_unique<CKeySetControlUI>(
        control<QWidget>(QStringLiteral("KeySetControlItem")), keys::kMouseDeviceType);
    // Keys captured in the key-set's edit come back to onCapturedKey as keyboard rows.
    m_Capture =
        std::make_unique<KeyCapture>(m_KeySet->keyEdit(), [this](int row) { onCapturedKey(row); });
    buildStages(control<QWidget>(QStringLiteral("cursor_frame")));
}

void MousePage::buildPicture(QWidget* frame) {
    // When there is no frame or layout, nothing is built and m_KeyButtons stays empty, so
    // SelectKey's range check turns every index away.
    if (frame == nullptr || frame->layout() == nullptr)
        return;
    auto* row = new QWidget(frame);
    row->setObjectName(QStringLiteral("mouse_device_key_layout"));
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(16, 8, 16, 8);
    box->setSpacing(16);

    // The picture: the mouse's outline with its buttons where they sit on it.
    auto* panel = new QWidget(row);
    panel->setObjectName(QStringLiteral("SelectPanel"));
    panel->setFixedSize(300, 380);
    auto* body = new QLabel(panel);
    body->setObjectName(QStringLiteral("mouse_picture_body"));
    body->setGeometry(60, 0, 180, 370);
    // The outline the skin's picture replaces.
    body->setStyleSheet(QStringLiteral(
        "#mouse_picture_body { border: 2px solid #4a4f5a; border-top-left-radius: 90px; "
        "border-top-right-radius: 90px; border-bottom-left-radius: 80px; "
        "border-bottom-right-radius: 80px; }"));
    // One checkable button per position; only showKeyPage sets which one is checked.
    for (std::size_t p = 0; p < mouse::kMouseButtonCount; ++p) {
        auto* button = new QPushButton(panel);
        button->setObjectName(QStringLiteral("key_%1").arg(p));
        button->setProperty("class", QStringLiteral("DeviceKeyButton"));
        button->setFocusPolicy(Qt::NoFocus);
        button->setCheckable(true);
        button->setGeometry(kPlaces[p].x, kPlaces[p].y, kPlaces[p].width, 40);
        m_KeyButtons.push_back(button);
    }
    auto* logo = new QPushButton(panel);
    logo->setObjectName(QStringLiteral("mouse_logo_button"));
    logo->setToolTip(QStringLiteral("logo"));
    logo->setFocusPolicy(Qt::NoFocus);
    logo->setText(QStringLiteral("◆"));
    logo->setGeometry(125, 240, 50, 50);
    m_Logo = logo;
    box->addWidget(panel, 0, Qt::AlignTop);

    // The key settings page and, below it, the buttons that do something else than by default.
    auto* side = new QWidget(row);
    auto* sideBox = new QVBoxLayout(side);
    sideBox->setContentsMargins(0, 0, 0, 0);
    auto* keySet = new QWidget(side);
    keySet->setObjectName(QStringLiteral("KeySetControlItem"));
    sideBox->addWidget(keySet, 1);
    auto* list = new QWidget(side);
    list->setObjectName(QStringLiteral("device_setkeyinfo_list"));
    auto* listBox = new QVBoxLayout(list);
    listBox->setContentsMargins(0, 0, 0, 0);
    listBox->setSpacing(0);
    // Empty here; showCaptions adds its rows as buttons need them.
    m_KeyInfoList = list;
    sideBox->addWidget(list);
    box->addWidget(side, 1);
    frame->layout()->addWidget(row);
}

void MousePage::buildStages(QWidget* frame) {
    if (frame == nullptr || frame->layout() == nullptr)
        return;
    // The option tabs: sensitivity and report rate, and the recoil patterns.
    auto* options = new QWidget(frame);
    options->setObjectName(QStringLiteral("mouse_option_layout"));
    auto* optionBox = new QHBoxLayout(options);
    optionBox->setContentsMargins(16, 8, 16, 0);
    auto* optionGroup = new QButtonGroup(options);
    // The first tab option starts checked; applyTexts sets the texts through "textkey".
    for (const auto& [i, key] :
         {std::pair{0, "cursor_Op_tab_text"}, std::pair{1, "shoot_Op_tab_text"}}) {
        auto* option = new QRadioButton(options);
        option->setObjectName(QStringLiteral("mouse_device_seting_option_%1").arg(i));
        option->setProperty("textkey", QString::fromLatin1(key));
        option->setChecked(i == 0);
        optionGroup->addButton(option);
        optionBox->addWidget(option);
    }
    optionBox->addStretch(1);
    frame->layout()->addWidget(options);

    // Page 0 holds the stages and page 1 the recoil host, in the order MouseSettingsTab's index
    // uses.
    auto* tabs = new QStackedWidget(frame);
    tabs->setObjectName(QStringLiteral("mouse_device_seting_layout"));
    frame->layout()->addWidget(tabs);

    auto* stages = new QWidget(tabs);
    stages->setObjectName(QStringLiteral("mouse_dpi_page"));
    auto* grid = new QGridLayout(stages);
    grid->setContentsMargins(16, 8, 16, 8);
    grid->setHorizontalSpacing(12);
    auto* selectGroup = new QButtonGroup(stages);
    for (int n = 0; n < kStages; ++n) {
        auto* rowWidget = new QWidget(stages);
        rowWidget->setObjectName(QStringLiteral("DPI_layout_%1").arg(n));
        auto* row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, 0, 0, 0);
        auto* enable = new QCheckBox(rowWidget);
        enable->setObjectName(QStringLiteral("DPI_enable_check_%1").arg(n));
        enable->setText(QStringLiteral("%1").arg(n + 1));
        auto* select = new QRadioButton(rowWidget);
        select->setObjectName(QStringLiteral("DPI_select_check_%1").arg(n));
        selectGroup->addButton(select);
        auto* slider = new QSlider(Qt::Horizontal, rowWidget);
        slider->setObjectName(QStringLiteral("DPI_slider_%1").arg(n));
        slider->setMinimumWidth(260);
        auto* edit = new QLineEdit(rowWidget);
        edit->setObjectName(QStringLiteral("DPI_edit_%1").arg(n));
        edit->setFixedWidth(70);
        // Limits what can be typed; what the device keeps is decided by SetStageResolution.
        edit->setValidator(new QIntValidator(0, 99999, edit));
        auto* colour = new QPushButton(rowWidget);
        colour->setObjectName(QStringLiteral("DPI_color_option_%1").arg(n));
        colour->setFixedSize(28, 22);
        row->addWidget(enable);
        row->addWidget(select);
        row->addWidget(slider, 1);
        row->addWidget(edit);
        row->addWidget(colour);
        grid->addWidget(rowWidget, n, 0, 1, 2);
    }
    auto* rateLabel = new QLabel(stages);
    rateLabel->setProperty("textkey", QStringLiteral("polling_rate_text"));
    grid->addWidget(rateLabel, kStages, 0);
    auto* rates = new QWidget(stages);
    auto* rateBox = new QHBoxLayout(rates);
    rateBox->setContentsMargins(0, 0, 0, 0);
    auto* rateGroup = new QButtonGroup(rates);
    for (int k = 0; k < kReportRates; ++k) {
        auto* option = new QRadioButton(rates);
        option->setObjectName(QStringLiteral("polling_rate_option_%1").arg(k));
        option->setProperty("textkey", QString::fromLatin1(kReportRateTexts[k]));
        rateGroup->addButton(option);
        rateBox->addWidget(option);
    }
    rateBox->addStretch(1);
    grid->addWidget(rates, kStages, 1);
    // The desktop's own mouse settings, where the desktop has a program for them.
    auto* desktop = new QPushButton(stages);
    desktop->setObjectName(QStringLiteral("windowdeviceset_1"));
    desktop->setProperty("textkey", QStringLiteral("windowdeviceset_mouse_text"));
    // Shown only when findDesktopSettings(true) finds a program.
    desktop->setVisible(findDesktopSettings(true).has_value());
    grid->addWidget(desktop, kStages + 1, 0, 1, 2, Qt::AlignLeft);
    // An empty stretching row keeps the stage rows at the top.
    grid->setRowStretch(kStages + 2, 1);
    tabs->addWidget(stages);

    // The recoil page has its own controller; it lives in this host.
    auto* recoil = new QWidget(tabs);
    recoil->setObjectName(QStringLiteral("recoil_page_host"));
    auto* recoilBox = new QVBoxLayout(recoil);
    recoilBox->setContentsMargins(0, 0, 0, 0);
    m_RecoilHost = recoil;
    tabs->addWidget(recoil);
    // The recoil controller is created after its host is in the stack and builds into it.
    m_Recoil = createRecoilPage(recoil, m_Device, m_Services);
}

// ---- state ----

void MousePage::Refresh() {
    ++m_Refreshes;
    applyTexts();
    // Assignments and macro names are taken into m_Model before the captions and key page that
    // read them.
    syncAssignments();
    showCaptions();
    showKeyPage();
    showStages();
    m_Light->Refresh();
}

void MousePage::OnDeviceChange(CTessarinUSBDevice& /*device*/, DeviceChange change) {
    // A key-assignment change redraws only the key parts; the listed changes redraw everything;
    // any other change is ignored.
    switch (change) {
        case DeviceChange::KeyAssignments:
            syncAssignments();
            showCaptions();
            showKeyPage();
            break;
        case DeviceChange::Attached:
        case DeviceChange::ProfileLoaded:
        case DeviceChange::PageRefresh:
        case DeviceChange::SettingsRead:
        case DeviceChange::SlotChanged:
            Refresh();
            break;
        default:
            break;
    }
}

bool MousePage::RunRoute(Route route, int index, QObject* sender) {
    if (route == Route::MouseSettingsTab) {
        if (auto* tabs = control<QStackedWidget>(QStringLiteral("mouse_device_seting_layout")))
            tabs->setCurrentIndex(index >= 0 && index < tabs->count() ? index : 0);
        return true;
    }
    // The light controller gets first claim on the route, then the key routes, then the stage
    // routes, which answer false for routes they do not know.
    if (m_Light->RunRoute(route, index, sender))
        return true;
    if (runKeyRoute(route, index))
        return true;
    return runStageRoute(route, index, sender);
}

void MousePage::applyTexts() {
    m_KeySet->ApplyTexts(m_Translate);
    if (m_Page == nullptr)
        return;
    // Every child carrying a "textkey" property gets its translated text, but only labels and
    // buttons are set.
    for (QWidget* widget : m_Page->findChildren<QWidget*>()) {
        const QString key = widget->property("textkey").toString();
        if (key.isEmpty())
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(text(key.toStdString()));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(text(key.toStdString()));
    }
}

// ---- picture and keys ----

QString MousePage::buttonName(int position) const {
    // position is used unchecked as an index into mouseButtonTable.
    return text(mouse::mouseButtonTable()[static_cast<std::size_t>(position)].nameId);
}

void MousePage::showCaptions() {
    const std::vector<KeyAssignmentRecord>& list = m_Device.KeyAssignments();
    const bool known = m_Device.KeyTableValid();
    QLayout* rows = m_KeyInfoList != nullptr ? m_KeyInfoList->layout() : nullptr;
    for (std::size_t p = 0; p < m_KeyButtons.size(); ++p) {
        QString caption = buttonName(static_cast<int>(p));
        // The default caption is the button's name; a current code that differs from the default
        // shows the assigned key or macro instead.
        bool remapped = false;
        if (p < list.size()) {
            const keys::KeyCode current = keys::KeyCodeOf(list[p].current);
            remapped = current != keys::KeyCodeOf(list[p].defaults);
            if (remapped)
                caption = QString::fromStdString(
                    keys::KeyCaption(current, m_Translate, m_Device.MacroNames()));
        }
        QAbstractButton* button = m_KeyButtons[p];
        button->setText(caption);
        button->setToolTip(buttonName(static_cast<int>(p)));
        button->setProperty("remapped", remapped);
        // A button the mouse does not have cannot be assigned.
        button->setEnabled(!known || m_Device.KeyMap()[p] != mouse::kNoMouseKey);
        if (rows == nullptr)
            continue;
        // One row per button, made when first needed: the button's name and what it does now;
        // shown only while it does something else than by default.
        while (rows->count() <= static_cast<int>(p)) {
            auto* row = new QWidget(m_KeyInfoList);
            row->setObjectName(QStringLiteral("device_setkeyinfo_row_%1").arg(rows->count()));
            row->setFixedHeight(25);
            auto* box = new QHBoxLayout(row);
            box->setContentsMargins(0, 0, 0, 0);
            auto* name = new QLabel(row);
            name->setFixedWidth(200);
            auto* what = new QLabel(row);
            what->setFixedWidth(180);
            what->setStyleSheet(QStringLiteral("color: #0099FF;"));
            box->addWidget(name);
            box->addWidget(what);
            row->setVisible(false);
            row->setEnabled(false);
            rows->addWidget(row);
        }
        QWidget* row = rows->itemAt(static_cast<int>(p))->widget();
        const QList<QLabel*> labels = row->findChildren<QLabel*>();
        // Only rows built by the loop above, with exactly two labels, are filled.
        if (labels.size() == 2) {
            labels[0]->setText(buttonName(static_cast<int>(p)));
            // The assignment is cut with an ellipsis to the label's width.
            labels[1]->setText(QFontMetrics(labels[1]->font())
                                   .elidedText(caption, Qt::ElideRight, labels[1]->width()));
        }
        row->setVisible(remapped);
        row->setEnabled(remapped);
    }
}

bool MousePage::runKeyRoute(Route route, int index) {
    switch (route) {
        case Route::SelectKey:
            // An out-of-range index is claimed but does nothing.
            if (index < 0 || static_cast<std::size_t>(index) >= m_KeyButtons.size())
                return true;
            // A focused field inside the key-set page loses focus before the page shows another
            // button.
            if (QWidget* focused = QApplication::focusWidget();
                focused != nullptr && m_KeySet->widget() != nullptr &&
                m_KeySet->widget()->isAncestorOf(focused))
                focused->clearFocus();
            m_Model.SelectKey(index);
            showKeyPage();
            return true;
        case Route::KeyTableSave:
            writeKeyTable();
            return true;
        case Route::KeyTextFocus:
            return true;
        default:
            break;
    }
    // runKeyEditRoute stores through storeSelectedKey; NotAnEditRoute returns false so the stage
    // routes can try the route.
    switch (runKeyEditRoute(route, m_Model, *m_KeySet, [this] { storeSelectedKey(); })) {
        case KeyEditResult::NotAnEditRoute:
            return false;
        case KeyEditResult::NoKeySelected:
            return true;
        case KeyEditResult::Applied:
            break;
    }
    showKeyPage();
    return true;
}

void MousePage::storeSelectedKey() {
    const int position = m_Model.selectedPosition();
    if (position < 0)
        return;
    const keys::KeyCode code = m_Model.current();
    // A refused assignment is only traced; the captions are redrawn either way from what the
    // device holds.
    if (m_Device.SetKeyAssignment(position, {code.type, code.b1, code.b2}) != kResultOk)
        tracef("mouse page: button %d cannot take an assignment", position);
    showCaptions();
}

void MousePage::onCapturedKey(int row) {
    // Captures with no button selected are ignored; the current controls are read first so the
    // capture applies to what is shown.
    if (m_Model.selectedPosition() < 0)
        return;
    m_Model.SetControls(m_KeySet->ReadControls(m_Model.controls()));
    if (m_Model.CaptureKey(row))
        storeSelectedKey();
    showKeyPage();
}

void MousePage::writeKeyTable() {
    // A snapshot of the assignments being saved, compared when the write ends.
    auto sent = std::make_shared<const std::vector<KeyAssignmentRecord>>(m_Model.assignments());
    const KeyTableSave save = m_Device.SaveKeyAssignments();
    std::weak_ptr<bool> alive = m_Alive;
    save.keyTable.onDone([this, alive, save, sent](int result) {
        if (alive.expired())
            return;
        bool written = true;
        // An empty message key means the macro write has nothing to report; a positive macroResult
        // is a count formatted into the text.
        if (const std::string_view key = keys::MacroWriteMessage(save.macroResult); !key.empty()) {
            tell(save.macroResult > 0 ? app::FormatCount(m_Translate(key), save.macroResult)
                                      : std::string(key));
            written = false;
        }
        // The key table's own result is looked at only when the macro write reported no count.
        if (save.macroResult <= 0 && result != kResultOk) {
            tracef("mouse page: key table write failed (%d)", result);
            tell(kKeyTableWriteFailed);
            written = false;
        }
        if (!save.profileSaved) {
            tell(kKeysNotSaved);
            written = false;
        }
        // Marked written only when nothing failed and the model still equals the snapshot, so
        // edits made during the write stay unwritten.
        if (written && m_Model.assignments() == *sent)
            m_Model.MarkWritten();
        showKeyPage();
    });
    showKeyPage();
}

void MousePage::syncAssignments() {
    const std::vector<std::string>& names = m_Device.MacroNames();
    // Macro names are refreshed first, so the key-set's macro list matches before assignments are
    // shown.
    const bool macrosChanged = names != m_Model.macroNames();
    if (macrosChanged) {
        m_Model.SetMacroNames(names);
        m_KeySet->FillMacroList(names);
    }
    const std::vector<KeyAssignmentRecord>& list = m_Device.KeyAssignments();
    if (list != m_Model.assignments()) {
        // SetAssignments loses the selection; the selected position is selected again afterwards.
        const int selected = m_Model.selectedPosition();
        m_Model.SetAssignments(list);
        if (selected >= 0)
            m_Model.SelectKey(selected);
    } else if (macrosChanged && m_Model.selectedPosition() >= 0) {
        // With unchanged assignments but new macro names, the selected key is shown again so a
        // renamed macro's caption updates.
        m_Model.ShowCurrent();
    }
}

void MousePage::showKeyPage() {
    const int position = m_Model.selectedPosition();
    // A position of -1 hides the key page and leaves every button unchecked.
    m_KeySet->ShowPage(position >= 0);
    for (std::size_t p = 0; p < m_KeyButtons.size(); ++p) {
        const QSignalBlocker block(m_KeyButtons[p]);
        m_KeyButtons[p]->setChecked(static_cast<int>(p) == position);
    }
    if (position >= 0) {
        const std::string assigned =
            keys::KeyCaption(m_Model.current(), m_Translate, m_Device.MacroNames());
        m_KeySet->ShowKeyTitle(buttonName(position) + QStringLiteral("  →  ") +
                               QString::fromStdString(assigned));
    }
    m_KeySet->ShowControls(m_Model.controls(), m_Translate);
    m_KeySet->EnableActions(m_Model.actionsEnabled());
}

// ---- stages and report rate ----

bool MousePage::runStageRoute(Route route, int index, QObject* sender) {
    // False when the sender is not a button, so such a route enables nothing and selects nothing.
    const auto checked = [sender] {
        const auto* button = qobject_cast<QAbstractButton*>(sender);
        return button != nullptr && button->isChecked();
    };
    switch (route) {
        case Route::DpiStageEnable:
            watch(m_Device.SetStageEnabled(index, checked()));
            return true;
        case Route::DpiStageSelect:
            // Only the option that became selected names the new active stage.
            if (checked())
                watch(m_Device.SetActiveStage(index));
            return true;
        // Dragging only shows the step and its value; the device is written when the slider sends
        // DpiSlider, with the step converted to counts by the scale.
        case Route::DpiSliderDrag:
            if (const auto* slider = qobject_cast<QAbstractSlider*>(sender))
                showStage(index, slider->value());
            return true;
        case Route::DpiSlider:
            if (const auto* slider = qobject_cast<QAbstractSlider*>(sender))
                watch(m_Device.SetStageResolution(
                    index, m_Device.Scale().cpiOf(static_cast<std::uint32_t>(slider->value()))));
            return true;
        case Route::DpiEdit:
            if (const auto* edit = qobject_cast<QLineEdit*>(sender)) {
                // An empty edit is the lowest resolution (step 0).
                const std::uint32_t cpi = edit->text().isEmpty() ? 0u : edit->text().toUInt();
                watch(m_Device.SetStageResolution(index, cpi));
            }
            return true;
        case Route::DpiStageColour: {
            // Checked before Stages().stage(index) is read.
            if (index < 0 || index >= kStages)
                return true;
            const std::optional<QColor> picked =
                m_PickColour(stageColour(m_Device.Stages().stage(index)));
            if (picked)
                watch(m_Device.SetStageColour(index, static_cast<std::uint8_t>(picked->red()),
                                              static_cast<std::uint8_t>(picked->green()),
                                              static_cast<std::uint8_t>(picked->blue())));
            return true;
        }
        case Route::PollingRate:
            // Only the option that became checked sets the rate.
            if (checked())
                watch(m_Device.SetReportRate(index));
            return true;
        default:
            return false;
    }
}

void MousePage::watch(const MouseChange& change) {
    // A refused change is told at once; the write's callback then stays silent about its result.
    if (change.result != mouse::StageResult::Done)
        tell(mouse::stageResultText(change.result));
    m_LastWrite = change.write;
    std::weak_ptr<bool> alive = m_Alive;
    const bool refused = change.result != mouse::StageResult::Done;
    change.write.onDone([this, alive, refused](int result) {
        if (alive.expired())
            return;
        // A write that reached the device but whose profile was not saved gets its own message.
        if (!refused && result == kResultProfileNotSaved)
            tell(kSettingNotSaved);
        else if (!refused && result != kResultOk)
            tell(kSettingWriteFailed);
        // The controls show what the device holds, whatever the outcome.
        showStages();
    });
    // Shown at once and again when the write ends, since the device's values may change in
    // between.
    showStages();
}

void MousePage::showStage(int n, int step) {
    const mouse::StepScale scale = m_Device.Scale();
    if (auto* slider = control<QAbstractSlider>(QStringLiteral("DPI_slider_%1").arg(n))) {
        const QSignalBlocker block(slider);
        // The range follows the scale's highest step; the edit shows the counts of that step only
        // when the scale is known, else stays empty.
        slider->setRange(0, scale.highestStep());
        slider->setValue(step);
    }
    if (auto* edit = control<QLineEdit>(QStringLiteral("DPI_edit_%1").arg(n))) {
        const QSignalBlocker block(edit);
        edit->setText(scale.known() ? QString::number(scale.cpiOf(static_cast<std::uint32_t>(step)))
                                    : QString());
    }
}

void MousePage::showStages() {
    const mouse::DpiStages& stages = m_Device.Stages();
    const int active = stages.active();
    const std::size_t enabled = stages.enabledCount();
    for (int n = 0; n < kStages; ++n) {
        const DpiStageRecord record = stages.stage(n);
        const bool on = record.enabled != 0;
        // The record's X resolution is used as the slider step.
        showStage(n, record.dpiX());
        if (auto* row = control<QWidget>(QStringLiteral("DPI_layout_%1").arg(n))) {
            // Every control of the row except its enable box follows the stage's enabled flag.
            for (QWidget* child : row->findChildren<QWidget*>())
                if (child->objectName() != QStringLiteral("DPI_enable_check_%1").arg(n))
                    child->setEnabled(on);
        }
        if (auto* check = control<QAbstractButton>(QStringLiteral("DPI_enable_check_%1").arg(n))) {
            const QSignalBlocker block(check);
            check->setChecked(on);
            // The active stage and the last one in the cycle cannot leave it.
            check->setEnabled(n != active && !(on && enabled <= 1));
        }
        if (auto* select = control<QAbstractButton>(QStringLiteral("DPI_select_check_%1").arg(n))) {
            const QSignalBlocker block(select);
            select->setChecked(n == active);
        }
        if (auto* colour = control<QAbstractButton>(QStringLiteral("DPI_color_option_%1").arg(n)))
            colour->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #888;")
                                      .arg(hexColour(stageColour(record))));
    }
    // A rate outside 0-4 leaves every option unchecked.
    const int rate = m_Device.ReportRate();
    for (int k = 0; k < kReportRates; ++k) {
        if (auto* option =
                control<QAbstractButton>(QStringLiteral("polling_rate_option_%1").arg(k))) {
            const QSignalBlocker block(option);
            option->setChecked(k == rate);
        }
    }
}

}  // namespace qm::ui
