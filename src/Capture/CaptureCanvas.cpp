#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureCanvasInternals.h"
#include "Capture/CaptureLineTool.h"
#include "Capture/CaptureTool.h"

#include "Capture/AnnotationTextInput.h"
#include "Capture/CaptureOverlayViews.h"
#include "Capture/CaptureSizePopoverView.h"
#include "Platform/Cursors.h"
#include "Platform/DisplayLink.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/Permissions.h"
#include "Platform/PreferenceDomains.h"
#include "Platform/UserDefaults.h"
#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"

#include <QApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

const std::array<Point, 8> CaptureCanvas::handles{Point{0, 0},   Point{0.5, 0}, Point{1, 0},   Point{0, 0.5},
                                                  Point{1, 0.5}, Point{0, 1},   Point{0.5, 1}, Point{1, 1}};

namespace {

// The keyboard cursor scale the system stores: finite and at least 1, else 1.
double systemCursorScale()
{
    auto suite = PreferenceDomains::current().openSuite(QStringLiteral("com.apple.universalaccess"));
    if (!suite) return 1;
    const auto stored = suite->number(QStringLiteral("mouseDriverCursorSize"));
    if (!stored || !std::isfinite(*stored) || *stored < 1) return 1;
    return *stored;
}

QLabel* plainLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

CaptureCanvas::CaptureCanvas(CaptureImage photoIn, CaptureMode modeIn, const std::vector<Rect>& rects,
                             std::vector<CaptureWindowTarget> targets, std::optional<CaptureAnnotations> document,
                             bool canRestore, std::optional<double> cursorScale, QWidget* parent)
    : QWidget(parent), mode(modeIn), m_in(std::make_unique<Internals>())
{
    // The tools; the line tool also places polylines.
    for (const CaptureMark::Kind::Case kind : CaptureMark::Kind::allCases) {
        if (kind == CaptureMark::Kind::line) {
            auto line = std::make_unique<CaptureLineTool>(kind, *this, m_in->styles);
            m_in->polylineTool = line.get();
            m_in->tools[std::size_t(kind)] = std::move(line);
        } else {
            m_in->tools[std::size_t(kind)] = CaptureTool::make(kind, *this, m_in->styles);
        }
    }
    // 1–2. Mode, marks, loupe and keyboard cursor scale.
    isDocument = document.has_value();
    canRestoreHistory = canRestore;
    if (isDocument) {
        annotations = *document;
        keyboardCursorScale = 1;
    } else if (mode == CaptureMode::text) {
        keyboardCursorScale = 1;
    } else {
        loupe = new CaptureLoupe;
        keyboardCursorScale = cursorScale ? *cursorScale : systemCursorScale();
    }
    // 3. Photo and targets; targets synthesised from bare rectangles.
    photo = std::move(photoIn);
    if (targets.empty()) {
        for (std::size_t i = 0; i < rects.size(); ++i) {
            CaptureWindowTarget t;
            t.windowID = std::uint32_t(i + 1);
            t.axFrame = rects[i];
            t.localRect = rects[i];
            targets.push_back(t);
        }
    }
    windowTargets = std::move(targets);
    for (const auto& t : windowTargets) windowRects.push_back(t.localRect);
    // 4. The default hint, localised piece by piece.
    QStringList pieces;
    if (mode == CaptureMode::text) {
        pieces << L("拖选文字或点选区域，松开即复制") << L("滚轮切层级") << L("Tab 仅框窗口") << L("Esc 取消");
    } else {
        pieces << L("拖选或点选区域") << L("滚轮切层级") << L("Tab 仅框窗口") << L("WASD 微调") << L("P 锚点") << L("Esc 取消");
        if (canRestore) pieces << L("R 恢复上次选区");
    }
    selectionHint = pieces.join(QStringLiteral(" · "));
    // 5. The view covers the photo.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    resize(QSizeF(photo.size.width, photo.size.height).toSize());
    // 6. The fixed subviews.
    keyHintsView = new CaptureKeyHintsView;
    styleSubviews();
    // 7. Document or capture mode.
    if (isDocument) {
        m_selection = bounds();
        keyHintsView->setParent(this);
        keyHintsView->hide();
    } else {
        rectangleOverlay = new CaptureRectangleOverlay(this);
        rectangleOverlay->setGeometry(rect());
        rectangleOverlay->update(std::nullopt, false, false);
        overlayView = new CaptureOverlayView(this);
        overlayView->setFrame(bounds());
        overlayView->hide();
        keyHintsView->setParent(this);
        m_in->hint->setParent(this);
        noticeView->setParent(this);
        dimensions->setParent(this);
        if (loupe) loupe->setParent(this);
        for (QWidget* w : {static_cast<QWidget*>(keyHintsView), m_in->hint, noticeView, static_cast<QWidget*>(dimensions)}) {
            w->raise();
            w->hide();
        }
        if (loupe) {
            loupe->raise();
            loupe->hide();
        }
        keyHintsView->onTogglePermanentHide = [this, alive = std::weak_ptr<bool>(m_alive)] {
            if (alive.expired()) return;
            keyHintsPermanentlyHidden = !keyHintsPermanentlyHidden;
            keyHintsSessionOverride.reset();
            if (onKeyHintsHiddenChanged) onKeyHintsHiddenChanged(keyHintsPermanentlyHidden);
            refresh();
            focusCanvas();
        };
    }
    // 8. Document mode refreshes at once.
    if (isDocument) refresh();
    // 9. The accessible name.
    setAccessibleName(mode.title());
}

CaptureTool* CaptureCanvas::activeTool() const { return tool ? &toolFor(*tool) : nullptr; }

CaptureTool& CaptureCanvas::toolFor(CaptureMark::Kind kind) const { return *m_in->tools[std::size_t(kind.value())]; }

int CaptureCanvas::documentDraws() const { return m_in->documentDraws; }

CaptureCanvas::~CaptureCanvas()
{
    *m_alive = false;
    if (m_in->noticeHideWork) currentScheduler().cancel(*m_in->noticeHideWork);
    m_in->noticeHideWork.reset();
    if (m_in->redactionCancelled) m_in->redactionCancelled->write(true);
    if (m_in->redactionScan) *m_in->redactionScan = false;
    viewWillMoveToWindow();
    // A toolbar or popover that no host took (document mode) goes with the canvas.
    if (loadedToolbar && !loadedToolbar->parentWidget()) delete loadedToolbar.data();
    if (loadedSizePopover && !loadedSizePopover->parentWidget()) delete loadedSizePopover.data();
}

void CaptureCanvas::styleSubviews()
{
    hintLabel = plainLabel(nullptr);
    hintLabel->setWordWrap(true);
    hintLabel->setFont(Theme::systemFont(14, QFont::Medium));
    hintLabel->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    m_in->hint = new QWidget;
    m_in->hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_in->hint->setAttribute(Qt::WA_StyledBackground);
    m_in->hint->setObjectName(QStringLiteral("captureHint"));
    m_in->hint->setStyleSheet(QStringLiteral("#captureHint { background: rgba(0,0,0,199); border-radius: 8px; }"));
    hintLabel->setParent(m_in->hint);
    m_in->hint->hide();

    noticeLabel = plainLabel(nullptr);
    noticeLabel->setFont(Theme::systemFont(13, QFont::Medium));
    noticeLabel->setStyleSheet(QStringLiteral("color: white; background: transparent"));
    noticeView = new QWidget;
    noticeView->setAttribute(Qt::WA_TransparentForMouseEvents);
    noticeView->setAttribute(Qt::WA_StyledBackground);
    noticeView->setObjectName(QStringLiteral("captureNotice"));
    noticeView->setStyleSheet(QStringLiteral("#captureNotice { background: rgba(0,0,0,204); border-radius: 8px; }"));
    noticeLabel->setParent(noticeView);
    noticeView->hide();

    dimensions = plainLabel(nullptr);
    dimensions->setFont(Theme::monospacedDigits(Theme::systemFont(12, QFont::Medium)));
    dimensions->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,199); border-radius: 5px"));
    dimensions->hide();
    if (isDocument) {
        // Document mode has none of these on screen; they stay parented for their lifetime.
        for (QWidget* w : {m_in->hint, noticeView, static_cast<QWidget*>(dimensions)}) w->setParent(this), w->hide();
    }
}

