#pragma once

#include "Base/Published.h"

#include <QAbstractButton>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVariantAnimation;

// A row of chips that may be wider than the room it gets: the content (at its ideal width) scrolls
// sideways in a viewport without scroll bars. An edge beyond which chips are hidden fades out (20
// wide, 32 while the pointer is over the strip); while the pointer is over the strip an arrow at
// each such edge pages the row; a vertical wheel over the strip scrolls it sideways.
class FileSearchOverflowStrip : public QWidget {
    Q_OBJECT
public:
    // The edges beyond which content is hidden.
    struct Edges {
        bool leading = false;
        bool trailing = false;
        bool operator==(const Edges&) const = default;
    };
    struct Range {
        double lower = 0;
        double upper = 0;
    };

    // The strip's scroll and hover state. Main thread only; `edges` and `hovering` publish only
    // real changes.
    class Scroller {
    public:
        static constexpr double edgeTolerance = 0.5;
        static constexpr double lineStep = 12;  // points per wheel line

        QPointer<QScrollArea> scrollView;
        Published<Edges> edges;
        Published<bool> hovering{false};

        bool canScrollLeft() const { return edges.value().leading; }
        bool canScrollRight() const { return edges.value().trailing; }
        // From the content's start to the greatest offset that still fills the viewport; none
        // without a scroll view or with an empty viewport.
        std::optional<Range> scrollRange() const;
        double offset() const;
        void updateEdges();
        // Scrolls at once by `distance` (negative: left), within scrollRange().
        void scroll(double distance);
        // By the viewport less 48, at least 24.
        void page(bool left);
        // Hovering: the pointer inside the viewport and the window active.
        void updateHover();
        // Whether `event`, delivered to `receiver`, is a vertical wheel that scrolled the strip
        // (and so is consumed). Pointer events inside the strip also update `hovering`.
        bool handlePointer(QObject* receiver, QEvent* event);
    };

    explicit FileSearchOverflowStrip(QWidget* content, QWidget* parent = nullptr);
    ~FileSearchOverflowStrip() override;

    QWidget* content() const { return m_content; }
    QScrollArea* scrollArea() const { return m_scrollArea; }
    Scroller& scroller() { return m_scroller; }
    QAbstractButton* leftArrow() const;
    QAbstractButton* rightArrow() const;
    // The width of each fade now (20 at rest, 32 while hovering, animated between).
    double fadeWidth() const;
    // Whether the fade at each edge is painted now.
    bool fadesLeading() const { return m_edges.leading; }
    bool fadesTrailing() const { return m_edges.trailing; }
    // The colour the fades take: the panel's material with `tint` over it (the host's own fill).
    QColor fadeColor() const;
    void setFadeTint(const QColor& tint);
    // Jumps a running hover animation to its end.
    void finishAnimation();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Arrow;
    class Fades;

    void edgesChanged();
    void hoveringChanged(bool hovering);
    void setHoverAmount(double amount);
    void applyMask();
    void placeArrows();
    void connectWindow();
    void disconnectWindow();

    QWidget* m_content;
    QScrollArea* m_scrollArea;
    Scroller m_scroller;
    Fades* m_fades;
    QColor m_fadeTint{0, 0, 0, 0};
    Arrow* m_left;
    Arrow* m_right;
    double m_hoverAmount = 0;
    Edges m_edges;
    bool m_hovering = false;
    QVariantAnimation* m_animation;
    QPointer<QWidget> m_window;
    bool m_filtering = false;
    Published<Edges>::Subscription m_edgesSubscription;
    Published<bool>::Subscription m_hoverSubscription;
};
