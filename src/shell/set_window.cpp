/*
 * Builds the settings dialog from its skin layout, wires its buttons and switches, and runs the
 * update list. The constructor turns each entry of the update table into a Row, shows it, and then
 * gives the rows' records in that same order to UpdateWorkers. The workers report back through the
 * UpdateListener overrides, which use those row indexes. Each report changes a Row and redraws it
 * through showRow, while setWindowStatus keeps the ring, image and status text matched to
 * m_WindowStatus. Row checks stay disabled until the check is done; confirmDownloads queues the
 * ticked, offered rows, and done and the destructor stop the workers.
 */
#include "set_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>

#include <chrono>

#include "app/autostart.h"
#include "app/languages.h"
#include "platform/local_time.h"
#include "platform/trace.h"
#include "skin.h"
#include "small_window.h"
#include "update/update_time.h"

namespace qm::shell {
namespace {

namespace up = qm::update;

constexpr const char* kHomePage = "https://www.quillmark.net/";

// The language list's names as their speakers write them.
QString languageName(const std::string& locale) {
    // rfind at position 0 can only match at the start, so this is a prefix test: "zh_CN" and "zh"
    // both give the Chinese name, and a locale with no known prefix is shown as its own code.
    if (locale.rfind("zh", 0) == 0)
        return QStringLiteral("简体中文");
    if (locale.rfind("en", 0) == 0)
        return QStringLiteral("English");
    return QString::fromStdString(locale);
}

// Finds a descendant of root by object name and type. A null result means the layout lacks that
// control, and the callers skip it or check it later.
template <typename T>
T* child(QWidget* root, const char* name) {
    return root->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

CSetWnd::CSetWnd(QWidget* parent, const app::Languages& languages, Dispatcher& ui, Hooks hooks)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_Languages(languages),
      m_Hooks(std::move(hooks)),
      m_Folder(up::UpdateDataFolder()) {
    setObjectName(QStringLiteral("SetWnd"));
    setWindowTitle(QStringLiteral("Quillmark"));
    // Every named control below is looked up under m_Root, so a skin that lacks a control just
    // leaves that feature unwired.
    m_Root = BuildSkinnedContent(this, QStringLiteral("setwnd.ui"));
    ConnectTitleButtons(this);
    // Both buttons reject, and reject goes through done, which stops the workers.
    for (const char* name : {"closebtn", "laterbtn"}) {
        if (auto* button = child<QAbstractButton>(m_Root, name))
            connect(button, &QAbstractButton::clicked, this, &QDialog::reject);
    }
    if (auto* home = child<QAbstractButton>(m_Root, "homepage_btn"))
        connect(home, &QAbstractButton::clicked, this,
                [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHomePage))); });
    if (auto* hide = child<QAbstractButton>(m_Root, "set_in_update_wnd_btn")) {
        connect(hide, &QAbstractButton::clicked, this, [this] {
            if (auto* hint = child<QWidget>(m_Root, "update_tishi_layout"))
                hint->hide();
            // The same 630x500 floor that Open gives the window.
            resize(630, 500);
        });
    }
    if (auto* update = child<QAbstractButton>(m_Root, "update_fw_and_ap")) {
        connect(update, &QAbstractButton::clicked, this, [this] {
            // Page 1 is the confirm page; confirmDownloads returns the stack to page 0.
            if (auto* tabs = child<QStackedWidget>(m_Root, "get_update_tab_layout"))
                tabs->setCurrentIndex(1);
        });
    }
    if (auto* ok = child<QAbstractButton>(m_Root, "update_OK_btn"))
        connect(ok, &QAbstractButton::clicked, this, [this] { confirmDownloads(); });
    // "Start with the desktop": the user's autostart entry, read as it is now; a write that
    // fails leaves the choice as it was and says why.
    if (auto* autostart = child<QCheckBox>(m_Root, "autostart_check")) {
        // Read again each time the window is built, so the box shows the entry as it is now.
        autostart->setChecked(app::isAutostartOn());
        connect(autostart, &QCheckBox::toggled, this, [autostart](bool on) {
            std::string why;
            if (app::setAutostart(on, why)) {
                autostart->setToolTip(QString());
                return;
            }
            trace("settings: autostart: " + why);
            // Without the blocker, putting the box back would fire toggled again and try the
            // opposite write.
            const QSignalBlocker quiet(autostart);
            autostart->setChecked(!on);
            autostart->setToolTip(QString::fromStdString(why));
        });
    }
    // The OpenRGB SDK server: off until the user turns it on; a start that fails says why.
    if (auto* sdk = child<QCheckBox>(m_Root, "sdk_server_check")) {
        // With no switch hook the box is hidden. sdkServerOn may be empty, so the && guards the
        // call.
        sdk->setVisible(static_cast<bool>(m_Hooks.setSdkServer));
        sdk->setChecked(m_Hooks.sdkServerOn && m_Hooks.sdkServerOn());
        connect(sdk, &QCheckBox::toggled, this, [this, sdk](bool on) {
            std::string why;
            if (m_Hooks.setSdkServer && m_Hooks.setSdkServer(on, why)) {
                sdk->setToolTip(QString());
                return;
            }
            trace("settings: sdk server: " + why);
            const QSignalBlocker quiet(sdk);
            sdk->setChecked(!on);
            sdk->setToolTip(QString::fromStdString(why));
        });
    }
    if (auto* combo = child<QComboBox>(m_Root, "Language_combox_info")) {
        for (const app::LanguageEntry& entry : m_Languages.list())
            combo->addItem(languageName(entry.name));
        // activated fires only on a user choice, so ApplyTexts' setCurrentIndex cannot re-choose a
        // language. Items are added in list order, so the combo index is the language index.
        connect(combo, &QComboBox::activated, this, [this](int index) {
            if (m_Hooks.chooseLanguage)
                m_Hooks.chooseLanguage(index);
        });
    }

