#include "FileSearch/Panel/FileSearchView.h"

#include "FileSearch/Content/ContentIndexing.h"
#include "FileSearch/Index/FileIndexing.h"
#include "FileSearch/Panel/FileSearchCard.h"
#include "FileSearch/Panel/FileSearchIndexingSpinner.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchResultArea.h"
#include "FileSearch/Panel/FileSearchResultFooter.h"
#include "FileSearch/Panel/FileSearchTypeCapsule.h"
#include "Platform/DesktopKeys.h"
#include "Shared/AppBundle.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/SearchField.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"
#include "Shared/UI/VisualEffect.h"

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <variant>

namespace {

constexpr int viewPadding = 12;
constexpr double expandedRadius = 15;

QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(opacity));
    return colour;
}

QColor tertiaryLabelColour(const QPalette& palette) { return withOpacity(Theme::primaryLabel(palette), 0.3); }

// A hairline in the separator colour, horizontal or vertical.
QWidget* searchDivider(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, withOpacity(Theme::primaryLabel(palette), 0.12));
    line->setPalette(palette);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        line->setFixedWidth(1);
    }
    return line;
}

QLabel* searchSymbolLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void setSearchSymbol(QLabel* label, const QString& name, double size, const QColor& colour)
{
    // Set again only when it changes: a new pixmap repaints the label (and what lies beneath it).
    const QString key = QStringLiteral("%1 %2 %3 %4")
                            .arg(name)
                            .arg(size)
                            .arg(colour.name(QColor::HexArgb))
                            .arg(label->devicePixelRatioF());
    if (label->property("symbolKey").toString() == key) return;
    label->setProperty("symbolKey", key);
    label->setPixmap(Symbol::pixmap(name, size, QFont::Medium, colour, label->devicePixelRatioF()));
}

// One line of text cut at its head ("…/Documents/Reports") when it does not fit. Plain text.
class HeadTruncatedLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setFullText(const QString& text)
    {
        m_full = text;
        updateGeometry();
        update();
    }
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {QFontMetrics(font()).horizontalAdvance(m_full), QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        const QString shown = QFontMetrics(font()).elidedText(m_full, Qt::ElideLeft, width());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }

private:
    QString m_full;
};

// A round accent dot in the top-right corner of the panel toggle.
class ToggleDot : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::tint(Theme::Tint::accent, palette()));
        p.drawEllipse(QRectF(rect()));
    }
};

}  // namespace

// The input row: reports its width changes so that the scope picker and the placeholder follow.
class FileSearchView::InputRow : public QWidget {
public:
    InputRow(FileSearchView* view) : QWidget(view), m_view(view) { }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_view->scheduleRefresh();
    }

private:
    FileSearchView* m_view;
};

// MARK: Life

FileSearchView::FileSearchView(FileSearchModel& model, FileIndexing& index, ContentIndexing& contentIndex, QWidget* parent)
    : QWidget(parent), model(model), index(index), contentIndex(contentIndex)
{
    operations = standInOperations();
    setAttribute(Qt::WA_TranslucentBackground);
    build();

    const auto later = [this](const auto&) { scheduleRefresh(); };
    m_subscriptions.push_back(model.subscribeQuery(later));
    m_subscriptions.push_back(model.subscribeRows(later));
    m_subscriptions.push_back(model.selection.subscribe(later));
    m_subscriptions.push_back(model.isPreviewing.subscribe(later));
    m_subscriptions.push_back(model.focusToken.subscribe(later));
    m_subscriptions.push_back(model.subscribeIsExpanded(later));
    m_subscriptions.push_back(model.subscribeShowsPanelFilters(later));
    m_subscriptions.push_back(model.subscribePanelOptions(later));
    m_subscriptions.push_back(model.subscribeHasMoreResults(later));
    m_subscriptions.push_back(model.subscribeSearchesContent(later));
    m_subscriptions.push_back(model.subscribeScope(later));
    m_subscriptions.push_back(model.folder.subscribe(later));
    m_subscriptions.push_back(model.filterFolder.subscribe(later));
    m_subscriptions.push_back(model.inFileDialog.subscribe(later));
    m_subscriptions.push_back(model.compactPresentation.subscribe(later));
    m_subscriptions.push_back(model.subscribeSearchingContent(later));
    m_subscriptions.push_back(model.subscribeActiveNameSearch(later));
    m_subscriptions.push_back(model.subscribeDirectoryStatus(later));
    m_subscriptions.push_back(index.isIndexing().subscribe(later));
    m_subscriptions.push_back(contentIndex.pendingCount().subscribe(later));
    refresh();
}

