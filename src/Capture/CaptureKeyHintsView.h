#pragma once

#include "Base/Geometry.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QGraphicsOpacityEffect;
class QPushButton;

// The dark card in a lower corner of the capture that lists the keys of the current state, with a
// footer button that stops (or resumes) showing it in future captures. Clicks pass through the
// card to the canvas except on that button. Laid out in its own top-left coordinates. Main thread.
class CaptureKeyHintsView : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QStringList keys;
        QString label;
        bool operator==(const Row&) const = default;
    };

    explicit CaptureKeyHintsView(QWidget* parent = nullptr);

    // Rebuilds the card and its size only when the rows or the flag changed.
    void update(const std::vector<Row>& rows, bool permanentlyHidden);
    // Fades the visible card when the pointer or the loupe is near it (both in the parent's
    // widget coordinates).
    void updateOpacity(std::optional<QPointF> pointer, std::optional<QRectF> loupeFrame);
    // The footer button's action.
    void footerTapped();

    const std::vector<Row>& currentRows() const { return m_rows; }
    bool permanentlyHidden() const { return m_permanentlyHidden; }
    double opacity() const { return m_opacity; }
    // How often the card was rebuilt (tests).
    int rebuildCount() const { return m_rebuilds; }

    QWidget* contentStack() const { return m_contentStack; }
    QWidget* divider() const { return m_divider; }
    QPushButton* footerButton() const { return m_footer; }

    std::function<void()> onTogglePermanentHide;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QWidget* m_contentStack = nullptr;
    QWidget* m_divider = nullptr;
    QPushButton* m_footer = nullptr;
    QGraphicsOpacityEffect* m_fade = nullptr;
    std::vector<Row> m_rows;
    bool m_permanentlyHidden = false;
    double m_opacity = 1;
    int m_rebuilds = 0;
};
