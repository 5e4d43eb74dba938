#pragma once

#include "Works/WarmPalette.h"

#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class DisplayLink;
class QPainter;

// The wheat field, birds and motes of the works tab's backdrop, drawn over the sky. Every frame is
// a pure function of the canvas size, the inset, the palette and the scene time, so the same
// inputs always give the same picture; the widget only asks for frames (at most 58 a second) while
// it is not paused, and shows the t = 0 picture while it is.
class SceneCanvas : public QWidget {
public:
    // The scene's only source of variety: fract(sin(127·i + 311·k) × 43758.5453).
    static double noise(int i, int k);

    // One stalk of a wheat row: its foot's x, its tip, its lean (radians) and its ear's grains
    // from the lowest to the one at the tip.
    struct Stalk {
        int index = 0;
        double x = 0;
        double height = 0;
        double lean = 0;
        QPointF tip;
        std::array<QPointF, 8> grains;
        std::array<double, 8> grainAngles{};  // radians, ear angle included
    };
    struct Bird {
        int index = 0;
        QPointF body;
        double alpha = 0;
        double beat = 0;
    };
    struct Mote {
        int index = 0;
        QPointF centre;
        double radius = 0;
        double alpha = 0;
    };
    // What one frame draws, in canvas points (origin top-left).
    struct Scene {
        std::vector<Stalk> back;
        std::vector<Stalk> front;
        std::vector<Bird> birds;  // only the ones drawn (alpha above 0)
        std::vector<Mote> motes;
    };
    // Empty for a size that is not finite or beyond any screen: then only the sky shows.
    static Scene scene(QSizeF size, double t, double leadingInset);
    static double clearCentre(double width, double leadingInset);
    static double clearHalfWidth(double width, double leadingInset);

    // The grain ellipse, built once.
    static const QPainterPath& grain();
    static void drawBirds(QPainter& painter, QSizeF size, double t, const QColor& color);
    static void drawMotes(QPainter& painter, QSizeF size, double t, const QColor& color);
    // A whole frame (without the sky).
    static void draw(QPainter& painter, QSizeF size, double t, const WarmPalette& palette, double leadingInset);

    // The scene time of now: seconds since 2001-01-01 00:00 UTC on the host clock.
    static double sceneTimeNow();

    SceneCanvas(const WarmPalette* palette, bool paused, double leadingInset, QWidget* parent = nullptr);
    ~SceneCanvas() override;

    // null: the palette follows this widget's colour scheme at every repaint.
    void setPalette(const WarmPalette* palette);
    void setPaused(bool paused);
    bool paused() const { return m_paused; }
    void setLeadingInset(double inset);
    // The scene time of the last frame drawn (0 while paused).
    double sceneTime() const { return m_paused ? 0.0 : m_time; }
    bool frameTimerRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTimer();

    const WarmPalette* m_palette = nullptr;
    bool m_paused = true;
    double m_leadingInset = 0;
    double m_time = 0;
    std::unique_ptr<DisplayLink> m_link;
};