FileSearchView::~FileSearchView() = default;

std::function<bool()>& FileSearchView::selfTestRequested()
{
    static std::function<bool()> check = [] { return false; };
    return check;
}

bool FileSearchView::recordsButtonFrames()
{
    static const bool records = (selfTestRequested() && selfTestRequested()()) || !AppBundle::main().runsFromBundle();
    return records;
}

FileSearchView::Operations FileSearchView::standInOperations()
{
    FileSearchModel& m = model;
    Operations ops;
    ops.move = [&m](int offset) { m.move(offset); };
    ops.cancelSearch = [&m] { m.cancelSearch(); };
    ops.toggleQuickLook = [&m] { m.toggleQuickLook(); };
    ops.canShowResultMenu = [&m] { return m.canShowResultMenu(); };
    ops.enterFolder = [&m](const QString& path, const LauncherRow::ID& returningTo) { m.enterFolder(path, returningTo); };
    ops.leaveFolder = [&m] { m.leaveFolder(); };
    ops.preferredCompactHeights = [] { return CompactSearchHeights{}; };
    ops.deleteTapped = [&m](const FileSearchResult& result, int clickCount) { m.deleteTapped(result, clickCount); };
    ops.loadIcon = [&m](const QString& path, std::function<void(const QImage&)> completion) {
        FileSearchResult result;
        result.path = path;
        m.loadIcon(result, std::move(completion));
    };
    ops.resultMenu = [&m](const FileSearchResult& result) { return m.contextMenu(result); };
    ops.folderMenu = [&m](const PinnedSearchFolder& folder) { return m.contextMenu(folder); };
    ops.adjacentPreviewIndex = [&m](int offset) { return m.adjacentPreviewIndex(offset); };
    return ops;
}

// MARK: Building

void FileSearchView::build()
{
    auto* stack = new QVBoxLayout(this);
    m_stack = stack;
    stack->setContentsMargins(viewPadding, viewPadding, viewPadding, viewPadding);
    stack->setSpacing(0);

    m_header = new FileSearchCard(this);
    auto* headerStack = new QVBoxLayout(m_header);
    headerStack->setContentsMargins(0, 0, 0, 0);
    headerStack->setSpacing(0);
    buildInputRow();
    headerStack->addWidget(m_inputRow);
    buildFolderLine();
    headerStack->addWidget(m_folderLine);
    m_gripSlot = new QWidget(m_header);
    stack->addWidget(m_header);

    // Compact: the file-type strip (8 on top) and the result card, each at its presented height.
    m_compactContent = new QWidget(this);
    auto* compact = new QVBoxLayout(m_compactContent);
    compact->setContentsMargins(0, 0, 0, 0);
    compact->setSpacing(0);
    m_fileTypeSlot = new QWidget(m_compactContent);
    auto* strip = new QVBoxLayout(m_fileTypeSlot);
    strip->setContentsMargins(0, 8, 0, 0);
    m_typeCapsule = new FileSearchTypeCapsule(model, 5, m_fileTypeSlot);
    strip->addWidget(m_typeCapsule);
    m_compactResultSlot = new QWidget(m_compactContent);
    auto* card = new QVBoxLayout(m_compactResultSlot);
    card->setContentsMargins(0, 0, 0, 0);
    compact->addWidget(m_fileTypeSlot);
    compact->addWidget(m_compactResultSlot);
    stack->addWidget(m_compactContent);

    // Expanded: divider, result area, divider, footer 36 high.
    m_expandedContent = new QWidget(this);
    auto* expanded = new QVBoxLayout(m_expandedContent);
    expanded->setContentsMargins(0, 0, 0, 0);
    expanded->setSpacing(0);
    expanded->addWidget(searchDivider(Qt::Horizontal, m_expandedContent));
    m_resultAreaSlot = new QWidget(m_expandedContent);
    auto* area = new QVBoxLayout(m_resultAreaSlot);
    area->setContentsMargins(0, 0, 0, 0);
    m_resultAreaSlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    expanded->addWidget(m_resultAreaSlot, 1);
    expanded->addWidget(searchDivider(Qt::Horizontal, m_expandedContent));
    auto* footerFrame = new QWidget(m_expandedContent);
    footerFrame->setFixedHeight(36);
    auto* footerRow = new QHBoxLayout(footerFrame);
    footerRow->setContentsMargins(12, 0, 12 + 7, 0);
    m_footer = new FileSearchAdaptiveFooter(*this, footerFrame);
    footerRow->addWidget(m_footer);
    expanded->addWidget(footerFrame);
    stack->addWidget(m_expandedContent, 1);
    stack->addStretch(0);

    m_resultArea = new FileSearchResultArea(*this, m_resultAreaSlot);
    area->addWidget(m_resultArea);

    m_resizeGrip = searchSymbolLabel(this);
    m_resizeGrip->setFixedSize(16, 16);
    m_resizeGrip->setAccessibleName(QString());
    setSearchSymbol(m_resizeGrip, QStringLiteral("arrow.up.left.and.arrow.down.right"), 8, tertiaryLabelColour(palette()));
}