// --- Coordinates --------------------------------------------------------------------------------

void CaptureCanvas::setDisplayScale(double scale)
{
    if (!(scale > 0) || scale == m_displayScale) return;
    m_displayScale = scale;
    resize(QSizeF(photo.size.width * scale, photo.size.height * scale).toSize());
    if (rectangleOverlay) rectangleOverlay->setGeometry(rect());
    if (overlayView) overlayView->setFrame(overlayView->frame());
    if (textInput) fitTextInput();
    refresh();
}

QPointF CaptureCanvas::toWidget(Point p) const { return {p.x * m_displayScale, (photo.size.height - p.y) * m_displayScale}; }

Point CaptureCanvas::fromWidget(QPointF p) const { return {p.x() / m_displayScale, photo.size.height - p.y() / m_displayScale}; }

QRectF CaptureCanvas::toWidget(const Rect& r) const
{
    const Rect s = r.standardized();
    return {s.minX() * m_displayScale, (photo.size.height - s.maxY()) * m_displayScale, s.width() * m_displayScale,
            s.height() * m_displayScale};
}

Rect CaptureCanvas::fromWidget(const QRectF& r) const
{
    const QRectF n = r.normalized();
    return Rect(n.left() / m_displayScale, photo.size.height - n.bottom() / m_displayScale, n.width() / m_displayScale,
                n.height() / m_displayScale);
}

