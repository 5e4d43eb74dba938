#pragma once

#include "Base/Geometry.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;

// The dark card in a lower corner of the capture that lists the keys of the current state, with a
// footer button that stops (or resumes) showing it in future captures. Clicks pass through the
// card except on that button. Main thread only.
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

    const std::vector<Row>& currentRows() const { return m_rows; }
    double opacity() const { return m_opacity; }
    QPushButton* footerButton() const { return m_footer; }

    std::function<void()> onTogglePermanentHide;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    std::vector<Row> m_rows;
    bool m_permanentlyHidden = false;
    bool m_built = false;
    double m_opacity = 1;
    int m_labelColumn = 10;
    int m_contentWidth = 140;
    QPushButton* m_footer = nullptr;
};
