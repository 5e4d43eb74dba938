#include "FileSearch/Panel/FileResultRow.h"

#include "FileSearch/Panel/ContextMenuArea.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "Shared/ByteCountFormat.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QApplication>
#include <QCache>
#include <QDateTime>
#include <QDir>
#include <QDrag>
#include <QEvent>
#include <QFileInfo>
#include <QGlyphRun>
#include <QHash>
#include <QHBoxLayout>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QStringList>
#include <QTextLayout>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

struct DateFormatterCache {
    std::optional<QLocale> locale;
    QString identifier;
    QString format;
    int builds = 0;
};

DateFormatterCache& dateFormatterCache()
{
    static DateFormatterCache cache;
    return cache;
}

const QString& rowHome()
{
    static const QString home = [] {
        QString path = QDir::homePath();
        while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
        return path;
    }();
    return home;
}

// Where `term` occurs in `text` from `from` on, ignoring case; its length in `text`.
std::optional<std::pair<qsizetype, qsizetype>> findIgnoringCase(const QString& text, const QString& term, qsizetype from)
{
    // Qt's case-insensitive search folds character by character without a locale, so a match has
    // the term's length in the text.
    const qsizetype at = text.indexOf(term, from, Qt::CaseInsensitive);
    if (at < 0) return std::nullopt;
    return std::pair(at, term.size());
}

}  // namespace

QString FileResultRow::fullFolder(const QString& path) { return fullFolder(path, rowHome()); }

QString FileResultRow::fullFolder(const QString& path, const QString& home)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    QString parent = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
    if (!home.isEmpty() && home != QStringLiteral("/")) {
        if (parent == home) return QStringLiteral("~");
        if (parent.startsWith(home + u'/')) return u'~' + parent.mid(home.size());
    }
    return parent;
}

QList<QTextLayout::FormatRange> FileResultRow::highlighted(const QString& text, const QStringList& terms, double size,
                                                           const QColor& colour)
{
    QList<QTextLayout::FormatRange> ranges;
    QTextCharFormat emphasis;
    emphasis.setForeground(colour);
    emphasis.setFont(Theme::systemFont(size, QFont::DemiBold));
    for (const QString& term : terms) {
        if (term.isEmpty()) continue;
        qsizetype from = 0;
        while (from < text.size()) {
            const auto found = findIgnoringCase(text, term, from);
            if (!found) break;
            ranges.append({int(found->first), int(found->second), emphasis});
            from = found->first + std::max<qsizetype>(found->second, 1);
        }
    }
    return ranges;
}

QString FileResultRow::formatModified(double secondsSince1970)
{
    DateFormatterCache& cache = dateFormatterCache();
    const QString identifier = AppLanguage::uiLocaleIdentifier();
    if (!cache.locale || cache.identifier != identifier) {
        cache.locale = AppLanguage::uiLocale();
        cache.identifier = identifier;
        cache.format = cache.locale->dateTimeFormat(QLocale::ShortFormat);
        ++cache.builds;
    }
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(std::llround(secondsSince1970 * 1000.0));
    return cache.locale->toString(when, cache.format);
}

int FileResultRow::dateFormatterBuilds() { return dateFormatterCache().builds; }

QString FileResultRow::sizeText(const std::optional<std::int64_t>& bytes)
{
    return bytes ? ByteCountFormat::binary(*bytes) : QStringLiteral("—");
}

QString FileResultRow::modifiedText(const std::optional<double>& secondsSince1970)
{
    return secondsSince1970 ? formatModified(*secondsSince1970) : QStringLiteral("—");
}

QUrl FileResultRow::dragURL(const FileSearchResult& result)
{
    QString path = result.path;
    if (result.isDirectory && !path.endsWith(u'/')) path += u'/';
    return QUrl::fromLocalFile(path);
}

std::unique_ptr<QMimeData> FileResultRow::dragData(const FileSearchResult& result)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls({dragURL(result)});
    return data;
}

// MARK: Icons