QTransform CaptureCanvas::canvasTransform() const
{
    return QTransform(m_displayScale, 0, 0, -m_displayScale, 0, photo.size.height * m_displayScale);
}

void CaptureCanvas::placeChild(QWidget* child, const Rect& frame) const
{
    const QRect g = toWidget(frame).toAlignedRect();
    if (child->geometry() != g) child->setGeometry(g);
}

Size CaptureCanvas::childSize(const QWidget* child) const
{
    return {child->width() / m_displayScale, child->height() / m_displayScale};
}

Rect CaptureCanvas::childFrame(const QWidget* child) const { return fromWidget(QRectF(child->geometry())); }

// --- Selection ----------------------------------------------------------------------------------

void CaptureCanvas::setSelection(std::optional<Rect> value)
{
    const bool changed = value.has_value() != m_selection.has_value() || (value && !(*value == *m_selection));
    m_selection = value;
    if (changed) stopRedaction();
}

void CaptureCanvas::clearSelection(bool keepingPointer, bool keepingParked, bool keepingRatioLock)
{
    if (heldDirection && heldDirection->originalPolygon) stopDirectionRepeat();
    endAnchors();
    polylineNodes.clear();
    polygon.reset();
    selectedAnchor.reset();
    if (m_selection) {
        m_selection.reset();
        stopRedaction();
    }
    finishText(false);
    if (loadedSizePopover && loadedSizePopover->isVisible()) {
        loadedSizePopover->hide();
        refresh();
    }
    annotations = CaptureAnnotations{};
    selectedMark.reset();
    draft.reset();
    tool.reset();
    drag.reset();
    toolbarHidden = false;
    if (!keepingRatioLock) lockedAspectRatio.reset();
    m_in->nudgedWhileSelecting = false;
    wheelRemainder = 0;
    if (!keepingParked) parkedState.reset();
    if (!keepingPointer) {
        hoverChain.clear();
        hoverLevel = 0;
        pointer.reset();
        keyboardPointer.reset();
        restoreSystemCursor();
        stopDirectionRepeat();
    }
    refresh();
}