    // Fills m_LastCheckDate, which the "latest" status text shows. An unreadable file is only
    // traced; the other results carry on silently.
    if (up::LoadLastCheckDate(up::UpdateTimePath(), localTime(std::chrono::system_clock::now()),
                              m_LastCheckDate) == up::LastCheckState::Unreadable)
        trace("update: " + up::UpdateTimePath() + " cannot be read; it is left as it is");
    // Rows must exist before updateButton and before the workers get their records. ApplyTexts
    // comes last so that the status and row texts are translated.
    buildRows();
    setWindowStatus(up::kWindowAsking);
    updateButton();
    ApplyTexts();

    // The listener base is private, so the reference can only be taken inside the class.
    up::UpdateListener& listener = *this;
    m_Workers = std::make_unique<up::UpdateWorkers>(ui, listener, up::ServiceFromEnvironment(),
                                                    m_Folder, up::UpdateTimePath());
    std::vector<up::UpdateRecord> records;
    // Records go in m_Rows order, so a row index the workers report is also an index into m_Rows
    // and the table.
    for (const Row& row : m_Rows)
        records.push_back(row.result.record);
    m_Workers->StartCheck(records);
}

CSetWnd::~CSetWnd() {
    // Stops the workers so that no report reaches a window being destroyed. stopWorkers is a no-op
    // when done has already run.
    stopWorkers();
}

CSetWnd* CSetWnd::Open(QWidget* owner, const app::Languages& languages, Dispatcher& ui,
                       Hooks hooks) {
    if (owner != nullptr) {
        // Only direct, visible children count. With no owner, or with only hidden ones, a new
        // window is made.
        for (auto* open : owner->findChildren<CSetWnd*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (open->isVisible()) {
                open->raise();
                open->activateWindow();
                return open;
            }
        }
    }
    auto* window = new CSetWnd(owner, languages, ui, std::move(hooks));
    // The window deletes itself on close, and its destructor stops the workers.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    // At least 630x500, even when the skin's size hint is smaller.
    window->resize(window->sizeHint().expandedTo(QSize(630, 500)));
    CentreOver(window, owner);
    window->show();
    return window;
}