void FileIconLoader::ensureLoaded(FileSearchModel& model, const FileSearchResult& result, const LoadIcon& loadIcon)
{
    if (m_loadedPath == result.path) return;
    m_loadedPath = result.path;
    if (std::optional<QImage> cached = model.iconCache().object(result.path)) {
        m_image = std::move(cached);
        Q_EMIT imageChanged();
        return;
    }
    const bool had = m_image.has_value();
    m_image.reset();
    if (had) Q_EMIT imageChanged();
    if (!loadIcon) return;
    QPointer<FileIconLoader> self(this);
    const QString requested = result.path;
    loadIcon(requested, [self, requested](const QImage& image) {
        if (!self || self->m_loadedPath != requested) return;
        self->m_image = image;
        Q_EMIT self->imageChanged();
    });
}

// MARK: The row

namespace {

constexpr int resultRowSpacing = 10;
constexpr int resultButtonSpacing = 4;

QColor resultOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

}  // namespace

namespace resultRowText {

// One line of a row as laid out: its glyphs in runs, each drawn in the line's colour or in the
// emphasis colour, with the width and ascent of the line.
struct LineGlyphs {
    struct Run {
        QGlyphRun glyphs;
        bool emphasised = false;
    };
    std::vector<Run> runs;
    double natural = 0;
    double ascent = 0;
    QRectF ink;  // where the glyphs draw, from the drawing origin
};

// What a laid-out line is made from.
struct LineKey {
    QString text;
    QFont font;
    double width = 0;
    QStringList terms;
    double emphasisSize = 0;
    QRgb emphasis = 0;
    int mode = 0;
    bool operator==(const LineKey&) const = default;
};

size_t qHash(const LineKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width, key.terms, key.emphasisSize, key.emphasis, key.mode);
}

}  // namespace resultRowText

// One laid-out line of a row, kept while what it was made from stays the same, so that repainting a
// row (hover, scrolling) lays out nothing again.
struct FileResultRow::LineCache {
    resultRowText::LineKey key;
    std::shared_ptr<const resultRowText::LineGlyphs> glyphs;
};

class FileResultRow::SharedLines {
public:
    // A few pages of rows, a handful of lines each.
    static constexpr int capacity = 2048;
    std::shared_ptr<const resultRowText::LineGlyphs> find(const resultRowText::LineKey& key)
    {
        const std::shared_ptr<const resultRowText::LineGlyphs>* found = m_lines.object(key);
        return found ? *found : nullptr;
    }
    void insert(const resultRowText::LineKey& key, std::shared_ptr<const resultRowText::LineGlyphs> glyphs)
    {
        m_lines.insert(key, new std::shared_ptr<const resultRowText::LineGlyphs>(std::move(glyphs)));
    }

private:
    QCache<resultRowText::LineKey, std::shared_ptr<const resultRowText::LineGlyphs>> m_lines{capacity};
};

std::shared_ptr<FileResultRow::SharedLines> FileResultRow::makeSharedLines() { return std::make_shared<SharedLines>(); }

