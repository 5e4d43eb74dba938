#pragma once

#include "Base/ObserverList.h"
#include "FileSearch/Query/FileSearchKind.h"

#include <QWidget>

#include <array>

class FileSearchModel;
class FileSearchOverflowStrip;
class SearchFilterButton;

// The compact panel's row of file-type chips on a translucent capsule 36 high: "不限" and one chip
// per kind. It shows the first of three rows that fits: the chips with symbols, the chips without,
// or the chips with symbols in a strip that scrolls sideways. It keeps no state; each chip toggles
// its kind in the model for the files scope.
class FileSearchTypeCapsule : public QWidget {
    Q_OBJECT
public:
    enum class Shown { withSymbols, withoutSymbols, scrolling };
    static constexpr int capsuleHeight = 36;
    static constexpr int sidePadding = 12;

    FileSearchTypeCapsule(FileSearchModel& model, double inset, QWidget* parent = nullptr);
    ~FileSearchTypeCapsule() override;

    FileSearchModel& model;
    const double inset;
    int chipHeight() const;

    void refresh();
    Shown shown() const { return m_shown; }
    // The chip of `kind` in a row (the scrolling row's chips have symbols).
    SearchFilterButton* chip(Shown row, FileSearchKind kind) const;
    FileSearchOverflowStrip* overflowStrip() const { return m_strip; }
    // The outline over the capsule's edge; it takes no clicks.
    QWidget* outline() const { return m_outline; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* chips(bool withSymbols, std::array<SearchFilterButton*, 9>& out, QWidget* parent);
    void choose();
    void scheduleRefresh();

    std::array<std::array<SearchFilterButton*, 9>, 3> m_chips{};
    QWidget* m_withSymbols;
    QWidget* m_withoutSymbols;
    FileSearchOverflowStrip* m_strip;
    QWidget* m_outline;
    Shown m_shown = Shown::withSymbols;
    bool m_refreshScheduled = false;
    std::vector<Subscription> m_subscriptions;
};