void FileSearchView::buildInputRow()
{
    m_inputRow = new InputRow(this);
    m_inputLayout = new QHBoxLayout(m_inputRow);
    m_inputLayout->setAlignment(Qt::AlignVCenter);

    m_glyph = searchSymbolLabel(m_inputRow);
    m_glyph->setFixedSize(28, 28);
    m_inputLayout->addWidget(m_glyph);

    SearchField field;
    field.fontSize = 20;
    m_field = new SearchFieldView(field, m_inputRow);
    m_field->installEventFilter(this);
    m_inputLayout->addWidget(m_field, 1);

    m_spinner = new FileSearchIndexingSpinner(index, m_inputRow);
    m_inputLayout->addWidget(m_spinner);

    m_picker = new ScopePicker(m_inputRow);
    m_inputLayout->addWidget(m_picker);

    m_toolsDivider = new QWidget(m_inputRow);
    auto* dividerRow = new QHBoxLayout(m_toolsDivider);
    dividerRow->setContentsMargins(2, 0, 2, 0);
    QWidget* line = searchDivider(Qt::Vertical, m_toolsDivider);
    line->setFixedHeight(18);
    dividerRow->addWidget(line);
    m_inputLayout->addWidget(m_toolsDivider);

    // Header tools: the sort menu and the filter toggle, 4 apart.
    m_sort = new StyledButton(SearchPanelToolStyle{false}, QString(), m_inputRow);
    m_sort->setIcon(Symbol::icon(QStringLiteral("arrow.up.arrow.down"), 12, QFont::Medium));
    m_sort->setIconSize(QSize(12, 12));
    m_sort->setFixedSize(26, 28);
    m_sort->setToolTip(L("排序"));
    m_sort->setAccessibleName(L("排序"));
    connect(m_sort, &QAbstractButton::clicked, this, [this] {
        std::unique_ptr<QMenu> menu = makeSortMenu();
        menu->exec(m_sort->mapToGlobal(QPoint(0, m_sort->height())));
    });
    m_filterToggle = new StyledButton(SearchPanelToolStyle{false}, QString(), m_inputRow);
    m_filterToggle->setIcon(Symbol::icon(QStringLiteral("line.3.horizontal.decrease"), 14, QFont::Medium));
    m_filterToggle->setIconSize(QSize(14, 14));
    m_filterToggle->setFixedSize(28, 28);
    connect(m_filterToggle, &QAbstractButton::clicked, this, [this] {
        model.setShowsPanelFilters(!model.showsPanelFilters());
        model.focusToken.set(model.focusToken.value() + 1);
    });
    auto* tools = new QWidget(m_inputRow);
    auto* toolsRow = new QHBoxLayout(tools);
    toolsRow->setContentsMargins(0, 0, 0, 0);
    toolsRow->setSpacing(4);
    toolsRow->addWidget(m_sort);
    toolsRow->addWidget(m_filterToggle);
    m_inputLayout->addWidget(tools);
    m_toolsDivider->setProperty("tools", QVariant::fromValue<QObject*>(tools));

    m_panelToggle = new StyledButton(SearchPanelToolStyle{false}, QString(), m_inputRow);
    m_panelToggle->setIconSize(QSize(13, 13));
    m_panelToggle->setFixedSize(28, 28);
    connect(m_panelToggle, &QAbstractButton::clicked, this, [this] { model.toggleExpanded(); });
    m_dot = new ToggleDot(m_panelToggle);
    m_dot->setGeometry(28 - 3 - 6, 3, 6, 6);
    m_dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_inputLayout->addWidget(m_panelToggle);
}