namespace {

// `shown` laid out on one line in `font` with `terms` emphasised: the glyph runs, shaped once, so
// that drawing shapes nothing again.
std::shared_ptr<resultRowText::LineGlyphs> layOutResultLine(const QString& shown, const QFont& font, const QStringList& terms,
                                                            double emphasisSize, const QColor& emphasisColour)
{
    auto glyphs = std::make_shared<resultRowText::LineGlyphs>();
    QTextLayout layout(shown, font);
    const QList<QTextLayout::FormatRange> ranges = terms.isEmpty()
                                                       ? QList<QTextLayout::FormatRange>{}
                                                       : FileResultRow::highlighted(shown, terms, emphasisSize, emphasisColour);
    layout.setFormats(ranges);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    // Keeps the glyphs of the layout for the runs taken below; otherwise they are shaped again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1e6);
    layout.endLayout();
    if (!line.isValid()) return glyphs;
    glyphs->natural = line.naturalTextWidth();
    glyphs->ascent = line.ascent();
    // The runs of the stretches with and without emphasis (the ranges of several terms may overlap).
    std::vector<bool> emphasised(std::size_t(shown.size()), false);
    for (const QTextLayout::FormatRange& range : ranges)
        for (int i = std::max(0, range.start); i < range.start + range.length && i < int(shown.size()); ++i)
            emphasised[std::size_t(i)] = true;
    int from = 0;
    while (from < int(shown.size())) {
        int to = from + 1;
        while (to < int(shown.size()) && emphasised[std::size_t(to)] == emphasised[std::size_t(from)]) ++to;
        for (const QGlyphRun& run : line.glyphRuns(from, to - from)) {
            glyphs->ink |= run.boundingRect();
            glyphs->runs.push_back({run, emphasised[std::size_t(from)]});
        }
        from = to;
    }
    return glyphs;
}

// One line of plain text in `rect`, cut with `mode` where it does not fit, with `terms` emphasised
// on the text as shown. Returns the width drawn.
double drawResultLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
                      const QStringList& terms, double emphasisSize, const QColor& emphasisColour, Qt::TextElideMode mode,
                      Qt::Alignment alignment, FileResultRow::LineCache& cache, FileResultRow::SharedLines* shared)
{
    if (rect.width() <= 0 || text.isEmpty()) return 0;
    const QFontMetricsF metrics(font);
    resultRowText::LineKey key{text, font, rect.width(), terms, emphasisSize, emphasisColour.rgba(), int(mode)};
    if (!cache.glyphs || cache.key != key) {
        std::shared_ptr<const resultRowText::LineGlyphs> found = shared ? shared->find(key) : nullptr;
        if (!found) {
            // The whole text first: most lines fit, and are shaped once.
            std::shared_ptr<resultRowText::LineGlyphs> glyphs = layOutResultLine(text, font, terms, emphasisSize, emphasisColour);
            double room = rect.width();
            for (int attempt = 0; attempt < 4 && glyphs->natural > rect.width() + 0.5; ++attempt) {
                const QString shown = metrics.elidedText(text, mode, room);
                glyphs = layOutResultLine(shown, font, terms, emphasisSize, emphasisColour);
                if (shown.isEmpty()) break;
                // Semibold emphasis is wider than the text it was cut for: cut again by the excess.
                room -= std::max(0.0, glyphs->natural - rect.width()) + 1;
            }
            found = std::move(glyphs);
            if (shared) shared->insert(key, found);
        }
        cache = {std::move(key), std::move(found)};
    }
    const resultRowText::LineGlyphs& glyphs = *cache.glyphs;
    const double x = alignment & Qt::AlignRight ? rect.right() - glyphs.natural : rect.left();
    // On the baseline of the primary font, whatever the fallback fonts of Chinese text add above.
    const double y = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent() - glyphs.ascent;
    // Clipped to its room (in whole pixels); a line whose glyphs stay inside it draws the same
    // unclipped, and faster.
    const QRectF room = rect.adjusted(0, -12, 0, 12);
    const QRectF ink = glyphs.ink.translated(x, y);
    const bool clips = ink.left() < std::round(room.left()) || ink.right() > std::round(room.right())
                       || ink.top() < std::round(room.top()) || ink.bottom() > std::round(room.bottom());
    painter.save();
    if (clips) painter.setClipRect(room);
    for (const resultRowText::LineGlyphs::Run& run : glyphs.runs) {
        painter.setPen(run.emphasised ? emphasisColour : colour);
        painter.drawGlyphRun(QPointF(x, y), run.glyphs);
    }
    painter.restore();
    return std::min(glyphs.natural, rect.width());
}

double resultTextWidth(const QString& text, const QFont& font) { return QFontMetricsF(font).horizontalAdvance(text); }

QColor resultTertiary(const QPalette& palette) { return resultOpacity(Theme::primaryLabel(palette), 0.3); }

}  // namespace

FileResultRow::FileResultRow(FileSearchModel& model, QWidget* parent)
    : QWidget(parent), model(model), m_hover(new HoverReader(this)), m_menuArea(new ContextMenuArea(this)),
      m_lines(std::make_unique<std::array<LineCache, 7>>())
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(m_hover, &HoverReader::hoveringChanged, this, &FileResultRow::hoveringChanged);
    connect(&m_loader, &FileIconLoader::imageChanged, this, qOverload<>(&QWidget::update));
    setFixedHeight(rowStyle().height());
}

FileResultRow::~FileResultRow()
{
    if (isHovering() && model.hoveredPath == m_fields.result.path) model.hoveredPath.reset();
}

FileSearchRowStyle FileResultRow::rowStyle() const { return {m_fields.expanded, m_fields.isSelected, isHovering()}; }
bool FileResultRow::isHovering() const { return m_hover->isHovering(); }

