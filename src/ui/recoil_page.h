// The mouse's recoil page (CShootControlUI, built from "ShootControl.ui" into a host widget):
// the four patterns ("shoot_gun_op_" n, with a picture of each in "shoot_image_display_switch"),
// the thirty shots of the one on show ("bullet_op_" b, previous and next), the shot editor (X and
// Y corrections with their directions, the pause) and the buttons that write the four patterns to
// the mouse, reset a pattern to its default, import and export one. It works on the mouse's
// pattern files; the write runs on the mouse's worker and its result comes back through the
// ticket, on the UI thread. Its controls act through its own connections: a host that also routes
// their events by name leaves the recoil routes to it (OwnsRoute).
#pragma once

#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/event_routes.h"
#include "device/model/mouse_device.h"
#include "device_page.h"
#include "mouse/recoil_store.h"

class QWidget;

namespace qm::ui {

class RecoilPlot;

class CShootControlUI final {
public:
    // The file an export writes (save true) or an import reads; empty when the user cancelled.
    using PickFile = std::function<QString(bool save)>;

    // Builds the page into host; pickFile null: the desktop's file dialogs.
    CShootControlUI(QWidget* host, CTessarinMouseDevice& mouse, const PageServices& services,
                    PickFile pickFile = {});
    ~CShootControlUI();
    CShootControlUI(const CShootControlUI&) = delete;
    CShootControlUI& operator=(const CShootControlUI&) = delete;

    // The routes of the page's own controls, which it runs itself.
    static bool OwnsRoute(app::Route route);

    // ---- the page's operations ----
    // Each pattern whose file is missing or unreadable gets its default; the shot on show, if any
    // (none before the first SelectShot), is shown again.
    void InitShootPage();
    // n clamped to 0-3; the pattern's picture and its shot on show.
    void SelectPattern(int n);
    // b clamped to 0-29; loads it.
    void SelectShot(int b);
    void PreviousShot();
    void NextShot();
    // The shot on show from its file into the editor; nothing while no shot is shown.
    void LoadShot();
    // The editor into the shot's six events in its file (the rest of the file kept). False when
    // no shot is shown or the file could not be written.
    bool SaveShot();
    // The pattern's default file over its own, then shown.
    bool ResetPattern();
    // A copy of path becomes the pattern on show, when it is a pattern of 30 shots; otherwise
    // nothing changes and the user is told.
    bool ImportPattern(const std::string& path);
    bool ExportPattern(const std::string& path);
    // The editor's values saved first (a direction just changed, an edit not left yet), then the
    // four patterns sent to the mouse on its worker. A failure is told when the ticket completes.
    WorkTicket WriteShootBlock();

    // The files may have changed outside the page (the command line): shows them again.
    void Refresh();
    void ApplyTexts();

    const mouse::RecoilCursor& Cursor() const { return m_Cursor; }
    QWidget* root() const { return m_Root; }

private:
    template <typename T>
    T* find(const QString& name) const;
    QString text(const std::string& key) const;
    void tell(const std::string& key) const;
    void connectControls();
    // The direction checks' texts follow their states.
    void showDirections();
    void showPicture(std::size_t n);
    // Saves the editor when it was changed since the shot was shown.
    void commitEdits();
    void showSelection();

    QPointer<QWidget> m_Root;
    CTessarinMouseDevice& m_Mouse;
    PageServices m_Services;
    PickFile m_PickFile;
    mouse::RecoilStore m_Store;
    mouse::RecoilCursor m_Cursor;
    std::array<QPointer<RecoilPlot>, mouse::kRecoilPatternCount> m_Plots;
    bool m_Showing = false;  // the page fills its controls: their signals are its own
    bool m_Edited = false;   // the editor differs from the file
    std::unique_ptr<QObject> m_Connections;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};

using RecoilPage = CShootControlUI;

// The recoil page in host, showing pattern 0's first shot. host and mouse must outlive it.
std::unique_ptr<RecoilPage> createRecoilPage(QWidget* host, CTessarinMouseDevice& mouse,
                                             const PageServices& services,
                                             RecoilPage::PickFile pickFile = {});

}  // namespace qm::ui
