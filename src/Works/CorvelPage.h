#pragma once

#include "Base/ObserverList.h"
#include "Works/Work.h"
#include "Works/WarmPalette.h"

#include <QScrollArea>

#include <memory>
#include <optional>
#include <vector>

class AuthorAvatar;
class ComingSoonItem;
class CorvelUserCounts;
class FeedbackNote;
class QGridLayout;
class StatChip;
class WorkItem;
class WorkLinkHover;

// The works page: the hero with the programme's title and counts, the author block with the
// avatar, one row per work with its live user count, the feedback card and the footer, all in the
// warm palette of the colour scheme, over a transparent ground (the window draws the backdrop).
// Scrolls without visible scroll bars. Refreshes the user counts each time the window is shown.
class CorvelPage : public QScrollArea {
public:
    // Who is running: compared with each work to find the one in use.
    struct Identity {
        std::optional<QString> bundleIdentifier;
        std::optional<QString> bundleName;
    };
    static Identity runningIdentity();
    static bool isCurrent(const Work& work, const Identity& identity);
    // Open-source works first, otherwise in catalogue order.
    static std::vector<Work> ordered(std::vector<Work> works);

    CorvelPage(bool windowVisible, std::shared_ptr<CorvelUserCounts> counts, std::vector<Work> catalogue,
               Identity identity = runningIdentity(), QWidget* parent = nullptr);
    // With the host's counts and the catalogue.
    explicit CorvelPage(bool windowVisible, QWidget* parent = nullptr);
    ~CorvelPage() override;

    void setWindowVisible(bool visible);
    const WarmPalette& warmPalette() const;

    // What is shown, for tests and the self-test.
    std::vector<WorkItem*> items() const;
    ComingSoonItem* comingSoon() const { return m_comingSoon; }
    QStringList chipTexts() const;
    FeedbackNote* feedback() const { return m_feedback; }
    AuthorAvatar* avatar() const { return m_avatar; }
    QWidget* grid() const { return m_gridHost; }
    int columns() const { return m_columns; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void layOutGrid();
    void refreshCounts();
    void cancelRefresh();

    bool m_windowVisible;
    std::shared_ptr<CorvelUserCounts> m_counts;
    std::vector<Work> m_catalogue;
    Identity m_identity;
    std::shared_ptr<WorkLinkHover> m_hover;
    Subscription m_countsSubscription;
    std::shared_ptr<void> m_refresh;
    const WarmPalette* m_builtPalette = nullptr;

    QWidget* m_content = nullptr;
    QWidget* m_gridHost = nullptr;
    QGridLayout* m_grid = nullptr;
    std::vector<QWidget*> m_cells;
    std::vector<WorkItem*> m_items;
    std::vector<StatChip*> m_chips;
    ComingSoonItem* m_comingSoon = nullptr;
    FeedbackNote* m_feedback = nullptr;
    AuthorAvatar* m_avatar = nullptr;
    int m_columns = 0;
};
