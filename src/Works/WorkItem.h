#pragma once

#include "Base/ObserverList.h"
#include "Works/Work.h"
#include "Works/WarmPalette.h"

#include <QAbstractButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class CapsuleLabel;
class QLabel;
class WorkIconTile;

// Which work's link the pointer is over (one per host), and whether that pushed the pointing hand:
// before the system's own link pointer exists it pushes the cursor once, and every push is popped
// once, also when a row leaves the screen while hovered. Main thread.
class WorkLinkHover {
public:
    static std::shared_ptr<WorkLinkHover> shared();
    ~WorkLinkHover();

    const std::optional<QString>& id() const { return m_id; }
    bool cursorPushed() const { return m_cursorPushed; }
    void enter(const QString& id);
    void leave(const std::optional<QString>& id);
    [[nodiscard]] Subscription addObserver(std::function<void()> observer) { return m_observers.add(std::move(observer)); }

private:
    std::optional<QString> m_id;
    bool m_cursorPushed = false;
    ObserverList<> m_observers;
};

// A work's name as a link to its page: underlined, with its arrow moved up and right, while hovered.
class WorkLink : public QAbstractButton {
public:
    WorkLink(Work work, const WarmPalette& palette, std::shared_ptr<WorkLinkHover> hover, QWidget* parent = nullptr);
    bool hovered() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Work m_work;
    const WarmPalette* m_palette;
    std::shared_ptr<WorkLinkHover> m_hover;
    Subscription m_subscription;
};

// The tags of a row: kind and in-use, then the user count; on one line when they fit, else the
// count on a second line.
class WorkTags : public QWidget {
public:
    WorkTags(std::vector<CapsuleLabel*> status, CapsuleLabel* count, QWidget* parent = nullptr);
    bool twoLines() const { return twoLines(width()); }
    bool twoLines(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowWidth(bool withCount) const;
    std::vector<CapsuleLabel*> m_status;
    CapsuleLabel* m_count;
};

// One cell of the works grid: the tile, the title, the one-line summary and the tags.
class WorkItem : public QWidget {
public:
    WorkItem(Work work, bool isCurrent, std::optional<std::int64_t> userCount, const WarmPalette& palette,
             std::shared_ptr<WorkLinkHover> hover, QWidget* parent = nullptr);

    const Work& work() const { return m_work; }
    WorkIconTile* tile() const { return m_tile; }
    QWidget* title() const { return m_title; }
    WorkLink* link() const { return m_link; }
    QLabel* summary() const { return m_summary; }
    WorkTags* tags() const { return m_tags; }
    // The texts of the tags, in order.
    QStringList tagTexts() const;

private:
    Work m_work;
    WorkIconTile* m_tile;
    QWidget* m_title;
    WorkLink* m_link = nullptr;
    QLabel* m_summary;
    WorkTags* m_tags;
    std::vector<CapsuleLabel*> m_tagList;
};
