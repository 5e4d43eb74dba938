#pragma once

#include "Base/Geometry.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QWidget>

#include <optional>
#include <vector>

class Pasteboard;
class ScreenPinRecords;

// A picture to pin on the screen: its PNG, the decoded image and its pixel size. The point size
// follows the resolution the PNG states (72 dpi when none), or the image's device pixel ratio.
struct PinPicture {
    QByteArray png;
    QImage image;
    QSize pixels;

    QSizeF pointSize() const;

    // Only a PNG whose first image reads (within the decoder's pixel bound) makes a picture.
    static std::optional<PinPicture> fromPNG(const QByteArray& png);
    static PinPicture make(QImage image, QByteArray png);
};

// One pinned picture: a frameless floating window the size of the picture in points, that never
// takes the keyboard; dragging moves it, a double click closes it. It keeps the pin records
// (hovered, frame) up to date while it is shown.
class PinWindow : public QWidget {
    Q_OBJECT
public:
    PinWindow(PinPicture picture, Pasteboard* pasteboard, ScreenPinRecords& records);
    ~PinWindow() override;

    const PinPicture& picture() const { return m_picture; }
    Pasteboard* pasteboard() const { return m_pasteboard; }
    std::uint32_t windowNumber() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class ScreenPins;
    void recordFrame();
    void forget();

    PinPicture m_picture;
    Pasteboard* m_pasteboard;
    ScreenPinRecords& m_records;
    QPoint m_dragOffset;
};

// The pin manager: opens pinned pictures on the screen under the pointer and keeps them.
class ScreenPins {
public:
    static ScreenPins& shared();

    // Opens `picture` as a pin, centred under the pointer on its screen (the primary screen
    // otherwise) and kept inside that screen, or centred on `near` when given (Qt coordinates).
    PinWindow* show(PinPicture picture, std::optional<QRect> near, Pasteboard* pasteboard);
    // Opens `picture` as a pin covering exactly `frame` (the window system's bottom-left
    // coordinates), as a capture pins its selection in place.
    PinWindow* show(PinPicture picture, const Rect& frame, Pasteboard* pasteboard);

    // The pins open now.
    std::vector<PinWindow*> pins() const;
    void closeAll();

private:
    std::vector<QPointer<PinWindow>> m_pins;
};
