#pragma once

#include "Platform/StatusBar.h"

#include <QPointer>
#include <QMenu>

#include <map>
#include <optional>
#include <vector>

// A simulated status-bar item: records every change in order; the button's width at the variable
// length is scripted (by default the image's width); a hover asks the tool-tip provider; a click
// opens the menu as the status bar would.
class SimStatusItem final : public StatusItem {
public:
    struct Change {
        enum class Kind { length, image, label, value, toolTipAdded, toolTipRemoved, visible, menu };
        Kind kind;
        double length = 0;
        StatusImage image;
        QString text;
        int tag = 0;
        bool flag = false;
    };
    // How wide a square item is.
    static constexpr double thickness = 22;

    explicit SimStatusItem(double length);
    ~SimStatusItem() override;

    void setLength(double length) override;
    double length() const override { return m_length; }
    void setImage(const StatusImage& image) override;
    double buttonWidth() const override;
    void setAccessibilityLabel(const QString& label) override;
    void setAccessibilityValue(const QString& value) override;
    int addToolTipRect(ToolTipProvider provider) override;
    void removeToolTip(int tag) override;
    void setVisible(bool visible) override;
    void setMenu(QMenu* menu) override;

    // What happened to the item, in order; and forgetting it.
    const std::vector<Change>& changes() const { return m_changes; }
    std::vector<Change> takeChanges() { return std::exchange(m_changes, {}); }
    // The state now.
    const StatusImage& image() const { return m_image; }
    QString accessibilityLabel() const { return m_label; }
    QString accessibilityValue() const { return m_value; }
    bool isVisible() const { return m_visible; }
    QMenu* menu() const { return m_menu; }
    // The tags of the tool-tip areas registered now.
    std::vector<int> toolTipTags() const;

    // The button's width at the variable length (none: the image's width).
    void setScriptedButtonWidth(std::optional<double> width) { m_scriptedWidth = width; }
    // The pointer rests on the button: the text of the tool tip, none without a tool-tip area.
    std::optional<QString> hover() const;
    // A click with either button: the menu is about to show, then shown (at `at`, in Qt's global
    // coordinates). Returns whether there was a menu.
    bool click(QPoint at = QPoint(0, 0));

private:
    template <typename Fill>
    void record(Change::Kind kind, Fill fill)
    {
        Change c;
        c.kind = kind;
        fill(c);
        m_changes.push_back(std::move(c));
    }

    double m_length;
    StatusImage m_image;
    QString m_label;
    QString m_value;
    bool m_visible = true;
    QPointer<QMenu> m_menu;
    std::map<int, ToolTipProvider> m_toolTips;
    int m_nextTag = 1;
    std::optional<double> m_scriptedWidth;
    std::vector<Change> m_changes;
    std::function<void(SimStatusItem*)> m_onGone;
    friend class SimStatusBar;
};

// The simulated status bar: the items made (the last one is the program's), and a scripted
// screen-reader flag.
class SimStatusBar final : public StatusBar {
public:
    std::unique_ptr<StatusItem> makeItem(double length) override;
    bool isVoiceOverRunning() const override { return m_voiceOver; }

    void setVoiceOverRunning(bool running) { m_voiceOver = running; }
    // The last item made while it exists (items are owned by their callers).
    SimStatusItem* item() const;

private:
    bool m_voiceOver = false;
    std::shared_ptr<SimStatusItem*> m_last = std::make_shared<SimStatusItem*>(nullptr);
};