void FileResultRow::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
    m_menuArea->setMenu(m_hooks.menu ? ContextMenuArea::MenuMaker(m_hooks.menu) : ContextMenuArea::MenuMaker());
}

void FileResultRow::setFields(const Fields& fields)
{
    const bool samePath = fields.result.path == m_fields.result.path;
    if (fields == m_fields && m_loader.loadedPath()) return;
    if (!samePath) forgetButtonFrames();
    m_fields = fields;
    if (!samePath && isHovering()) model.hoveredPath = fields.result.path;
    setFixedHeight(rowStyle().height());
    m_loader.ensureLoaded(model, fields.result, m_hooks.loadIcon);
    setAccessibleName(fields.result.name);
    refreshButtons();
    refreshToolTip();
    update();
}

QString FileResultRow::folderText() const
{
    return m_fields.distinctFolder ? *m_fields.distinctFolder : fullFolder(m_fields.result.path);
}

bool FileResultRow::showsButtons() const
{
    return !m_fields.expanded && !m_fields.inFileDialog && (isHovering() || m_fields.isSelected || m_fields.confirmingDelete);
}

QList<StyledButton*> FileResultRow::buttons() const
{
    if (!m_reveal) return {};
    return {m_reveal, m_copy, m_delete};
}

QImage FileResultRow::shownIcon() const
{
    if (m_loader.image()) return *m_loader.image();
    if (std::optional<QImage> cached = model.iconCache().object(m_fields.result.path)) return *cached;
    return FileSearchModel::placeholderIcon(m_fields.result);
}

QString FileResultRow::toolTipText() const
{
    if (!isHovering() || !(m_fields.expanded || m_fields.distinctFolder)) return {};
    QStringList lines{m_fields.result.path};
    if (const std::optional<FileSearchMetadata>& metadata = m_fields.result.metadata) {
        lines.append(formatModified(metadata->modified));
        if (metadata->size) lines.append(ByteCountFormat::binary(*metadata->size));
    }
    return lines.join(u'\n');
}

void FileResultRow::refreshToolTip()
{
    const QString text = toolTipText();
    // Shown as the characters they are: a path may look like markup.
    setToolTip(text.isEmpty() ? QString()
                              : QStringLiteral("<p style='white-space:pre'>")
                                    + text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) + QStringLiteral("</p>"));
}

void FileResultRow::hoveringChanged(bool hovering)
{
    if (hovering)
        model.hoveredPath = m_fields.result.path;
    else if (model.hoveredPath == m_fields.result.path)
        model.hoveredPath.reset();
    refreshButtons();
    refreshToolTip();
    update();
}

// MARK: Buttons

void FileResultRow::buildButtons()
{
    m_buttonBox = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttonBox);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(resultButtonSpacing);
    const auto make = [&](FileRowButton which) {
        auto* button = new StyledButton(ChipButtonStyle{ButtonShape::rounded(6), false}, QString(), m_buttonBox);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedHeight(22);
        button->setIconSize(QSize(10, 10));
        button->installEventFilter(this);
        connect(button, &QAbstractButton::clicked, this, [this, which] { buttonClicked(which); });
        row->addWidget(button);
        return button;
    };
    m_reveal = make(FileRowButton::reveal);
    m_copy = make(FileRowButton::copy);
    m_delete = make(FileRowButton::delete_);
}

bool FileResultRow::canMoveToTrash(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists() && !file.isSymLink()) return true;  // not known here: the move reports its own failure
    return QFileInfo(file.absolutePath()).isWritable();
}

