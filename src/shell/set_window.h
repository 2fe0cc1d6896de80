// CSetWnd: the settings window ("setwnd.ui"): the language choice, the home page button and the
// software and firmware update list. Opening it starts the update workers (the check, then the
// downloads the user confirms, both off the UI thread); closing it cancels and joins them.
// A downloaded package is never run: its row offers to open its folder, or the package itself
// with the desktop's handler (xdg-open) when the user asks.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "update/update_workers.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace qm {
class Dispatcher;
}
namespace qm::app {
class Languages;
}

namespace qm::shell {

class CSetWnd final : public QDialog, private update::UpdateListener {
    Q_OBJECT

public:
    struct Hooks {
        // The user chose a language (an index of the language list); false when nothing changed.
        std::function<bool(int)> chooseLanguage;
        // Every row was answered and none can be updated: the main window clears its badge.
        std::function<void()> clearUpdateBadge;
        // The OpenRGB SDK server: whether it runs, and the switch (false with why when it could
        // not start).
        std::function<bool()> sdkServerOn;
        std::function<bool(bool on, std::string& why)> setSdkServer;
    };

    // languages and ui (the GUI thread's dispatcher) must outlive the window.
    CSetWnd(QWidget* parent, const app::Languages& languages, Dispatcher& ui, Hooks hooks);
    ~CSetWnd() override;

    // Opens the settings window of owner, modal and centred over it, or brings the one already
    // open to the front. It deletes itself when closed.
    static CSetWnd* Open(QWidget* owner, const app::Languages& languages, Dispatcher& ui,
                         Hooks hooks);

    void ApplyTexts();

    // The window's state (update::WindowStatus) and a row's (update::RowStatus).
    int WindowStatus() const { return m_WindowStatus; }
    int RowStatus(int row) const;
    int RowCount() const { return static_cast<int>(m_Rows.size()); }
    // Where a row's package was saved, empty before.
    std::string SavedPackage(int row) const;
    // The check has asked about every row.
    bool CheckFinished() const { return m_CheckFinished; }

protected:
    void done(int result) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        QCheckBox* check = nullptr;
        QLabel* installed = nullptr;
        QLabel* offered = nullptr;
        QLabel* state = nullptr;
        QLabel* progress = nullptr;
        QPushButton* openFolder = nullptr;
        QPushButton* openPackage = nullptr;
        update::RowCheck result;
        bool checked = false;  // the check has asked the service about it
        int status = update::kRowUpToDate;
        std::string saved;
        std::string error;
    };

    void buildRows();
    void setWindowStatus(int status);
    void setRowStatus(int row, int status);
    void showRow(int row);
    void updateButton();
    void confirmDownloads();
    void stopWorkers();

    void OnRowChecked(int row, const update::RowCheck& check) override;
    void OnCheckDone(int windowStatus) override;
    void OnRowStatus(int row, int status) override;
    void OnRowProgress(int row, int percent, double received) override;
    void OnRowDownloaded(int row, const update::PackageDownload& download) override;
    void OnDownloadsDone() override;

    const app::Languages& m_Languages;
    Hooks m_Hooks;
    QWidget* m_Root = nullptr;
    std::vector<Row> m_Rows;
    int m_WindowStatus = update::kWindowAsking;
    bool m_CheckFinished = false;
    std::string m_LastCheckDate;
    std::string m_Folder;
    std::unique_ptr<update::UpdateWorkers> m_Workers;
};

}  // namespace qm::shell