void CaptureCanvas::setSelectionPolygon(const CapturePolygon& value)
{
    polygon = value;
    setSelection(Rect::from(value.path().boundingRect()));
}

QWidget* CaptureCanvas::hitTest(QPointF widgetPoint)
{
    if (loadedSizePopover && loadedSizePopover->isVisible() && loadedSizePopover->geometry().contains(widgetPoint.toPoint())) {
        QWidget* inside = loadedSizePopover->childAt(loadedSizePopover->mapFrom(this, widgetPoint.toPoint()));
        return inside ? inside : loadedSizePopover.data();
    }
    QWidget* found = childAt(widgetPoint.toPoint());
    if (!found) return this;
    for (QWidget* w = found; w && w != this; w = w->parentWidget())
        if (w == m_in->hint || w == noticeView || w == dimensions) return this;
    return found;
}

// --- Derived state ------------------------------------------------------------------------------

std::optional<Rect> CaptureCanvas::hovered() const
{
    if (m_selection || anchorPoints) return std::nullopt;
    if (hoverLevel < 0 || hoverLevel >= int(hoverChain.size())) return std::nullopt;
    return hoverChain[std::size_t(hoverLevel)];
}

bool CaptureCanvas::isPlacingPolygonMark() const { return anchorPoints && tool == CaptureMark::Kind::polygon; }

std::optional<CaptureMark> CaptureCanvas::selectedAnnotation() const
{
    if (tool || redaction || !selectedMark) return std::nullopt;
    if (*selectedMark < 0 || *selectedMark >= int(annotations.marks.size())) return std::nullopt;
    return annotations.marks[std::size_t(*selectedMark)];
}

std::optional<CaptureMark> CaptureCanvas::editableLine() const
{
    if (redaction || !selectedMark || *selectedMark < 0 || *selectedMark >= int(annotations.marks.size())) return std::nullopt;
    const CaptureMark& mark = annotations.marks[std::size_t(*selectedMark)];
    if (mark.kind != CaptureMark::Kind::arrow && mark.kind != CaptureMark::Kind::line) return std::nullopt;
    if (!tool || (*tool == mark.kind && mark.lineShape)) return mark;
    return std::nullopt;
}

std::optional<CapturePolygon> CaptureCanvas::editableSelectionPolygon() const
{
    if (isDocument || mode != CaptureMode::image || tool || redaction || textInput || anchorPoints) return std::nullopt;
    if (drag && !drag->is<Drag::MoveSelectionVertex>()) return std::nullopt;
    return polygon;
}

bool CaptureCanvas::showsSelectionHandles() const
{
    return !polygon && m_selection && !tool && !redaction && mode == CaptureMode::image
           && (!drag || drag->is<Drag::PendingSelect>());
}

bool CaptureCanvas::canScroll() const
{
    if (isDocument || mode == CaptureMode::text || polygon || anchorPoints || !polylineNodes.empty() || !annotations.marks.empty()
        || drag || !m_selection)
        return false;
    const Rect r = photo.pixelRect(*m_selection);
    return std::min(r.width(), r.height()) >= 32 && r.height() <= 30000 && r.width() * r.height() <= 32'000'000;
}

std::optional<AnnotationStyle> CaptureCanvas::activeAnnotationStyle() const
{
    if (editingMark) return editingMark->style();
    if (const CaptureTool* t = activeTool()) return t->style();
    const auto mark = selectedAnnotation();
    return mark ? mark->style() : std::nullopt;
}

