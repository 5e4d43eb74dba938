#pragma once

#include "Base/ObserverList.h"
#include "Base/Published.h"
#include "Settings/WorksLook.h"
#include "Shared/Config/AppConfig.h"
#include "Shared/SettingsTab.h"
#include "Shared/UI/SettingsItem.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class ClipboardController;
class ConfigStore;
class ContentIndexing;
class DisplayModelSource;
class FileIndexing;
class PerformanceMonitor;
class HoverReader;
class NativeTilingStatus;
class QLabel;
class QVBoxLayout;
class SettingsSearchField;
class SettingsSearchResults;
class SettingsSelection;
class UpdaterLink;
class VisualEffect;
enum class PermissionKind;

// One page's row in the sidebar: its badge (the emblem for the works page), its title and, when
// the page needs attention, an orange dot whose tool tip says why.
class SidebarRow : public QWidget {
    Q_OBJECT
public:
    static constexpr double badgeSize = 22;

    SidebarRow(SettingsTab tab, QWidget* parent = nullptr);
    SettingsTab tab() const { return m_tab; }
    void setAttention(const std::optional<QString>& attention);
    std::optional<QString> attention() const { return m_attention; }
    QWidget* attentionDot() const { return m_dot; }
    void setInk(const QColor& ink);

private:
    SettingsTab m_tab;
    QLabel* m_title;
    QWidget* m_dot;
    std::optional<QString> m_attention;
};

// A page row as a button: selected it is white on the accent, hovered tinted at 0.07.
class SidebarButton : public QAbstractButton {
    Q_OBJECT
public:
    SidebarButton(SettingsTab tab, QWidget* parent = nullptr);
    SidebarRow* row() const { return m_row; }
    bool selected() const { return m_selected; }
    void setLook(bool selected, bool warm, const WorksLook::Palette& palette);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SidebarRow* m_row;
    HoverReader* m_hover;
    bool m_selected = false;
    bool m_warm = false;
    WorksLook::Palette m_palette;
};

// The sidebar's footer: the program's version, and the newer release when one is known.
class SidebarVersion : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarVersion(QWidget* parent = nullptr);
    void setVersion(const QString& display, const std::optional<QString>& available, const QColor& ink);
    QLabel* versionLabel() const { return m_version; }
    QLabel* updateLabel() const { return m_update; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_version;
    QLabel* m_update;
    HoverReader* m_hover;
};

// The permissions a settings page can ask the permission guide for.
enum class SettingsPermission { pasteboard, fullDiskAccess };

// The settings window's content: the 190-point sidebar (search field, the page list or the search
// results, the version footer) beside the page of the selected tab. A page is built each time it is
// shown and brought up to date in place on every publish of what it shows.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 190;
    static constexpr int maxResults = 12;
    static constexpr QSize minimumContentSize{700, 500};
    static constexpr QSize idealContentSize{720, 580};

    // Builds a page's widget; the view refreshes a SearchableForm page in place on every publish.
    using PageBuilder = std::function<QWidget*(SettingsView& view)>;

    struct Services {
        ConfigStore* configStore = nullptr;
        AppState* state = nullptr;
        SettingsSelection* selection = nullptr;
        NativeTilingStatus* tiling = nullptr;
        // The version of a newer release, when one is known.
        std::function<std::optional<QString>()> availableUpdate;
        // The version shown in the footer.
        std::function<QString()> versionDisplay;
        // Pages built so far; the others show a placeholder.
        std::map<SettingsTab::Case, PageBuilder> pages;
        // The clipboard controller, when the program has one.
        ClipboardController* clipboard = nullptr;
        // Starts the permission guide for one permission.
        std::function<void(SettingsPermission)> startPermissionGuide;
        // The performance monitor (the host's when none is given).
        std::shared_ptr<PerformanceMonitor> performance;
        // The file-name and content indexes, when the program has them.
        std::shared_ptr<FileIndexing> fileIndex;
        std::shared_ptr<ContentIndexing> contentIndex;
        // The displays the display page lists (the host's display model when none is given).
        std::shared_ptr<DisplayModelSource> displays;
        // The updater the general page shows (one with nothing to tell when none is given).
        UpdaterLink* updater = nullptr;
        // Starts the permission guide for the listed permissions (the general page).
        std::function<void(const std::vector<PermissionKind>&)> startPermissionGuides;
        // Ends the program and starts it again (AppState::relaunch when none is given).
        std::function<void(bool showSettings)> relaunch;
    };

    explicit SettingsView(Services services, QWidget* parent = nullptr);
    ~SettingsView() override;

    const Services& services() const { return m_services; }
    SettingsSelection& selection() const { return *m_services.selection; }

    // The settings matching the query, at most 12.
    std::vector<const SettingsItem*> searchResults() const;
    std::optional<QString> attention(SettingsTab tab) const;
    bool dragToSnap() const;
    // Return in the search field.
    void openFirstResult();
    void open(const SettingsItem& item);

    // Brings everything in line with the selection, the configuration and the state now (the view
    // does this itself once each publish has been stored).
    void render();

    QWidget* page() const { return m_page; }
    SettingsSearchField* searchField() const { return m_search; }
    SettingsSearchResults* results() const { return m_results; }
    QWidget* pageList() const { return m_pageList; }
    SidebarButton* sidebarButton(SettingsTab tab) const;
    SidebarVersion* footer() const { return m_footer; }
    QWidget* sidebar() const { return m_sidebar; }
    VisualEffect* sidebarMaterial() const { return m_material; }
    QSize sizeHint() const override { return idealContentSize; }
    QSize minimumSizeHint() const override { return minimumContentSize; }

    // A page with only the tab's header, for a tab whose page cannot be built from the services
    // given (the program gives every tab a page and the services it needs).
    static QWidget* emptyPage(SettingsTab tab);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRender();
    void showPage(SettingsTab tab);

    Services m_services;
    QWidget* m_sidebar;
    VisualEffect* m_material;
    SettingsSearchField* m_search;
    QWidget* m_pageList;
    std::vector<SidebarButton*> m_buttons;
    SettingsSearchResults* m_results;
    SidebarVersion* m_footer;
    QVBoxLayout* m_pageArea;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_backdrop;  // behind everything on the works tab
    std::optional<SettingsTab> m_pageTab;
    bool m_renderScheduled = false;
    std::vector<Subscription> m_subscriptions;
};