void CSetWnd::buildRows() {
    QWidget* list = child<QWidget>(m_Root, "device_update_list_info");
    if (list != nullptr && list->layout() == nullptr)
        new QVBoxLayout(list);
    const std::vector<up::UpdateRecord> table = up::UpdateTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        Row row;
        row.result.record = table[i];
        QWidget* item = list != nullptr
                            ? loadLayout(QStringLiteral("device_Update_list_item.ui"), list)
                            : nullptr;
        if (item == nullptr)
            item = new QWidget(list);
        // The row's table index, stored on its widget.
        item->setProperty("row", static_cast<int>(i));
        if (list != nullptr)
            list->layout()->addWidget(item);
        row.widget = item;
        row.check = child<QCheckBox>(item, "check_name_select");
        row.installed = child<QLabel>(item, "update_installed");
        row.offered = child<QLabel>(item, "update_offered");
        row.state = child<QLabel>(item, "update_state_text");
        row.progress = child<QLabel>(item, "update_progress_value");
        row.openFolder = child<QPushButton>(item, "update_open_folder");
        row.openPackage = child<QPushButton>(item, "update_open_package");
        if (row.check != nullptr) {
            row.check->setText(QString::fromStdString(table[i].name));
            // Checks stay disabled until OnCheckDone knows which rows can be updated.
            row.check->setEnabled(false);
            connect(row.check, &QCheckBox::toggled, this, [this] { updateButton(); });
        }
        if (row.openFolder != nullptr) {
            connect(row.openFolder, &QPushButton::clicked, this, [this] {
                QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(m_Folder)));
            });
        }
        if (row.openPackage != nullptr) {
            // Captures the index, not the Row, so growth of m_Rows cannot leave it stale. The path
            // is read at click time, so the latest saved package opens.
            connect(row.openPackage, &QPushButton::clicked, this, [this, i] {
                // A program with its argument, never a shell: the desktop decides what opens it.
                const QString path = QString::fromStdString(m_Rows[i].saved);
                // An empty path does nothing. A failed start is only traced.
                if (!path.isEmpty() && !QProcess::startDetached(QStringLiteral("xdg-open"), {path}))
                    tracef("update: xdg-open %s could not be started", qPrintable(path));
            });
        }
        m_Rows.push_back(row);
        // Called after push_back because showRow indexes m_Rows.
        showRow(static_cast<int>(i));
    }
}

int CSetWnd::RowStatus(int row) const {
    // Out-of-range rows give -1 here and an empty string below.
    return row >= 0 && row < RowCount() ? m_Rows[row].status : -1;
}

std::string CSetWnd::SavedPackage(int row) const {
    return row >= 0 && row < RowCount() ? m_Rows[row].saved : std::string();
}

void CSetWnd::ApplyTexts() {
    TranslateTexts(m_Root, m_Languages);
    // The OpenRGB SDK server: off until the user turns it on; a start that fails says why.
    if (auto* sdk = child<QCheckBox>(m_Root, "sdk_server_check")) {
        sdk->setVisible(static_cast<bool>(m_Hooks.setSdkServer));
        sdk->setChecked(m_Hooks.sdkServerOn && m_Hooks.sdkServerOn());
        connect(sdk, &QCheckBox::toggled, this, [this, sdk](bool on) {
            std::string why;
            if (m_Hooks.setSdkServer && m_Hooks.setSdkServer(on, why)) {
                sdk->setToolTip(QString());
                return;
            }
            trace("settings: sdk server: " + why);
            const QSignalBlocker quiet(sdk);
            sdk->setChecked(!on);
            sdk->setToolTip(QString::fromStdString(why));
        });
    }
    if (auto* combo = child<QComboBox>(m_Root, "Language_combox_info")) {
        const QSignalBlocker quiet(combo);
        // Blocked so that restoring the current language fires no index signals.
        combo->setCurrentIndex(m_Languages.current());
    }
    // Redrawn because the status text and every row's state text are translated strings.
    setWindowStatus(m_WindowStatus);
    for (int i = 0; i < RowCount(); ++i)
        showRow(i);
}

