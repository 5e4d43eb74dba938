#include "Clipboard/Floating/ScreenPins.h"

#include "Platform/Host.h"
#include "Platform/Pointer.h"
#include "Shared/BoundedImageDecoder.h"
#include "Shared/ScreenPinRecords.h"
#include "Shared/Window/ScreenGeometry.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>

QSizeF PinPicture::pointSize() const
{
    if (image.devicePixelRatio() > 1) return QSizeF(pixels) / image.devicePixelRatio();
    const double dpi = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : 72;
    const double scale = dpi > 0 && std::abs(dpi - 72) > 0.5 ? 72 / dpi : 1;
    return QSizeF(pixels) * scale;
}

std::optional<PinPicture> PinPicture::fromPNG(const QByteArray& png)
{
    static const QByteArray signature = QByteArray::fromHex("89504e470d0a1a0a");
    if (!png.startsWith(signature)) return std::nullopt;
    std::optional<QImage> image = BoundedImageDecoder::decode(png);
    if (!image || image->isNull() || image->width() < 1 || image->height() < 1) return std::nullopt;
    return make(std::move(*image), png);
}

PinPicture PinPicture::make(QImage image, QByteArray png)
{
    PinPicture picture;
    picture.pixels = image.size();
    picture.image = std::move(image);
    picture.png = std::move(png);
    return picture;
}

// ---- PinWindow

PinWindow::PinWindow(PinPicture picture, Pasteboard* pasteboard, ScreenPinRecords& records)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_picture(std::move(picture)), m_pasteboard(pasteboard), m_records(records)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    const QSizeF points = m_picture.pointSize();
    resize(std::max(1, qRound(points.width())), std::max(1, qRound(points.height())));
}

PinWindow::~PinWindow() { forget(); }

std::uint32_t PinWindow::windowNumber() const { return std::uint32_t(const_cast<PinWindow*>(this)->winId()); }

void PinWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), m_picture.image);
}

void PinWindow::mousePressEvent(QMouseEvent* event)
{
    m_dragOffset = event->globalPosition().toPoint() - pos();
}

void PinWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - m_dragOffset);
}

void PinWindow::mouseDoubleClickEvent(QMouseEvent*) { close(); }

void PinWindow::enterEvent(QEnterEvent*)
{
    const std::uint32_t number = windowNumber();
    m_records.hovered.withLock([&](std::set<std::uint32_t>& set) { set.insert(number); });
}

void PinWindow::leaveEvent(QEvent*)
{
    const std::uint32_t number = windowNumber();
    m_records.hovered.withLock([&](std::set<std::uint32_t>& set) { set.erase(number); });
}

void PinWindow::moveEvent(QMoveEvent*) { recordFrame(); }
void PinWindow::resizeEvent(QResizeEvent*) { recordFrame(); }
void PinWindow::hideEvent(QHideEvent*) { forget(); }

void PinWindow::recordFrame()
{
    if (!isVisible()) return;
    const Rect frame = ScreenGeometry::fromQt(frameGeometry());
    const std::uint32_t number = windowNumber();
    m_records.frames.withLock([&](std::map<std::uint32_t, Rect>& frames) { frames[number] = frame; });
}

void PinWindow::forget()
{
    if (!internalWinId()) return;
    const std::uint32_t number = std::uint32_t(internalWinId());
    m_records.frames.withLock([&](std::map<std::uint32_t, Rect>& frames) { frames.erase(number); });
    m_records.hovered.withLock([&](std::set<std::uint32_t>& set) { set.erase(number); });
}

// ---- ScreenPins

ScreenPins& ScreenPins::shared() { return *Host::current().service<ScreenPins>(); }

PinWindow* ScreenPins::show(PinPicture picture, std::optional<QRect> near, Pasteboard* pasteboard)
{
    auto* pin = new PinWindow(std::move(picture), pasteboard, ScreenPinRecords::shared());
    const Point pointer = Host::current().pointer().location();
    const QPoint at(qRound(pointer.x), qRound(pointer.y));
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    QRect frame(QPoint(), pin->size());
    frame.moveCenter(near ? near->center() : (screen && screen->geometry().contains(at) ? at : screen ? screen->availableGeometry().center() : at));
    if (screen) {
        const QRect area = screen->availableGeometry();
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    }
    pin->move(frame.topLeft());
    pin->show();
    pin->raise();
    pin->recordFrame();
    std::erase_if(m_pins, [](const QPointer<PinWindow>& p) { return p.isNull(); });
    m_pins.emplace_back(pin);
    return pin;
}

PinWindow* ScreenPins::show(PinPicture picture, const Rect& frame, Pasteboard* pasteboard)
{
    auto* pin = new PinWindow(std::move(picture), pasteboard, ScreenPinRecords::shared());
    const QRect at = ScreenGeometry::toQt(frame);
    pin->setGeometry(QRect(at.topLeft(), QSize(std::max(1, at.width()), std::max(1, at.height()))));
    pin->show();
    pin->raise();
    pin->recordFrame();
    std::erase_if(m_pins, [](const QPointer<PinWindow>& p) { return p.isNull(); });
    m_pins.emplace_back(pin);
    return pin;
}

std::vector<PinWindow*> ScreenPins::pins() const
{
    std::vector<PinWindow*> open;
    for (const QPointer<PinWindow>& pin : m_pins)
        if (pin && pin->isVisible()) open.push_back(pin);
    return open;
}

void ScreenPins::closeAll()
{
    for (const QPointer<PinWindow>& pin : m_pins)
        if (pin) delete pin.data();
    m_pins.clear();
}
