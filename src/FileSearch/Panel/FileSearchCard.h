#pragma once

#include <QWidget>

class QGraphicsDropShadowEffect;
class QPainter;
class QPalette;

// A floating block of the search panel: the translucent material clipped to a rounded rectangle,
// an inner border of 0.5 in the primary colour and a black shadow of radius 10 offset 4 down. With
// the look switched off it draws nothing (the expanded panel's blocks lie flat).
class FileSearchCard : public QWidget {
    Q_OBJECT
public:
    struct Look {
        bool background = false;
        double radius = 16;
        double borderOpacity = 0;  // 0: no border
        double shadowOpacity = 0;  // 0: no shadow
        bool operator==(const Look&) const = default;
    };
    // The compact panel's card: radius 16 (or `radius`), border at 10 %, shadow at 25 %.
    static Look floating(double radius = 16) { return {true, radius, 0.10, 0.25}; }
    static Look flat() { return {}; }

    explicit FileSearchCard(QWidget* parent = nullptr);

    const Look& look() const { return m_look; }
    void setLook(const Look& look);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    QGraphicsDropShadowEffect* m_shadow = nullptr;
};

// Paints the search panel's rounded block into `rect`: the material (when `background`) and the
// inner border of width 0.5 at `borderOpacity` (when above 0).
void paintSearchCard(QWidget* widget, const QRectF& rect, double radius, bool background, double borderOpacity);
// The same with a painter of one's own, in the colours of `palette`.
void paintSearchCard(QPainter& painter, const QPalette& palette, const QRectF& rect, double radius, bool background,
                     double borderOpacity);