void FileSearchView::buildFolderLine()
{
    m_folderLine = new QWidget(m_header);
    m_folderLine->setFixedHeight(34);
    auto* lines = new QVBoxLayout(m_folderLine);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    auto* dividerRow = new QHBoxLayout;
    dividerRow->setContentsMargins(14, 0, 14, 0);
    dividerRow->addWidget(searchDivider(Qt::Horizontal, m_folderLine));
    lines->addLayout(dividerRow);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    QLabel* symbol = searchSymbolLabel(m_folderLine);
    symbol->setFixedSize(14, 14);
    setSearchSymbol(symbol, QStringLiteral("folder"), 12, Theme::secondaryLabel(palette()));
    auto* path = new HeadTruncatedLabel(m_folderLine);
    path->setTextFormat(Qt::PlainText);
    path->setFont(Theme::systemFont(12));
    path->setMinimumHeight(QFontMetrics(path->font()).height() + 4);  // room for underscores and descenders
    QPalette secondary = path->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondaryLabel(secondary));
    path->setPalette(secondary);
    path->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_folderPath = path;
    m_back = searchButton(
        L("返回上次搜索"), std::nullopt, QStringLiteral("arrow.uturn.backward"), true, true,
        [this] {
            if (operations.leaveFolder) operations.leaveFolder();
        },
        m_folderLine);
    row->addWidget(symbol);
    row->addWidget(path, 0);
    row->addStretch(1);
    row->addSpacing(8);
    row->addWidget(m_back);
    lines->addLayout(row, 1);
}

FileSearchChipButton* FileSearchView::searchButton(const QString& title, const std::optional<QString>& key, const QString& symbol,
                                                   bool showKey, bool showTitle, std::function<void()> action, QWidget* parent)
{
    auto* button = new FileSearchChipButton(parent);
    button->setContent({title, key, symbol, showKey, showTitle});
    button->setAction(std::move(action));
    return button;
}

FileSearchAdaptiveFooter* FileSearchView::makeAdaptiveResultFooter(QWidget* parent)
{
    return new FileSearchAdaptiveFooter(*this, parent);
}

std::unique_ptr<QMenu> FileSearchView::makeSortMenu()
{
    auto menu = std::make_unique<QMenu>();
    menu->addSection(L("排序"));
    auto* group = new QActionGroup(menu.get());
    group->setExclusive(true);
    const FileSearchOrder current = model.panelOptions().order;
    for (FileSearchOrder::Case order : FileSearchOrder::allCases) {
        QAction* action = menu->addAction(FileSearchOrder(order).title());
        action->setCheckable(true);
        action->setChecked(FileSearchOrder(order) == current);
        action->setData(int(order));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, order] {
            FileSearchOptions options = model.panelOptions();
            options.order = order;
            model.setPanelOptions(options);
        });
    }
    return menu;
}

QWidget* FileSearchView::headerBlock() const { return m_header; }
QWidget* FileSearchView::inputRow() const { return m_inputRow; }
QWidget* FileSearchView::searchGlyph() const { return m_glyph; }
QWidget* FileSearchView::resizeGrip() const { return m_resizeGrip; }

// MARK: Derived values

QString FileSearchView::placeholder() const
{
    const FileSearchScope scope = model.effectiveScope();
    if (model.showsHomeFolders() && !model.inFileDialog.value() && !model.pins.folders.empty()) return L("输入关键词");
    if (model.folder.value()) return scope == FileSearchScope::contents ? L("搜索此文件夹里的正文") : L("搜索此文件夹及子文件夹");
    if (!model.inFileDialog.value() || scope == FileSearchScope::contents) {
        switch (scope.value()) {
        case FileSearchScope::all: return L("搜索文件、内容或系统功能");
        case FileSearchScope::files: return L("搜索文件或系统功能");
        case FileSearchScope::contents: return L("搜索文件里的文字");
        case FileSearchScope::system: return L("试试“耳机连不上”");
        }
    }
    return L("查找要前往的位置");
}