std::optional<AnnotationLineStyle> CaptureCanvas::activeLineStyle() const
{
    if (const CaptureTool* t = activeTool(); t && t->lineStyle()) return t->lineStyle();
    const auto mark = selectedAnnotation();
    if (!mark || (mark->kind != CaptureMark::Kind::arrow && mark->kind != CaptureMark::Kind::line)) return std::nullopt;
    if (mark->lineShape && mark->lineShape->isClosed()) return std::nullopt;
    if (mark->customLineStyle) return mark->customLineStyle;
    if (mark->kind == CaptureMark::Kind::arrow)
        return AnnotationLineStyle{AnnotationLineStyle::Ends::end, AnnotationLineStyle::Head::filled};
    return AnnotationLineStyle{AnnotationLineStyle::Ends::none, AnnotationLineStyle::Head::filled};
}

std::optional<QString> CaptureCanvas::redactionStatus() const
{
    if (!redaction) return std::nullopt;
    if (std::holds_alternative<Redaction::Scanning>(redaction->value)) return L("正在查找手机号和邮箱…");
    if (std::holds_alternative<Redaction::Failed>(redaction->value)) return L("识别失败 · 可手动遮挡");
    const auto& ready = std::get<Redaction::Ready>(redaction->value);
    if (ready.rects.empty()) return L("未发现可能的手机号或邮箱");
    const auto left = redactionCandidates().size();
    if (left > 0) return L("点橙框遮挡 · %ld 处待确认", qint64(left));
    return L("已处理所有提示");
}

// --- View behaviour -----------------------------------------------------------------------------

void CaptureCanvas::focusCanvas() { setFocus(Qt::OtherFocusReason); }

void CaptureCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    if (isDocument) {
        painter.setTransform(canvasTransform());
        draw(painter, fromWidget(QRectF(event->rect())));
        return;
    }
    // Capture mode: the photo as the layer contents, one pixmap per photo and size on the device,
    // so that painting is a plain copy: a photo pixel is a device pixel when the scales match, and
    // a photo shown smaller or larger is scaled once rather than on every paint.
    const double dpr = devicePixelRatioF();
    const QSize device(int(std::lround(photo.size.width * m_displayScale * dpr)),
                       int(std::lround(photo.size.height * m_displayScale * dpr)));
    if (m_in->photoPixmapKey != photo.imageID() || m_in->photoPixmap.isNull() || m_in->photoPixmap.size() != device) {
        m_in->photoPixmap = photo.image.size() == device
                                ? QPixmap::fromImage(photo.image)
                                : QPixmap::fromImage(photo.image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_in->photoPixmap.setDevicePixelRatio(dpr);
        m_in->photoPixmapKey = photo.imageID();
    }
    for (const QRect& dirty : event->region()) {
        const QRectF source(dirty.x() * dpr, dirty.y() * dpr, dirty.width() * dpr, dirty.height() * dpr);
        painter.drawPixmap(QRectF(dirty), m_in->photoPixmap, source);
    }
}

void CaptureCanvas::draw(QPainter& painter, const Rect& dirtyRect)
{
    // Document mode: the photo cut to the dirty rectangle's pixels, then the overlay.
    const Rect p = photo.pixelRect(dirtyRect);
    if (p.isEmpty()) return;
    const QRect cut(int(p.minX()), int(p.minY()), int(p.width()), int(p.height()));
    if (!photo.image.rect().contains(cut)) return;
    ++m_in->documentDraws;
    const double sx = photo.size.width / photo.image.width(), sy = photo.size.height / photo.image.height();
    const double imageHeight = photo.image.height();
    const Rect target(p.minX() * sx, (imageHeight - p.maxY()) * sy, p.width() * sx, p.height() * sy);
    painter.save();
    // The image is upright in widget space: undo the flip for the target rectangle.
    painter.translate(0, target.minY() + target.maxY());
    painter.scale(1, -1);
    painter.drawImage(target.toQRectF(), photo.image, QRectF(cut));
    painter.restore();
    painter.setRenderHint(QPainter::Antialiasing);
    drawOverlay(painter, dirtyRect);
}

void CaptureCanvas::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    mouseExited();
}

void CaptureCanvas::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous()) viewWillMoveToWindow();
}

