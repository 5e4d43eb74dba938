#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class HoverReader;

// The button of a filter menu row (SearchFilterMenuButton::Trigger).
class SearchFilterMenuTrigger : public QAbstractButton {
    Q_OBJECT
public:
    explicit SearchFilterMenuTrigger(QWidget* parent = nullptr);

    std::function<std::vector<QAction*>()> items = [] { return std::vector<QAction*>{}; };
    std::optional<QString> value;

    // The button's action: pops a fresh menu up 3 below the trigger's bottom-left, at least as
    // wide as the trigger, with no item placed under the pointer.
    void openMenu();
    // The menu opened last, while it is open.
    QMenu* openedMenu() const { return m_menu; }
    HoverReader& hoverReader() const { return *m_hover; }

    QSize sizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent*) override { }
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QPointer<QMenu> m_menu;
    HoverReader* m_hover;
};

// The transparent button laid over a filter menu row: it takes the clicks, carries the tool tip and
// what assistive technology reads (a menu button named by the filter's title, valued by its
// choice), and opens the menu built anew by `items` at each click.
class SearchFilterMenuButton {
public:
    // Builds the menu's items; each item keeps its own enabled flag. The menu takes ownership.
    using Items = std::function<std::vector<QAction*>()>;

    using Trigger = SearchFilterMenuTrigger;

    // The update of the hosted trigger, in order: the items, enabled, the tool tip, the name and
    // the value (cleared when absent).
    static void update(Trigger& trigger, bool isEnabled, const QString& title, const std::optional<QString>& value,
                       const QString& help, Items items);
};

// One filter menu row: the symbol (11 pt in a 15 frame), the title (never cut), in the sidebar a
// flexible space, the value (cut in the middle within 115 on the strip and 84 in the sidebar; in the
// accent colour while the filter is in force) and a small down chevron; a 0.07 fill while hovered.
// The trigger covers it.
class SearchFilterMenuRow : public QWidget {
    Q_OBJECT
public:
    SearchFilterMenuRow(bool onTop, int rowHeight, QWidget* parent = nullptr);

    void set(const QString& title, const std::optional<QString>& value, const QString& symbol, bool active,
             const std::optional<QString>& help, SearchFilterMenuButton::Items items);

    SearchFilterMenuButton::Trigger* trigger() const { return m_trigger; }
    const QString& title() const { return m_title; }
    const std::optional<QString>& value() const { return m_value; }
    bool isActive() const { return m_active; }
    // The value as drawn, and the frames of the parts (for tests and screenshots).
    QString shownValue() const;
    QRect titleRect() const;
    QRect valueRect() const;
    QRect chevronRect() const;
    double valueLimit() const { return m_onTop ? 115 : 84; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int valueWidth() const;

    bool m_onTop;
    int m_rowHeight;
    QString m_title;
    std::optional<QString> m_value;
    QString m_symbol;
    bool m_active = false;
    SearchFilterMenuButton::Trigger* m_trigger;
};