ScopePicker::Presentation FileSearchView::scopePresentation(bool expanded, double width)
{
    using P = ScopePicker::Presentation;
    if (expanded) return width < 470 ? P::icons : width < 590 ? P::shortTitles : P::fullTitles;
    return width < 400 ? P::icons : P::shortTitles;
}

bool FileSearchView::showsTools() const { return model.isExpanded() && model.effectiveScope() != FileSearchScope::system; }

double FileSearchView::headerRadius() const { return model.folder.value() ? 16 : 28; }

CompactSearchPresentation FileSearchView::presentation() const
{
    if (const std::optional<CompactSearchPresentation>& shown = model.compactPresentation.value()) return *shown;
    const CompactSearchHeights preferred = operations.preferredCompactHeights ? operations.preferredCompactHeights()
                                                                              : CompactSearchHeights{};
    return {preferred, preferred, preferred.fileTypes > 0 ? 1.0 : 0.0};
}

QString FileSearchView::abbreviatingWithTilde(const QString& path)
{
    QString home = QDir::homePath();
    while (home.size() > 1 && home.endsWith(u'/')) home.chop(1);
    if (home.isEmpty() || home == QStringLiteral("/")) return path;
    if (path == home) return QStringLiteral("~");
    if (path.startsWith(home + u'/')) return u'~' + path.mid(home.size());
    return path;
}

// MARK: Refreshing

void FileSearchView::scheduleRefresh()
{
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        if (m_refreshScheduled) refresh();
    });
}

void FileSearchView::refresh()
{
    m_refreshScheduled = false;
    const bool expanded = model.isExpanded();

    m_header->setLook(expanded ? FileSearchCard::flat() : FileSearchCard::Look{true, headerRadius(), 0.10, 0.25});
    m_inputRow->setFixedHeight(expanded ? 54 : 56);
    refreshInputRow();
    refreshFolderLine();
    refreshContent();
    placeOverlays();
    // The panel's own drawing (the expanded shadow and card) changes with the look and its colours
    // only; the parts inside repaint themselves, so a moved selection repaints just the rows.
    const QString look = backgroundLook();
    if (look != m_refreshedLook) {
        m_refreshedLook = look;
        update();
    }
    Q_EMIT refreshed();
}