bool CaptureCanvas::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentAboutToChange: viewWillMoveToWindow(); break;
    case QEvent::WindowDeactivate: stopDirectionRepeat(); break;
    case QEvent::ShortcutOverride: {
        // A key the canvas uses is taken before any application shortcut sees it; the key press
        // that follows is then only swallowed.
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (hasFocus()) {
            updateAngleSnapping(keyEventModifiers(*keyEvent));
            if (const auto key = keyPressOf(*keyEvent); key && handleKey(*key)) {
                m_in->keyUsedByOverride = key->keyCode;
                event->accept();
                return true;
            }
        }
        break;
    }
    default: break;
    }
    return QWidget::event(event);
}

// --- Operations of other Parts that the core needs ----------------------------------------------

CaptureMark CaptureCanvas::fitAnnotation(const CaptureMark& mark) const
{
    if (!m_selection) return mark;
    const Rect b = mark.bounds();
    const Rect& s = *m_selection;
    const double minX = std::max(s.minX(), std::min(s.maxX() - b.width(), b.minX()));
    const double minY = std::max(s.minY(), std::min(s.maxY() - b.height(), b.minY()));
    return mark.translated(minX - b.minX(), minY - b.minY());
}

void CaptureCanvas::restoreRegion(const Rect& rect, const std::optional<CapturePolygon>& with)
{
    clearSelection(true, false, false);
    polygon = with;
    setSelection(with ? Rect::from(with->path().boundingRect()) : rect.intersection(bounds()));
    refresh();
}

void CaptureCanvas::endAnchors()
{
    if (!anchorPoints) return;
    anchorPoints.reset();
    anchorPointer.reset();
    if (tool == CaptureMark::Kind::polygon) {
        tool.reset();
        if (onPolygonMarkPlacementChanged) onPolygonMarkPlacementChanged(false);
    }
    if (!isDocument) setHint(selectionHint);
}

void CaptureCanvas::stopDirectionRepeat()
{
    const auto held = heldDirection;
    heldDirection.reset();
    m_in->directionLink.reset();
    if (held && held->originalPolygon && polygon && !(held->originalPolygon->vertices() == polygon->vertices())) {
        annotations.recordPolygonChange(*held->originalPolygon, *polygon);
        refresh();
    }
}

void CaptureCanvas::restoreSystemCursor()
{
    if (keyboardCursorLayer) {
        keyboardCursorLayer->deleteLater();
        keyboardCursorLayer = nullptr;
    }
    m_in->keyboardCursorStyle.reset();
    if (hidSystemCursor) {
        // Hiding nests: only the canvas that hid the pointer shows it again.
        Cursors::current().unhide();
        hidSystemCursor = false;
    }
}

void CaptureCanvas::viewWillMoveToWindow()
{
    stopDirectionRepeat();
    keyboardPointer.reset();
    restoreSystemCursor();
}

Qt::CursorShape CaptureCanvas::resizeCursor(CaptureSelectionHandle handle) const
{
    using H = CaptureSelectionHandle;
    const bool frameResize = SystemPermissions::current().operatingSystemVersion().majorVersion >= 15;
    switch (handle) {
    case H::left:
    case H::right: return Qt::SizeHorCursor;
    case H::top:
    case H::bottom: return Qt::SizeVerCursor;
    case H::topLeft:
    case H::bottomRight: return frameResize ? Qt::SizeFDiagCursor : Qt::CrossCursor;
    case H::topRight:
    case H::bottomLeft: return frameResize ? Qt::SizeBDiagCursor : Qt::CrossCursor;
    }
    return Qt::ArrowCursor;
}

void CaptureCanvas::mouseExited()
{
    pointer.reset();
    keyboardPointer.reset();
    restoreSystemCursor();
    if (loupe) loupe->hide();
    hoverChain.clear();
    hoverLevel = 0;
    wheelRemainder = 0;
    anchorPointer.reset();
    refresh();
}