void FileResultRow::refreshButtons()
{
    const bool shows = showsButtons();
    if (!shows) {
        if (m_buttonBox && m_buttonBox->isVisible()) m_buttonBox->hide();
        forgetButtonFrames();
        return;
    }
    if (!m_buttonBox) buildButtons();
    // button(_:_:symbol:help:destructive:): symbol 10 medium, title 11 (semibold when destructive),
    // the title left out in a compact row unless destructive.
    const auto configure = [&](StyledButton* button, const QString& title, const QString& symbol, const QString& help,
                               bool destructive) {
        const bool showsTitle = !m_fields.compact || destructive;
        button->setButtonStyle(ChipButtonStyle{ButtonShape::rounded(6), destructive});
        button->setFont(Theme::systemFont(11, destructive ? QFont::DemiBold : QFont::Normal));
        button->setIcon(Symbol::icon(symbol, 10, QFont::Medium, destructive ? QColor(Qt::white) : QColor()));
        button->setText(showsTitle ? title : QString());
        button->setAccessibleName(title);
        button->setToolTip(help);
        button->setFixedWidth(std::max(22, button->sizeHint().width()));
    };
    configure(m_reveal, L("定位"), QStringLiteral("folder"), DesktopWords::revealInFileManager(), false);
    configure(m_copy, L("复制"), QStringLiteral("doc.on.doc"),
              DesktopWords::spaced(L("复制文件，可以粘贴到%@或聊天窗口", DesktopWords::fileManager())), false);
    configure(m_delete, m_fields.confirmingDelete ? L("确定删除") : L("删除"), QStringLiteral("trash"),
              DesktopWords::trashText(L("移到废纸篓，要点两下")), m_fields.confirmingDelete);
    // A file in a folder the user cannot write cannot be moved to the Trash: no delete is offered.
    m_delete->setVisible(canMoveToTrash(m_fields.result.path));
    m_buttonBox->adjustSize();
    m_buttonBox->show();
    placeButtons();
}

int FileResultRow::textRight() const
{
    int right = width() - FileSearchRowStyle::horizontalPadding;
    switch (m_fields.columns) {
    case FileResultColumns::all: right -= int(sizeColumnWidth) + resultRowSpacing; [[fallthrough]];
    case FileResultColumns::folderAndDate: right -= int(dateColumnWidth) + resultRowSpacing; [[fallthrough]];
    case FileResultColumns::folder: right -= int(folderColumnWidth) + resultRowSpacing; break;
    case FileResultColumns::none: break;
    }
    if (m_buttonBox && m_buttonBox->isVisible()) right -= m_buttonBox->width() + resultRowSpacing;
    return right;
}

void FileResultRow::placeButtons()
{
    if (!m_buttonBox || !m_buttonBox->isVisible()) return;
    int right = width() - FileSearchRowStyle::horizontalPadding;
    switch (m_fields.columns) {
    case FileResultColumns::all: right -= int(sizeColumnWidth) + resultRowSpacing; [[fallthrough]];
    case FileResultColumns::folderAndDate: right -= int(dateColumnWidth) + resultRowSpacing; [[fallthrough]];
    case FileResultColumns::folder: right -= int(folderColumnWidth) + resultRowSpacing; break;
    case FileResultColumns::none: break;
    }
    m_buttonBox->move(right - m_buttonBox->width(), (height() - m_buttonBox->height()) / 2);
    reportButtonFrames();
}

void FileResultRow::reportButtonFrames()
{
    if (!m_hooks.reportFrames || !m_buttonBox || !m_buttonBox->isVisible()) return;
    RowButtonFrames frames;
    const std::pair<FileRowButton, StyledButton*> all[] = {
        {FileRowButton::reveal, m_reveal}, {FileRowButton::copy, m_copy}, {FileRowButton::delete_, m_delete}};
    for (const auto& [which, button] : all) {
        if (button->isHidden()) continue;
        const QPoint origin = button->mapTo(window(), QPoint(0, 0));
        frames[FileRowButton::Slot{m_fields.result.path, which}] = Rect(origin.x(), origin.y(), button->width(),
                                                                        button->height());
    }
    m_hooks.reportFrames(m_fields.result.path, frames);
}

// A button that is not shown has no frame.
void FileResultRow::forgetButtonFrames()
{
    if (m_hooks.reportFrames && !m_fields.result.path.isEmpty()) m_hooks.reportFrames(m_fields.result.path, {});
}

void FileResultRow::buttonClicked(FileRowButton button)
{
    const FileSearchResult result = m_fields.result;
    switch (button.value()) {
    case FileRowButton::reveal:
        model.cancelDelete();
        model.onAction(result, FileAction::Case::reveal);
        break;
    case FileRowButton::copy:
        model.cancelDelete();
        model.onAction(result, FileAction::Case::copy);
        break;
    case FileRowButton::delete_:
        if (m_hooks.deleteTapped) m_hooks.deleteTapped(result, m_deleteClickCount);
        break;
    }
}