void FileSearchView::refreshInputRow()
{
    const bool expanded = model.isExpanded();
    const bool tools = showsTools();
    m_inputLayout->setSpacing(expanded ? 9 : 8);
    m_inputLayout->setContentsMargins(expanded ? 12 : 17, expanded ? 8 : 0, expanded ? 12 : 17, 0);
    setSearchSymbol(m_glyph, QStringLiteral("magnifyingglass"), expanded ? 17 : 20, Theme::secondaryLabel(palette()));

    const ScopePicker::Presentation shownPresentation = scopePresentation(expanded, m_inputRow->width());
    m_shownPresentation = shownPresentation;
    const std::vector<FileSearchScope> scopes = model.availableScopes();
    const bool multipleScopes = scopes.size() >= 2;

    SearchField field;
    field.text = [this] { return model.query(); };
    field.setText = [this](const QString& text) { model.setQuery(text); };
    field.placeholder = shownPresentation == ScopePicker::Presentation::icons && tools ? L("搜索") : placeholder();
    field.focusToken = model.focusToken.value();
    field.fontSize = 20;
    field.onMove = [this](int offset) {
        if (operations.move) operations.move(offset);
    };
    field.onSubmit = [this] { submit(); };
    field.onCancel = [this] {
        if (operations.cancelSearch) operations.cancelSearch();
    };
    if (multipleScopes) field.onTab = [this](bool reverse) { model.cycleScope(reverse); };
    m_field->update(field);

    m_spinner->setPlaced(!model.folder.value() && model.searchesNames());

    m_picker->setVisible(multipleScopes);
    if (multipleScopes) {
        m_picker->setContentsMargins(expanded ? 0 : 8, 0, 0, 0);
        m_picker->update(model.effectiveScope(), scopes, !model.includesSystemFeatures(), shownPresentation,
                         [this](FileSearchScope scope) {
                             model.setScope(scope);
                             model.focusToken.set(model.focusToken.value() + 1);
                         });
    }

    m_toolsDivider->setVisible(tools);
    if (auto* toolsWidget = qobject_cast<QWidget*>(m_toolsDivider->property("tools").value<QObject*>()))
        toolsWidget->setVisible(tools);
    const FileSearchOrder order = model.panelOptions().order;
    m_sort->setProperty("accessibilityValue", order.title());
    m_sort->setAccessibleDescription(order.title());

    const bool filters = model.hasPanelFilters();
    const QString filterTitle = model.showsPanelFilters() ? L("隐藏筛选") : L("显示筛选");
    const bool filterToggleActive = model.showsPanelFilters() || filters;
    const auto* filterToggleStyle = std::get_if<SearchPanelToolStyle>(&m_filterToggle->buttonStyle());
    if (!filterToggleStyle || filterToggleStyle->active != filterToggleActive)
        m_filterToggle->setButtonStyle(SearchPanelToolStyle{filterToggleActive});
    m_filterToggle->setToolTip(filterTitle);
    m_filterToggle->setAccessibleName(filterTitle);
    m_filterToggle->setProperty("accessibilityValue", filters ? L("筛选已启用") : QString());
    m_filterToggle->setAccessibleDescription(filters ? L("筛选已启用") : QString());

    const QString toggleTitle = expanded ? L("收起搜索面板") : L("展开搜索面板");
    const QString toggleSymbol = expanded ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                          : QStringLiteral("arrow.up.left.and.arrow.down.right");
    // The icon takes the application's text colour: made again when that or the symbol changes.
    const QString toggleIconKey = toggleSymbol + u' ' + QApplication::palette().color(QPalette::WindowText).name(QColor::HexArgb);
    if (m_panelToggle->property("iconKey").toString() != toggleIconKey) {
        m_panelToggle->setProperty("iconKey", toggleIconKey);
        m_panelToggle->setIcon(Symbol::icon(toggleSymbol, 13, QFont::Medium));
    }
    m_panelToggle->setAccessibleName(toggleTitle);
    // Control+E toggles the panel (Qt's Meta in the program's windows): named by the desktop.
    m_panelToggle->setToolTip(DesktopKeys::current().controlKeyText(L("%@  Ctrl+E", toggleTitle)));
    m_panelToggle->setProperty("accessibilityValue", filters ? L("筛选已启用") : QString());
    m_panelToggle->setAccessibleDescription(filters ? L("筛选已启用") : QString());
    m_dot->setVisible(filters && !expanded);
}

void FileSearchView::refreshFolderLine()
{
    const FileSearchModel::Folder& folder = model.folder.value();
    m_folderLine->setVisible(bool(folder));
    if (!folder) return;
    const QString full = folder->path();
    auto* path = static_cast<HeadTruncatedLabel*>(m_folderPath);
    path->setFullText(abbreviatingWithTilde(full));
    path->setProperty("fullText", path->fullText());
    path->setToolTip(full.toHtmlEscaped());

    const bool toPinned = !model.returnPoints.empty()
                          && model.returnPoints.back().selection.value() == LauncherRow::Case::project;
    FileSearchChipButton::Content content;
    content.title = toPinned ? L("返回常用项目夹") : L("返回上次搜索");
    content.symbol = QStringLiteral("arrow.uturn.backward");
    if (!model.isExpanded() && !model.isPreviewing.value()) content.key = QStringLiteral("Esc");
    content.showKey = true;
    content.showTitle = true;
    m_back->setContent(content);
}

void FileSearchView::refreshContent()
{
    const bool expanded = model.isExpanded();
    m_expandedContent->setVisible(expanded);
    m_compactContent->setVisible(!expanded);
    m_stack->setStretch(m_stack->indexOf(m_expandedContent), expanded ? 1 : 0);
    m_stack->setStretch(m_stack->count() - 1, expanded ? 0 : 1);
    m_resizeGrip->setVisible(expanded);
    QWidget* areaSlot = expanded ? m_resultAreaSlot : m_compactResultSlot;
    if (m_resultArea->parentWidget() != areaSlot) {
        m_resultArea->setParent(areaSlot);
        areaSlot->layout()->addWidget(m_resultArea);
        m_resultArea->show();
    }
    m_resultArea->refresh();
    if (expanded) return;

    const CompactSearchPresentation shown = presentation();
    const bool strip = shown.visible.fileTypes > 0;
    m_fileTypeSlot->setVisible(strip);
    if (strip) {
        m_fileTypeSlot->setFixedHeight(int(std::lround(shown.visible.fileTypes)));
        const bool takesClicks = shown.target.fileTypes > 0 && shown.fileTypesOpacity == 1;
        m_fileTypeSlot->setAttribute(Qt::WA_TransparentForMouseEvents, !takesClicks);
        m_fileTypeSlot->setProperty("takesClicks", takesClicks);
        if (shown.fileTypesOpacity < 1) {
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_fileTypeSlot->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(m_fileTypeSlot);
                m_fileTypeSlot->setGraphicsEffect(effect);
            }
            effect->setOpacity(shown.fileTypesOpacity);
        } else if (m_fileTypeSlot->graphicsEffect()) {
            m_fileTypeSlot->setGraphicsEffect(nullptr);
        }
    }
    const bool results = shown.visible.results > 0;
    m_compactResultSlot->setVisible(results);
    if (results) m_compactResultSlot->setFixedHeight(int(std::lround(shown.visible.results)));
}