void CSetWnd::setWindowStatus(int status) {
    m_WindowStatus = status;
    if (auto* ring = child<QWidget>(m_Root, "update_status_ring"))
        ring->setVisible(status == up::kWindowAsking || status == up::kWindowBusy);
    if (auto* image = child<QWidget>(m_Root, "update_status_image"))
        image->setVisible(status == up::kWindowLatest);
    if (auto* text = child<QLabel>(m_Root, "Update_Status_text")) {
        std::string shown = m_Languages.TranslateKey(up::WindowStatusKey(status));
        // For example, the translated "latest" text is followed directly by the stored date
        // string, with nothing between them.
        if (status == up::kWindowLatest)
            shown += m_LastCheckDate;
        text->setText(QString::fromStdString(shown));
    }
}

void CSetWnd::setRowStatus(int row, int status) {
    m_Rows[row].status = status;
    showRow(row);
}

void CSetWnd::showRow(int index) {
    Row& row = m_Rows[index];
    if (row.installed != nullptr)
        row.installed->setText(QString::fromStdString(row.result.installedText()));
    if (row.offered != nullptr)
        row.offered->setText(QString::fromStdString(row.result.offeredText()));
    if (row.state != nullptr) {
        // A row the service did not answer is not called up to date.
        const bool unanswered = row.checked && !row.result.answered();
        // A row the check has not reached gets an empty key, and the *key test then leaves its
        // text empty without a translation lookup.
        const char* key = !row.checked ? ""
                          : unanswered ? "UpdateNoAnswerText"
                                       : up::RowStatusKey(row.status);
        row.state->setText(QString::fromStdString(*key ? m_Languages.TranslateKey(key) : ""));
        // The tooltip gives the check's error for an unanswered row and otherwise the download
        // error.
        const std::string why = unanswered ? row.result.error : row.error;
        row.state->setToolTip(QString::fromStdString(why));
    }
    if (row.progress != nullptr)
        row.progress->setVisible(row.status == up::kRowDownloading);
    // The folder and package buttons appear only for a downloaded row with a saved path. A failed
    // download clears the path, so they hide again.
    const bool saved = row.status == up::kRowDownloaded && !row.saved.empty();
    if (row.openFolder != nullptr)
        row.openFolder->setVisible(saved);
    if (row.openPackage != nullptr)
        row.openPackage->setVisible(saved);
    // This only ever disables. Enabling is left to OnCheckDone and OnDownloadsDone.
    if (row.check != nullptr &&
        (row.status == up::kRowNoUpdate || row.status == up::kRowInstalling))
        row.check->setEnabled(false);
}

void CSetWnd::updateButton() {
    bool any = false;
    for (const Row& row : m_Rows)
        any = any || (row.check != nullptr && row.check->isEnabled() && row.check->isChecked());
    if (auto* update = child<QWidget>(m_Root, "update_fw_and_ap")) {
        update->setEnabled(any);
        update->setVisible(any);
    }
}

