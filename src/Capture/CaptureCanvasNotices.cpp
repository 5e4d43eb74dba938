// Notices, typing a text or number mark, the key hints card and the loupe.
#include "Capture/CaptureCanvas.h"
#include "Capture/CaptureCanvasInternals.h"
#include "Capture/CaptureTool.h"

#include "Capture/AnnotationTextInput.h"
#include "Capture/CaptureSizePopoverView.h"
#include "Capture/CaptureTextLayout.h"
#include "Base/SerialQueue.h"
#include "Platform/DesktopKeys.h"
#include "Platform/CurrentScheduler.h"
#include "Platform/HostServices.h"
#include "Platform/SystemSound.h"
#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Full-width digits, signs and spaces folded to their ASCII forms.
QString foldedToHalfWidth(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            out.append(QChar(char16_t(u - 0xFEE0)));
        else if (u == 0x3000)
            out.append(QLatin1Char(' '));
        else
            out.append(c);
    }
    return out;
}

// An optional sign followed only by decimal digits, without overflow.
std::optional<qint64> parsedInteger(const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        const int digit = c.unicode() - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace

// --- Notice ---------------------------------------------------------------------------------------

void CaptureCanvas::showNotice(const QString& macMessage)
{
    if (isDocument) return;
    const QString message = DesktopKeys::current().text(macMessage);
    Scheduler& scheduler = currentScheduler();
    if (m_in->noticeHideWork) scheduler.cancel(*m_in->noticeHideWork);
    noticeLabel->setText(message);
    const QFontMetricsF fm(noticeLabel->font());
    const double canvasWidth = photo.size.width;
    const double labelWidth = fm.horizontalAdvance(message), labelHeight = fm.height();
    const double w = std::min(std::ceil(labelWidth) + 24, canvasWidth - 32);
    const double h = std::ceil(labelHeight) + 12;
    noticeLabel->setGeometry(QRectF(12, 6, std::max(w - 24, 1.0), std::max(h - 12, 1.0)).toAlignedRect());
    placeChild(noticeView, Rect(std::floor((canvasWidth - w) / 2), 24, w, h).integral());
    noticeView->show();
    const std::weak_ptr<bool> alive = m_alive;
    m_in->noticeHideWork = scheduler.schedule(seconds(2.4), [this, alive] {
        const auto hide = [this, alive] {
            if (const auto a = alive.lock(); a && *a) dismissNotice();
        };
        // The fake scheduler fires on the main thread itself; the system one on its timer thread.
        if (MainQueue::isCurrent())
            hide();
        else
            MainQueue::async(hide);
    });
}

void CaptureCanvas::dismissNotice()
{
    if (m_in->noticeHideWork) currentScheduler().cancel(*m_in->noticeHideWork);
    m_in->noticeHideWork.reset();
    noticeView->hide();
}

// --- Typing ---------------------------------------------------------------------------------------

void CaptureCanvas::updateTextAppearance(AnnotationTextInput& input, const CaptureMark& mark) const
{
    const bool number = mark.kind == CaptureMark::Kind::number;
    QColor colour;
    QColor background;
    double size = 18;
    if (mark.letteringStyle) {
        colour = mark.letteringStyle->color.color();
        background = mark.letteringStyle->color.contrastingInk();
        size = mark.letteringStyle->size.fontSize();
    } else {
        const AnnotationColor fallback = number ? AnnotationColor::red : AnnotationColor::black;
        colour = number ? QColor::fromRgbF(1.0f, 0.22f, 0.14f) : QColor(Qt::black);
        background = fallback.contrastingInk();
    }
    if (!colour.isValid()) colour = Qt::black;
    if (!background.isValid()) background = Qt::white;
    const bool bold = mark.kind == CaptureMark::Kind::text && mark.textFormat.bold;
    QFont font = CaptureTextLayout::font(size * m_displayScale, bold);
    input.setFont(font);
    input.document()->setDefaultFont(font);
    QPalette pal = input.palette();
    pal.setColor(QPalette::Text, colour);
    pal.setColor(QPalette::Base, background);
    const bool drawsBackground = number || mark.textFormat.showsBackground;
    if (!drawsBackground) pal.setColor(QPalette::Base, Qt::transparent);
    input.setPalette(pal);
    input.setTextColor(colour);
    input.setAutoFillBackground(drawsBackground);
    input.viewport()->setAutoFillBackground(drawsBackground);
    Qt::Alignment alignment = Qt::AlignLeft;
    if (number)
        alignment = Qt::AlignHCenter;
    else if (mark.textFormat.alignment == AnnotationTextFormat::Alignment::center)
        alignment = Qt::AlignHCenter;
    else if (mark.textFormat.alignment == AnnotationTextFormat::Alignment::right)
        alignment = Qt::AlignRight;
    input.setAlignment(alignment);
    // A fresh paragraph format with the alignment, for every block.
    QTextCursor cursor(input.document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    cursor.setBlockFormat(format);
    input.setProperty("drawsBackground", drawsBackground);
}

void CaptureCanvas::beginText(const CaptureMark& mark, std::optional<int> index)
{
    editingMark = mark;
    editingIndex = index;
    selectedMark = index;
    auto* input = new AnnotationTextInput(this);
    input->setGeometry(0, 0, 0, 0);
    const bool number = mark.kind == CaptureMark::Kind::number;
    input->prepare(mark.kind);
    input->allowsManualLineBreak = !number;
    input->setAcceptRichText(false);
    input->setUndoRedoEnabled(true);
    input->setPlainText(number ? QString::number(mark.number) : mark.text);
    updateTextAppearance(*input, mark);
    input->setStyleSheet(
        QStringLiteral("AnnotationTextInput { border: 1px solid %1; }").arg(Theme::tint(Theme::Tint::blue, palette()).name()));
    const std::weak_ptr<bool> alive = m_alive;
    input->finish = [this, alive](bool commit) {
        if (const auto a = alive.lock(); a && *a) finishText(commit);
    };
    connect(input, &QTextEdit::textChanged, this, [this] { textDidChange(); });
    textInput = input;
    if (!isDocument) {
        if (loadedToolbar)
            input->stackUnder(loadedToolbar);
        else if (loupe)
            input->stackUnder(loupe);
    } else {
        input->lower();
    }
    input->show();
    fitTextInput();
    input->setFocus(Qt::OtherFocusReason);
    QTextCursor cursor = input->textCursor();
    if (number) {
        cursor.select(QTextCursor::Document);
    } else {
        cursor.setPosition(int(input->toPlainText().size()));
    }
    input->setTextCursor(cursor);
    refresh();
}

void CaptureCanvas::textDidChange() { fitTextInput(); }

void CaptureCanvas::fitTextInput()
{
    if (!textInput || !editingMark || !m_selection) return;
    const Rect& s = *m_selection;
    const CaptureMark& mark = *editingMark;
    Rect frame;
    if (mark.kind == CaptureMark::Kind::number) {
        const QFontMetricsF fm(textInput->font());
        const double w = std::ceil(fm.horizontalAdvance(textInput->toPlainText()) / m_displayScale);
        const double h = std::ceil((fm.ascent() + fm.descent() + fm.leading()) / m_displayScale);
        double width = 2 * AnnotationTextInput::horizontalInset + w + 4;
        double height = h + 2 * AnnotationTextInput::verticalInset;
        width = std::min(std::max(width, 56.0), s.width());
        height = std::min(std::max(height, 30.0), s.height());
        double x = mark.start.x - width / 2, y = mark.start.y - height / 2;
        x = std::min(std::max(x, s.minX()), s.maxX() - width);
        y = std::min(std::max(y, s.minY()), s.maxY() - height);
        frame = Rect(x, y, width, height);
    } else {
        double x = std::max(mark.start.x, s.minX());
        x = std::min(x, s.maxX() - std::min(36.0, s.width()));
        CaptureMark measured = mark;
        measured.text = textInput->toPlainText();
        double height = std::min(std::max(measured.bounds().height() + 4, 30.0), s.height());
        double y = std::min(std::max(mark.start.y - height, s.minY()), s.maxY() - height);
        const double width = std::max(std::min(mark.end.x - x, s.maxX() - x), 1.0);
        frame = Rect(x, y, width, height);
    }
    placeChild(textInput, frame);
}

bool CaptureCanvas::finishText(bool commit)
{
    if (!textInput || !editingMark) return true;
    CaptureMark mark = *editingMark;
    const std::optional<int> index = editingIndex;
    if (commit) {
        // End any composition (the pre-edit text is committed), then read the typed string.
        if (textInput->isComposing() && textInput->hasFocus()) QGuiApplication::inputMethod()->commit();
        const QString typed = textInput->toPlainText();
        if (mark.kind == CaptureMark::Kind::number) {
            const auto value = parsedInteger(foldedToHalfWidth(typed).trimmed());
            if (!value || *value <= 0 || *value > std::numeric_limits<int>::max()) {
                HostServices::current().service<SystemSound>()->beep();
                textInput->setFocus(Qt::OtherFocusReason);
                textInput->selectAll();
                return false;
            }
            mark.number = int(*value);
        } else {
            mark.text = typed;
        }
    }
    AnnotationTextInput* input = textInput;
    textInput = nullptr;
    editingMark.reset();
    editingIndex.reset();
    if (commit) {
        const bool keep = mark.kind == CaptureMark::Kind::number || !mark.text.trimmed().isEmpty();
        if (keep) {
            const CaptureMark fitted = fitAnnotation(mark);
            if (!index) {
                annotations.change([&](std::vector<CaptureMark>& marks) { marks.push_back(fitted); });
                selectedMark = int(annotations.marks.size()) - 1;
            } else {
                annotations.change([&](std::vector<CaptureMark>& marks) {
                    if (*index >= 0 && *index < int(marks.size())) marks[std::size_t(*index)] = fitted;
                });
            }
        } else if (index) {
            annotations.removeMark(*index);
            selectedMark.reset();
        }
    }
    input->finish = nullptr;
    input->hide();
    input->deleteLater();
    focusCanvas();
    refresh();
    return true;
}

// --- Key hints ------------------------------------------------------------------------------------

void CaptureCanvas::updateKeyHints(bool activelyDragging)
{
    const bool hiddenByPreference = keyHintsSessionOverride ? !*keyHintsSessionOverride : keyHintsPermanentlyHidden;
    const bool popoverShown = loadedSizePopover && loadedSizePopover->isVisible();
    const bool shown = !isDocument && mode == CaptureMode::image && !activelyDragging && !hiddenByPreference && !textInput
                       && !popoverShown && !anchorPoints && polylineNodes.empty() && !redaction;
    const auto loupeFrame = [&]() -> std::optional<QRectF> {
        if (loupe && loupe->isVisible()) return QRectF(loupe->geometry());
        return std::nullopt;
    };
    const auto pointerWidget = [&]() -> std::optional<QPointF> {
        if (pointer) return toWidget(*pointer);
        return std::nullopt;
    };
    if (!shown) {
        keyHintsView->hide();
        return;
    }
    keyHintsView->update(currentKeyHintRows(), keyHintsPermanentlyHidden);
    const Size size = childSize(keyHintsView);
    std::vector<Rect> obstacles;
    if (m_selection) obstacles.push_back(m_selection->insetBy(-8, -8));
    for (const Rect& card : toolbarCardFrames()) obstacles.push_back(card.insetBy(-8, -8));
    if (dimensions->isVisible()) obstacles.push_back(childFrame(dimensions).insetBy(-6, -6));
    if (noticeView->isVisible()) obstacles.push_back(childFrame(noticeView).insetBy(-6, -6));
    const Rect b = bounds();
    bool placed = false;
    for (const Rect& c : {Rect(16, 16, size.width, size.height), Rect(b.maxX() - 16 - size.width, 16, size.width, size.height)}) {
        if (b.contains(c) && std::none_of(obstacles.begin(), obstacles.end(), [&](const Rect& o) { return o.intersects(c); })) {
            placeChild(keyHintsView, c);
            keyHintsView->show();
            placed = true;
            break;
        }
    }
    if (!placed) keyHintsView->hide();
    keyHintsView->updateOpacity(pointerWidget(), loupeFrame());
}

std::vector<CaptureKeyHintsView::Row> CaptureCanvas::currentKeyHintRows() const
{
    using Row = CaptureKeyHintsView::Row;
    std::vector<Row> rows;
    const QString toolbarRow = toolbarHidden ? L("显示工具栏") : L("隐藏工具栏");
    if (!m_selection) {
        rows.push_back({{L("滚轮")}, L("切换选区层级")});
        rows.push_back({{QStringLiteral("Tab")}, windowsOnly ? L("只框窗口：开") : L("只框窗口：关")});
        rows.push_back({{QStringLiteral("WASD")}, L("微调光标 1px")});
        rows.push_back({{QStringLiteral("F")}, L("预设尺寸 / 比例")});
        if (canRestoreHistory) rows.push_back({{QStringLiteral("R")}, L("恢复最近选区")});
        if (hasCaptureHistory) rows.push_back({{QStringLiteral(","), QStringLiteral(".")}, L("翻看截图历史")});
        rows.push_back({{QStringLiteral("C")}, L("复制色值")});
        rows.push_back({{QStringLiteral("Esc")}, L("退出截图")});
        return rows;
    }
    if (!tool) {
        rows.push_back({{QStringLiteral("1–9")}, L("标注工具")});
        rows.push_back({{QStringLiteral("F")}, L("尺寸 / 锁比例")});
        rows.push_back({{QStringLiteral("⇧C")}, L("识别选区文字")});
        rows.push_back({{QStringLiteral("Enter")}, L("复制图片")});
        rows.push_back({{QStringLiteral("⌘S")}, L("保存（⇧⌘S 另存为）")});
        rows.push_back({{QStringLiteral("F3")}, L("贴到屏幕")});
        rows.push_back({{QStringLiteral("H")}, toolbarRow});
        rows.push_back({{QStringLiteral("Esc")}, L("重新选区")});
        return rows;
    }
    const CaptureTool& chosen = toolFor(*tool);
    rows.push_back({{QStringLiteral("["), QStringLiteral("]")}, chosen.bracketKeysHint()});
    if (const auto shift = chosen.shiftKeyHint()) rows.push_back({{QStringLiteral("Shift")}, *shift});
    rows.push_back({{QStringLiteral("⌘Z")}, L("撤销")});
    rows.push_back({{QStringLiteral("H")}, toolbarRow});
    rows.push_back({{QStringLiteral("Esc")}, L("退出当前工具")});
    return rows;
}

// --- Loupe ----------------------------------------------------------------------------------------

void CaptureCanvas::updateLoupe()
{
    if (!loupe) return;
    const auto hideLoupe = [&](bool tellHints) {
        loupe->hide();
        if (tellHints)
            keyHintsView->updateOpacity(pointer ? std::optional<QPointF>(toWidget(*pointer)) : std::nullopt, std::nullopt);
    };
    const bool popoverShown = loadedSizePopover && loadedSizePopover->isVisible();
    const std::optional<Point> pixel = pointer ? photo.pixel(*pointer) : std::nullopt;
    if (!pixel || textInput || popoverShown || anchorPoints || tool || redaction || (canSampleDisplay && !canSampleDisplay())) {
        hideLoupe(true);
        return;
    }
    const std::vector<Rect> cards = toolbarCardFrames();
    if (std::any_of(cards.begin(), cards.end(), [&](const Rect& c) { return c.contains(*pointer); })) {
        loupe->hide();
        return;
    }
    if (m_selection && !drag) {
        const bool inside = polygon ? polygon->path().contains(pointer->toQPointF())
                                    : m_selection->insetBy(-1, -1).contains(*pointer);
        if (!inside) {
            loupe->hide();
            return;
        }
    }
    std::vector<Rect> obstacles;
    for (const Rect& c : cards) obstacles.push_back(c.insetBy(-6, -6));
    for (QWidget* w : {static_cast<QWidget*>(dimensions), m_in->hint, noticeView})
        if (w->isVisible()) obstacles.push_back(childFrame(w).insetBy(-6, -6));
    const Rect area = bounds().insetBy(6, 6);
    const double scale = window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio() : 1;
    static constexpr std::array<std::pair<int, double>, 5> sizes{{{10, 18}, {7, 12}, {6, 12}, {5, 12}, {4, 12}}};
    std::optional<Rect> chosen;
    for (auto [n, gap] : sizes) {
        const Size size{std::max(15.0 * n + 16, 151.0), 15.0 * n + 68};
        if (const auto origin = CaptureLoupe::origin(*pointer, size, gap, area, obstacles, scale)) {
            chosen = Rect(*origin, size);
            break;
        }
    }
    if (!chosen) {
        loupe->hide();
        return;
    }
    loupe->updateSample(photo.image, *pixel);
    loupe->setCanCopy(!drag);
    placeChild(loupe, *chosen);
    loupe->setVisible(loupe->sample().has_value());
    keyHintsView->updateOpacity(toWidget(*pointer), loupe->isVisible() ? std::optional<QRectF>(loupe->geometry()) : std::nullopt);
}

std::optional<QString> CaptureCanvas::colorToCopy(Point at)
{
    Point where = at;
    if (keyboardPointer && keyboardPointer->systemPosition == at) {
        where = keyboardPointer->pixelCenter;
    } else {
        keyboardPointer.reset();
        restoreSystemCursor();
    }
    pointer = where;
    updateLoupe();
    if (loupe && loupe->isVisible() && loupe->canCopy() && loupe->sample()) return loupe->valueLabel->text();
    return std::nullopt;
}

void CaptureCanvas::setColorFormat(CaptureColorFormat format)
{
    if (loupe) loupe->setColorFormat(format);
}