void FileSearchView::placeOverlays()
{
    const bool expanded = model.isExpanded();
    const int gripHeight = expanded ? 12 : 15;
    const int gripWidth = 40;
    m_gripSlot->setGeometry((m_header->width() - gripWidth) / 2, expanded ? 4 : 0, gripWidth, gripHeight);
    m_gripSlot->raise();
    m_resizeGrip->move(width() - viewPadding - 16, height() - viewPadding - 16);
    m_resizeGrip->raise();
}

void FileSearchView::submit()
{
    const bool reveal = m_keyModifiers & (Qt::ControlModifier | Qt::MetaModifier);
    model.pendingSelectionAction = reveal ? FileSearchModel::SelectionAction::reveal : FileSearchModel::SelectionAction::open;
    model.finishSelectionAction();
}

// MARK: Events

bool FileSearchView::eventFilter(QObject* watched, QEvent* event)
{
    // The modifiers of the key event being handled: what Return was pressed with.
    if (watched == m_field && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride))
        m_keyModifiers = static_cast<QKeyEvent*>(event)->modifiers();
    return QWidget::eventFilter(watched, event);
}

void FileSearchView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

QString FileSearchView::backgroundLook() const
{
    if (!model.isExpanded()) return {};
    const QPalette& pal = palette();
    const QColor fill = VisualEffect::fill(VisualEffect::Material::popover, pal, VisualEffect::compositing());
    return fill.name(QColor::HexArgb) + u' ' + Theme::primaryLabel(pal).name(QColor::HexArgb);
}

void FileSearchView::paintEvent(QPaintEvent* event)
{
    if (!model.isExpanded()) {
        // The compact panel draws nothing of its own: the picture goes until the panel expands.
        m_background = QImage();
        m_backgroundKey.clear();
        return;
    }
    // The shadow and the card are drawn into a picture once for a size and colours; each repaint
    // (a page of the list repaints most of the panel) copies the parts it needs.
    const double ratio = devicePixelRatioF();
    const QPalette& pal = palette();
    const QString key = QStringLiteral("%1x%2@%3 %4").arg(width()).arg(height()).arg(ratio).arg(backgroundLook());
    if (key != m_backgroundKey) {
        m_backgroundKey = key;
        m_background = QImage(QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))),
                              QImage::Format_ARGB32_Premultiplied);
        m_background.setDevicePixelRatio(ratio);
        m_background.fill(Qt::transparent);
        QPainter p(&m_background);
        const QRectF frame = QRectF(rect()).adjusted(viewPadding, viewPadding, -viewPadding, -viewPadding);
        // The panel's shadow: black at 28 %, radius 10, 4 down, drawn as soft rings.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        constexpr int rings = 10;
        for (int i = rings; i >= 1; --i) {
            const double grow = i;
            QPainterPath ring;
            ring.addRoundedRect(frame.adjusted(-grow, -grow + 4, grow, grow + 4), expandedRadius + grow, expandedRadius + grow);
            p.fillPath(ring, QColor::fromRgbF(0, 0, 0, float(0.28 / rings * 0.6)));
        }
        paintSearchCard(p, pal, frame, expandedRadius, true, 0.13);
    }
    QPainter p(this);
    for (const QRect& part : event->region()) {
        p.setClipRect(part);
        p.drawImage(part, m_background, QRectF(part.x() * ratio, part.y() * ratio, part.width() * ratio, part.height() * ratio));
    }
}