void CSetWnd::confirmDownloads() {
    std::vector<std::pair<int, up::RowCheck>> queued;
    for (int i = 0; i < RowCount(); ++i) {
        Row& row = m_Rows[i];
        const bool checked = row.check != nullptr && row.check->isChecked();
        // Failed rows count as offered, so they can be tried again.
        const bool offered = row.status == up::kRowUpdatable || row.status == up::kRowUpdatable2 ||
                             row.status == up::kRowFailed;
        if (!offered)
            continue;
        // An offered row left unticked is declined: its check is disabled. For statuses
        // updatable-ticked, failed-unticked and up-to-date, only the first is queued, the second
        // is disabled and the third is skipped.
        if (!checked) {
            if (row.check != nullptr)
                row.check->setEnabled(false);
            continue;
        }
        setRowStatus(i, up::kRowWaiting);
        // Each queued row takes its check result, which carries the record the download needs.
        queued.emplace_back(i, row.result);
    }
    if (auto* update = child<QWidget>(m_Root, "update_fw_and_ap"))
        update->setEnabled(false);
    if (auto* tabs = child<QStackedWidget>(m_Root, "get_update_tab_layout"))
        tabs->setCurrentIndex(0);
    // With nothing queued the window keeps its status, and the page switch above still happens.
    if (!queued.empty() && m_Workers) {
        setWindowStatus(up::kWindowBusy);
        m_Workers->Download(queued);
    }
}

void CSetWnd::OnRowChecked(int row, const up::RowCheck& check) {
    // An index out of range is ignored here, and in the other handlers too.
    if (row < 0 || row >= RowCount())
        return;
    m_Rows[row].result = check;
    // Marks the row as reached, so showRow starts showing its state text.
    m_Rows[row].checked = true;
    setRowStatus(row, check.status);
}

void CSetWnd::OnCheckDone(int windowStatus) {
    m_CheckFinished = true;
    for (Row& row : m_Rows) {
        if (row.check == nullptr)
            continue;
        // Every row that is neither no-update nor up-to-date becomes enabled and ticked by
        // default; the others are unticked and disabled.
        const bool offered = row.status != up::kRowNoUpdate && row.status != up::kRowUpToDate;
        row.check->setEnabled(offered);
        row.check->setChecked(offered);
    }
    updateButton();
    setWindowStatus(windowStatus);
    // The badge is cleared only when the overall result is "latest".
    if (windowStatus == up::kWindowLatest && m_Hooks.clearUpdateBadge)
        m_Hooks.clearUpdateBadge();
}

void CSetWnd::OnRowStatus(int row, int status) {
    if (row >= 0 && row < RowCount())
        setRowStatus(row, status);
}

void CSetWnd::OnRowProgress(int row, int percent, double) {
    if (row < 0 || row >= RowCount() || m_Rows[row].progress == nullptr)
        return;
    // Only the percentage is shown, for example "42%". The received amount is not used.
    m_Rows[row].progress->setText(QStringLiteral("%1%").arg(percent));
}

void CSetWnd::OnRowDownloaded(int row, const up::PackageDownload& download) {
    if (row < 0 || row >= RowCount())
        return;
    // The path is kept only on success, so a failed row never offers to open an old package.
    m_Rows[row].saved = download.ok ? download.path : std::string();
    m_Rows[row].error = download.error;
    setRowStatus(row, download.ok ? up::kRowDownloaded : up::kRowFailed);
}

void CSetWnd::OnDownloadsDone() {
    for (Row& row : m_Rows) {
        // Enabled but left with whatever tick it had, so updateButton decides the button.
        if (row.check != nullptr && row.status == up::kRowFailed)
            row.check->setEnabled(true);  // a failed row may be tried again
    }
    updateButton();
    // Saved is not installed: the packages wait for the user.
    setWindowStatus(up::kWindowUpdates);
}

void CSetWnd::stopWorkers() {
    if (m_Workers) {
        // The pointer is reset after Stop, so a second call is a no-op.
        m_Workers->Stop();
        m_Workers.reset();
    }
}

void CSetWnd::done(int result) {
    // Accept and reject both end here, so the workers stop as soon as the dialog finishes, before
    // it is deleted.
    stopWorkers();
    QDialog::done(result);
}

void CSetWnd::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange)
        UpdateZoomButtons(this);
    QDialog::changeEvent(event);
}

void CSetWnd::mousePressEvent(QMouseEvent* event) {
    // The base handler is not called: a press anywhere on the frameless window starts a move.
    StartWindowMove(this, event);
}

}  // namespace qm::shell