bool FileResultRow::eventFilter(QObject* watched, QEvent* event)
{
    // The click count of the event that clicks a button: a double click's second press counts 2.
    if (watched == m_delete || watched == m_reveal || watched == m_copy) {
        if (event->type() == QEvent::MouseButtonPress) m_deleteClickCount = 1;
        if (event->type() == QEvent::MouseButtonDblClick) m_deleteClickCount = 2;
    }
    return QWidget::eventFilter(watched, event);
}

// MARK: Gestures

void FileResultRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m_pressAt = event->position().toPoint();
    m_dragging = false;
    // The expanded panel selects on the first press (at the same time as a double click).
    if (m_fields.expanded && m_hooks.select) m_hooks.select();
    event->accept();
}

void FileResultRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton) || m_dragging) return;
    if ((event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance()) return;
    m_dragging = true;
    m_pressAt.reset();
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData(m_fields.result).release());
    const QImage icon = shownIcon();
    if (!icon.isNull()) drag->setPixmap(QPixmap::fromImage(icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}

void FileResultRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressAt && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressAt.reset();
    if (click && !m_fields.expanded && m_hooks.open) m_hooks.open(event->modifiers());
    event->accept();
}

void FileResultRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    // In the compact panel every click opens: the second press of a double click is a press.
    if (!m_fields.expanded) return mousePressEvent(event);
    m_pressAt.reset();
    if (m_hooks.open) m_hooks.open(event->modifiers());
    event->accept();
}

void FileResultRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void FileResultRow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    reportButtonFrames();
}

void FileResultRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeButtons();
}

void FileResultRow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    forgetButtonFrames();
}

QSize FileResultRow::sizeHint() const { return {480, rowStyle().height()}; }

// MARK: Drawing

void FileResultRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPalette& pal = palette();
    const FileSearchRowStyle style = rowStyle();
    style.paint(p, QRectF(rect()), pal);

    const FileSearchResult& result = m_fields.result;
    const bool expanded = m_fields.expanded;
    const QColor primary = Theme::primaryLabel(pal);
    const QColor secondary = Theme::secondaryLabel(pal);
    const QColor emphasis = expanded ? Theme::tint(Theme::Tint::accent, pal) : primary;
    const double mid = height() / 2.0;

    // The icon.
    const int side = expanded ? 22 : 30;
    double x = FileSearchRowStyle::horizontalPadding;
    const QImage icon = shownIcon();
    if (!icon.isNull()) {
        // Scaled once per icon and size.
        const double ratio = devicePixelRatioF();
        if (icon.cacheKey() != m_iconKey || m_iconPixmap.width() != int(std::lround(side * ratio))) {
            // Shared by the rows: a type icon is scaled once for all the rows that show it.
            const int pixels = int(std::lround(side * ratio));
            const QString key = QStringLiteral("tovrane.resultRowIcon.%1.%2@%3").arg(icon.cacheKey()).arg(pixels).arg(ratio);
            if (!QPixmapCache::find(key, &m_iconPixmap)) {
                m_iconPixmap = QPixmap::fromImage(icon.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                m_iconPixmap.setDevicePixelRatio(ratio);
                QPixmapCache::insert(key, m_iconPixmap);
            }
            m_iconKey = icon.cacheKey();
        }
        p.drawPixmap(QPointF(x, mid - side / 2.0), m_iconPixmap);
    }
    x += side + resultRowSpacing;

    const double right = textRight();
    const bool fullFolderShown = !m_fields.distinctFolder;
    const Qt::TextElideMode folderElide = fullFolderShown ? Qt::ElideLeft : Qt::ElideRight;
    const QString folder = folderText();

    FileResultRow::SharedLines* const shared = m_sharedLines.get();
    const QFont nameFont = Theme::systemFont(14);
    const QFontMetricsF nameMetrics(nameFont);
    const double line1 = nameMetrics.height();
    if (result.snippet) {
        const QFont snippetFont = Theme::systemFont(12);
        const double line2 = QFontMetricsF(snippetFont).height();
        const double top = mid - (line1 + 2 + line2) / 2;
        // The name plain, first in line; the folder after it when no column shows it.
        const double room = right - x;
        double nameWidth = std::min(room, resultTextWidth(result.name, nameFont) + 1);
        drawResultLine(p, QRectF(x, top, nameWidth, line1), result.name, nameFont, primary, {}, 14, emphasis, Qt::ElideMiddle,
                       Qt::AlignLeft, (*m_lines)[0], shared);
        if (m_fields.columns == FileResultColumns::none && room - nameWidth - 8 > 12) {
            const QFont folderFont = Theme::systemFont(11);
            drawResultLine(p, QRectF(x + nameWidth + 8, top + 1, room - nameWidth - 8, line1), folder, folderFont,
                           resultTertiary(pal), {}, 11, emphasis, folderElide, Qt::AlignLeft, (*m_lines)[1], shared);
        }
        drawResultLine(p, QRectF(x, top + line1 + 2, room, line2), *result.snippet, snippetFont, secondary,
                       m_fields.contentHighlightTerms, 12, emphasis, Qt::ElideRight, Qt::AlignLeft, (*m_lines)[2], shared);
    } else {
        const bool folderLine = m_fields.columns == FileResultColumns::none;
        const QFont folderFont = Theme::systemFont(11);
        const double line2 = folderLine ? QFontMetricsF(folderFont).height() : 0;
        const double top = mid - (line1 + (folderLine ? 2 + line2 : 0)) / 2;
        const double room = right - x;
        double badgeWidth = 0;
        const QFont badgeFont = Theme::systemFont(10);
        if (showsBadge()) badgeWidth = resultTextWidth(L("同音"), badgeFont) + 6;
        const double nameRoom = std::max(0.0, room - badgeWidth);
        const double drawn = drawResultLine(p, QRectF(x, top, nameRoom, line1), result.name, nameFont, primary,
                                            m_fields.nameHighlightTerms, 14, emphasis, Qt::ElideMiddle, Qt::AlignLeft,
                                            (*m_lines)[0], shared);
        if (showsBadge())
            drawResultLine(p, QRectF(x + drawn + 6, top, badgeWidth, line1), L("同音"), badgeFont, secondary, {}, 10, emphasis,
                           Qt::ElideRight, Qt::AlignLeft, (*m_lines)[3], shared);
        if (folderLine)
            drawResultLine(p, QRectF(x, top + line1 + 2, room, line2), folder, folderFont, secondary,
                           m_fields.folderHighlightTerms, 11, emphasis, folderElide, Qt::AlignLeft, (*m_lines)[1], shared);
    }

    // The columns: folder, date, size.
    if (m_fields.columns == FileResultColumns::none) return;
    const QFont caption = Theme::caption();
    const QFont digits = Theme::monospacedDigits(caption);
    const double captionHeight = QFontMetricsF(caption).height() + 2;
    double column = width() - FileSearchRowStyle::horizontalPadding;
    const bool date = m_fields.columns == FileResultColumns::folderAndDate || m_fields.columns == FileResultColumns::all;
    const bool size = m_fields.columns == FileResultColumns::all;
    const std::optional<FileSearchMetadata>& metadata = result.metadata;
    if (size) {
        column -= sizeColumnWidth;
        const QString text = sizeText(metadata ? metadata->size : std::nullopt);
        drawResultLine(p, QRectF(column, mid - captionHeight / 2, sizeColumnWidth, captionHeight), text, digits, secondary, {},
                       11, emphasis, Qt::ElideRight, Qt::AlignRight, (*m_lines)[4], shared);
        column -= resultRowSpacing;
    }
    if (date) {
        column -= dateColumnWidth;
        const QString text = modifiedText(metadata ? std::optional<double>(metadata->modified) : std::nullopt);
        drawResultLine(p, QRectF(column, mid - captionHeight / 2, dateColumnWidth, captionHeight), text, digits, secondary, {},
                       11, emphasis, Qt::ElideRight, Qt::AlignLeft, (*m_lines)[5], shared);
        column -= resultRowSpacing;
    }
    column -= folderColumnWidth;
    drawResultLine(p, QRectF(column, mid - captionHeight / 2, folderColumnWidth, captionHeight), folder, caption, secondary,
                   m_fields.folderHighlightTerms, 11, emphasis, folderElide, Qt::AlignLeft, (*m_lines)[6], shared);
}
