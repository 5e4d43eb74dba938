#pragma once

#include "Base/Published.h"
#include "Settings/WorksLook.h"
#include "Shared/UI/SettingsItem.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class HoverReader;
class QLabel;
class QVBoxLayout;
class SettingsSelection;

// One result: the page's badge, the title over the page's name; the whole row takes the click.
// Selected (the result last opened) it is white on the accent, hovered it is tinted at 0.07.
class SettingsResultRow : public QAbstractButton {
    Q_OBJECT
public:
    SettingsResultRow(const SettingsItem& item, QWidget* parent = nullptr);

    SettingsItem::ID anchor() const { return m_id; }
    bool selected() const { return m_selected; }
    void setLook(bool selected, bool warm, const WorksLook::Palette& palette);
    QLabel* titleLabel() const { return m_title; }
    QLabel* pageLabel() const { return m_page; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsItem::ID m_id;
    QLabel* m_title;
    QLabel* m_page;
    HoverReader* m_hover;
    bool m_selected = false;
    bool m_warm = false;
    WorksLook::Palette m_palette;
};

// The sidebar's list of matching settings, or one line when nothing matches.
class SettingsSearchResults : public QWidget {
    Q_OBJECT
public:
    SettingsSearchResults(SettingsSelection& selection, std::function<void(const SettingsItem&)> open, QWidget* parent = nullptr);
    ~SettingsSearchResults() override;

    // Shows these results (already ranked and cut) in the given look.
    void setResults(std::vector<const SettingsItem*> results, bool warm, const WorksLook::Palette& palette);
    const std::vector<SettingsResultRow*>& rows() const { return m_rows; }
    QLabel* emptyLabel() const { return m_empty; }

private:
    void restyle();

    SettingsSelection& m_selection;
    std::function<void(const SettingsItem&)> m_open;
    std::vector<const SettingsItem*> m_results;
    std::vector<SettingsResultRow*> m_rows;
    QVBoxLayout* m_layout;
    QLabel* m_empty;
    bool m_warm = false;
    WorksLook::Palette m_palette;
    Published<std::optional<SettingsItem::ID>>::Subscription m_opened;
};
