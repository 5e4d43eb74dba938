#pragma once

#include "Base/ObserverList.h"
#include "Works/WarmPalette.h"

#include <QWidget>

class SceneCanvas;

// The sky gradient with the wheat field over it. Takes no input.
class WarmScene : public QWidget {
public:
    // A null palette follows the widget's colour scheme at every repaint.
    WarmScene(const WarmPalette* palette, bool paused, double leadingInset, QWidget* parent = nullptr);

    void setPalette(const WarmPalette* palette);
    void setPaused(bool paused);
    void setLeadingInset(double inset);
    SceneCanvas* canvas() const { return m_canvas; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const WarmPalette* m_palette;
    SceneCanvas* m_canvas;
};

// The works tab's backdrop: the warm scene in the palette of the colour scheme, moving while
// `animating` holds and reduce motion is off; it follows a change of reduce motion at once.
class CorvelBackdrop : public QWidget {
public:
    CorvelBackdrop(bool animating, double leadingInset, QWidget* parent = nullptr);

    void setAnimating(bool animating);
    bool animating() const { return m_animating; }
    bool paused() const;
    WarmScene* scene() const { return m_scene; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void evaluate();

    bool m_animating;
    WarmScene* m_scene;
    Subscription m_reduceMotion;
};
