#pragma once

#include <QPointer>
#include <QWidget>

class CaptureCanvas;
class QScreen;

// The full-screen window of one display during a capture: frameless, above other windows (full
// screen under the window manager), covering exactly its screen, holding one canvas that fills it,
// and taking the keyboard when shown. Hiding or closing the panel gives back a cursor the canvas
// hid. Main thread only.
class CapturePanel : public QWidget {
    Q_OBJECT
public:
    // The panel takes the canvas as its child.
    CapturePanel(QScreen* screen, CaptureCanvas* canvas);
    ~CapturePanel() override;

    CaptureCanvas* canvas() const { return m_canvas; }
    // Shows the panel over its screen and gives the canvas the keyboard.
    void present();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<CaptureCanvas> m_canvas;
    QPointer<QScreen> m_screen;
};
