#include "FileSearch/Panel/FileSearchResultList.h"

#include "FileSearch/Panel/ContextMenuArea.h"
#include "FileSearch/Panel/FileSearchLoadMoreSentinel.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchView.h"
#include "FileSearch/Panel/PinnedFolderRow.h"
#include "FileSearch/Panel/SystemFeatureRow.h"
#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

// MARK: Section header

FileSearchSectionHeader::FileSearchSectionHeader(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(FileSearchResultList::sectionHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FileSearchSectionHeader::setTitle(const QString& title)
{
    if (title == m_title) return;
    m_title = title;
    setAccessibleName(title);
    update();
}

void FileSearchSectionHeader::paintEvent(QPaintEvent*)
{
    // 11 medium in the secondary colour, 10 in from each side, then a 0.5 line at 10 %.
    QPainter p(this);
    const QFont font = Theme::systemFont(11, QFont::Medium);
    p.setFont(font);
    p.setPen(Theme::secondaryLabel(palette()));
    const QRect text(10, 0, width() - 20, height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_title);
    const double after = 10 + QFontMetricsF(font).horizontalAdvance(m_title) + 6;
    QColor line = Theme::primaryLabel(palette());
    line.setAlphaF(0.10f);
    if (after < width() - 10) p.fillRect(QRectF(after, height() / 2.0 - 0.25, width() - 10 - after, 0.5), line);
}

// MARK: List

FileSearchResultList::FileSearchResultList(FileSearchView& view, QWidget* parent) : QAbstractScrollArea(parent), view(view)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    verticalScrollBar()->setSingleStep(20);
}

FileSearchResultList::~FileSearchResultList() = default;

int FileSearchResultList::visiblePageRows(double viewportHeight)
{
    return std::max(1, int(std::floor(std::max(0.0, viewportHeight - 12) / 39)));
}

void FileSearchResultList::setLayoutFlags(bool compactRows, FileResultColumns columns)
{
    m_compactRows = compactRows;
    m_columns = columns;
}

int FileSearchResultList::contentHeight() const { return m_contentHeight; }
int FileSearchResultList::scrollOffset() const { return verticalScrollBar()->value(); }
QRect FileSearchResultList::visibleRect() const { return {0, scrollOffset(), viewport()->width(), viewport()->height()}; }

QWidget* FileSearchResultList::widgetForRow(int index) const
{
    const std::vector<LauncherRow>& rows = view.model.rows();
    if (index < 0 || index >= int(rows.size())) return nullptr;
    const auto it = m_liveRows.constFind(rows[std::size_t(index)].id());
    return it == m_liveRows.constEnd() ? nullptr : it->widget;
}

FileSearchSectionHeader* FileSearchResultList::sectionWidget(const QString& title) const
{
    const auto it = m_liveSections.constFind(title);
    return it == m_liveSections.constEnd() ? nullptr : static_cast<FileSearchSectionHeader*>(it->widget);
}

void FileSearchResultList::refresh()
{
    rebuildEntries();
    updateScrollRange();
    placeWidgets();
    scrollToSelection();
}

void FileSearchResultList::rebuildEntries()
{
    FileSearchModel& model = view.model;
    const std::vector<LauncherRow>& rows = model.rows();
    const int rowHeight = FileSearchRowStyle{model.isExpanded(), false, false}.height();
    m_entries.clear();
    m_entries.reserve(rows.size() + 4);
    int y = 0;
    m_entries.push_back({EntryKind::topSpacer, y, topSpacerHeight, -1, {}});
    y += topSpacerHeight;
    if (model.showsHomeFolders() && !model.inFileDialog.value() && !model.pins.folders.empty()) {
        m_entries.push_back({EntryKind::section, y, sectionHeight, -1, L("常用项目夹")});
        y += sectionHeight;
    }
    const std::optional<int> contentStart = model.contentStart();
    for (int i = 0; i < int(rows.size()); ++i) {
        if (contentStart && *contentStart == i) {
            m_entries.push_back({EntryKind::section, y, sectionHeight, -1, L("文件内容")});
            y += sectionHeight;
        }
        m_entries.push_back({EntryKind::row, y, rowHeight, i, {}});
        y += rowHeight;
    }
    if (model.isExpanded() && model.hasMoreResults()) {
        m_entries.push_back({EntryKind::sentinel, y, 1, -1, {}});
        y += 1;
    }
    m_contentHeight = y + bottomPadding;
    m_entriesRowCount = rows.size();
}

void FileSearchResultList::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    const int viewportHeight = viewport()->height();
    bar->setPageStep(std::max(1, viewportHeight));
    bar->setRange(0, std::max(0, m_contentHeight - viewportHeight));
}

FileSearchResultList::Live* FileSearchResultList::liveFor(const Entry& entry)
{
    if (entry.kind == EntryKind::row) {
        const auto it = m_liveRows.find(view.model.rows()[std::size_t(entry.row)].id());
        return it == m_liveRows.end() ? nullptr : &*it;
    }
    if (entry.kind == EntryKind::section) {
        const auto it = m_liveSections.find(entry.title);
        return it == m_liveSections.end() ? nullptr : &*it;
    }
    return nullptr;
}

void FileSearchResultList::placeWidgets()
{
    if (m_placing) return;
    const std::vector<LauncherRow>& rows = view.model.rows();
    // Between a change of the rows and the list's refresh (a resize in between): entries anew.
    if (rows.size() != m_entriesRowCount) {
        rebuildEntries();
        updateScrollRange();
    }
    m_placing = true;
    const int offset = scrollOffset();
    const int viewportHeight = viewport()->height();
    const int low = offset - band;
    const int high = offset + viewportHeight + band;
    const int width = std::max(0, viewport()->width() - 2 * sidePadding);

    // The entries in the band, found by binary search on their tops.
    const auto first = std::lower_bound(m_entries.begin(), m_entries.end(), low,
                                        [](const Entry& e, int y) { return e.top + e.height <= y; });
    std::vector<const Entry*> shown;
    for (auto it = first; it != m_entries.end() && it->top < high; ++it)
        if (it->kind == EntryKind::row || it->kind == EntryKind::section) shown.push_back(&*it);

    // Widgets of entries that left the band, or whose row changed its kind, are parked.
    QHash<LauncherRow::ID, Live> keptRows;
    QHash<QString, Live> keptSections;
    for (const Entry* entry : shown) {
        if (entry->kind == EntryKind::row) {
            const LauncherRow& row = rows[std::size_t(entry->row)];
            const LauncherRow::ID id = row.id();
            const auto it = m_liveRows.find(id);
            if (it != m_liveRows.end() && it->rowCase == row.value()) {
                keptRows.insert(id, *it);
                m_liveRows.erase(it);
            }
        } else {
            const auto it = m_liveSections.find(entry->title);
            if (it != m_liveSections.end()) {
                keptSections.insert(entry->title, *it);
                m_liveSections.erase(it);
            }
        }
    }
    for (const Live& live : std::as_const(m_liveRows)) park(live);
    for (const Live& live : std::as_const(m_liveSections)) park(live);
    m_liveRows = std::move(keptRows);
    m_liveSections = std::move(keptSections);

    for (const Entry* entry : shown) {
        Live* live = liveFor(*entry);
        if (!live) {
            const LauncherRow::Case rowCase = entry->kind == EntryKind::row ? rows[std::size_t(entry->row)].value()
                                                                            : LauncherRow::Case::file;
            Live made{takeWidget(entry->kind, rowCase), entry->kind, rowCase};
            if (entry->kind == EntryKind::row)
                live = &*m_liveRows.insert(rows[std::size_t(entry->row)].id(), made);
            else
                live = &*m_liveSections.insert(entry->title, made);
        }
        fill(live->widget, *entry);
        const QRect frame(sidePadding, entry->top - offset, width, entry->height);
        if (live->widget->geometry() != frame) live->widget->setGeometry(frame);
        if (live->widget->isHidden()) live->widget->show();
    }

    // The sentinel at the end of the expanded list, its identity the number of rows.
    const bool sentinelShown = !m_entries.empty() && m_entries.back().kind == EntryKind::sentinel;
    if (sentinelShown) {
        if (!m_sentinel) m_sentinel = new FileSearchLoadMoreSentinel(view.model, viewport());
        m_sentinel->setGeometry(sidePadding, m_entries.back().top - offset, width, 1);
        m_sentinel->show();
        m_sentinel->setIdentity(int(rows.size()));
        m_sentinel->checkVisibility();
    } else if (m_sentinel) {
        m_sentinel->hide();
    }
    m_placing = false;
}

QWidget* FileSearchResultList::takeWidget(EntryKind kind, LauncherRow::Case rowCase)
{
    for (auto it = m_parked.begin(); it != m_parked.end(); ++it) {
        if (it->kind == kind && (kind != EntryKind::row || it->rowCase == rowCase)) {
            QWidget* widget = it->widget;
            m_parked.erase(it);
            return widget;
        }
    }
    ++m_made;
    if (kind == EntryKind::section) return new FileSearchSectionHeader(viewport());
    switch (rowCase) {
    case LauncherRow::Case::file: {
        auto* row = new FileResultRow(view.model, viewport());
        row->setSharedLines(m_sharedLines);
        return row;
    }
    case LauncherRow::Case::feature: return new SystemFeatureRow(viewport());
    case LauncherRow::Case::project: {
        auto* row = new PinnedFolderRow(viewport());
        m_folderMenus.insert(row, new ContextMenuArea(row));
        return row;
    }
    case LauncherRow::Case::dialogFolder:
    case LauncherRow::Case::finderWindow: return new PinnedFolderRow(viewport());
    }
    return nullptr;
}

void FileSearchResultList::park(const Live& live)
{
    live.widget->hide();
    // A parked pinned-folder row keeps no menu of an earlier folder.
    if (ContextMenuArea* area = m_folderMenus.value(live.widget)) area->setMenu({});
    m_parked.push_back(live);
    // Keep a screenful of spare widgets; the rest go.
    constexpr std::size_t parkLimit = 24;
    if (m_parked.size() > parkLimit) {
        m_folderMenus.remove(m_parked.front().widget);
        m_parked.front().widget->deleteLater();
        m_parked.erase(m_parked.begin());
    }
}

void FileSearchResultList::selectAndOpen(int index)
{
    FileSearchModel& model = view.model;
    model.selection.set(index);
    model.pendingSelectionAction = FileSearchModel::SelectionAction::open;
    model.finishSelectionAction();
}

void FileSearchResultList::fill(QWidget* widget, const Entry& entry)
{
    if (entry.kind == EntryKind::section) {
        static_cast<FileSearchSectionHeader*>(widget)->setTitle(entry.title);
        return;
    }
    FileSearchModel& model = view.model;
    const int i = entry.row;
    const LauncherRow& row = model.rows()[std::size_t(i)];
    const bool selected = model.selection.value() == i;
    const bool expanded = model.isExpanded();
    if (const FileSearchResult* result = row.fileResult()) {
        fillFileRow(static_cast<FileResultRow*>(widget), i, *result);
    } else if (const SystemFeature* feature = row.featureValue()) {
        auto* featureRow = static_cast<SystemFeatureRow*>(widget);
        if (featureRow->feature() != *feature || featureRow->rowStyle().selected != selected
            || featureRow->rowStyle().expanded != expanded)
            featureRow->setFeature(*feature, selected, expanded, [this, i] { selectAndOpen(i); });
    } else if (const PinnedSearchFolder* folder = row.projectFolder()) {
        auto* folderRow = static_cast<PinnedFolderRow*>(widget);
        const PinnedFolderRow::Fields fields{folder->name, folder->path, std::nullopt, false, selected, expanded};
        const QString path = folder->path;
        folderRow->setFields(fields, [this, path] {
            if (view.operations.enterFolder) view.operations.enterFolder(path, LauncherRow::ID::project(path));
        });
        if (ContextMenuArea* area = m_folderMenus.value(folderRow)) {
            const PinnedSearchFolder pinned = *folder;
            area->setMenu([this, pinned]() -> std::unique_ptr<QMenu> {
                return view.operations.folderMenu ? view.operations.folderMenu(pinned) : nullptr;
            });
        }
    } else if (const LauncherRow::DialogFolder* dialog = row.dialogFolderValue()) {
        auto* folderRow = static_cast<PinnedFolderRow*>(widget);
        folderRow->setFields({dialog->folder.name, dialog->folder.path, dialog->source, false, selected, expanded},
                             [this, i] { selectAndOpen(i); });
    } else if (const LauncherRow::FinderWindow* window = row.finderWindowValue()) {
        auto* folderRow = static_cast<PinnedFolderRow*>(widget);
        folderRow->setFields(
            {window->title, std::nullopt, DialogFolderSource::finder, model.finderAccessDenied.value(), selected, expanded},
            [this, i] { selectAndOpen(i); });
    }
}

void FileSearchResultList::fillFileRow(FileResultRow* row, int index, const FileSearchResult& result)
{
    FileSearchModel& model = view.model;
    FileResultRow::Fields fields;
    fields.result = result;
    fields.isSelected = model.selection.value() == index;
    fields.confirmingDelete = model.confirmingDelete.value() == result.path;
    fields.expanded = model.isExpanded();
    fields.inFileDialog = model.inFileDialog.value();
    const QHash<QString, QString>& labels = model.duplicateFolderLabels();
    if (!labels.isEmpty()) {
        const auto it = labels.constFind(result.path);
        if (it != labels.constEnd()) fields.distinctFolder = *it;
    }
    fields.nameHighlightTerms = model.nameHighlightTerms();
    const FileMatcher::Query& parsed = model.parsedQuery();
    if (parsed.isPlainName && (parsed.terms.size() > 1 || !parsed.filters.suffixes.empty()))
        fields.folderHighlightTerms = fields.nameHighlightTerms;
    fields.contentHighlightTerms = model.contentHighlightTerms();
    fields.compact = m_compactRows;
    fields.columns = m_columns;

    FileResultRow::Hooks hooks;
    const bool inDialog = fields.inFileDialog;
    hooks.open = [this, index, result, inDialog](Qt::KeyboardModifiers modifiers) {
        FileSearchModel& m = view.model;
        m.selection.set(index);
        m.pendingSelectionAction.reset();
        if (modifiers & (Qt::ControlModifier | Qt::MetaModifier))
            m.onAction(result, FileAction::Case::reveal);
        else
            m.onAction(result, inDialog ? FileAction::Case::goToFolder : FileAction::Case::open);
    };
    hooks.select = [this, index] { view.model.selection.set(index); };
    hooks.menu = [this, result]() -> std::unique_ptr<QMenu> {
        return view.operations.resultMenu ? view.operations.resultMenu(result) : nullptr;
    };
    hooks.deleteTapped = view.operations.deleteTapped;
    hooks.loadIcon = view.operations.loadIcon;
    if (FileSearchView::recordsButtonFrames())
        hooks.reportFrames = [this](const QString& path, const RowButtonFrames& frames) {
            std::unordered_map<FileRowButton::Slot, Rect>& stored = view.model.buttonFrames;
            for (auto it = stored.begin(); it != stored.end();) it = it->first.path == path ? stored.erase(it) : std::next(it);
            for (const auto& [slot, frame] : frames) stored[slot] = frame;
        };
    row->setHooks(std::move(hooks));
    row->setFields(fields);
}

// MARK: Scrolling to the selection

void FileSearchResultList::scrollToSelection()
{
    FileSearchModel& model = view.model;
    const LauncherRow* selected = model.selectedRow();
    ScrollRequest request{selected ? std::optional(selected->id()) : std::nullopt, model.selection.value(),
                          double(viewport()->height())};
    const std::optional<ScrollRequest> old = std::exchange(m_lastRequest, request);
    if (old && *old == request) return;

    const bool expanded = model.isExpanded();
    if (expanded) model.visiblePageRows = visiblePageRows(request.viewportHeight);
    const double minimum = expanded ? 39 : 82;
    if (request.viewportHeight < minimum) return;
    if (expanded && old && old->selection == request.selection && old->position == request.position
        && old->viewportHeight >= minimum)
        return;
    if (!selected) return;
    QScrollBar* bar = verticalScrollBar();
    if (request.position == 0) {
        bar->setValue(0);
        return;
    }
    for (const Entry& entry : m_entries) {
        if (entry.kind != EntryKind::row || entry.row != request.position) continue;
        const int top = bar->value();
        const int bottom = top + viewport()->height();
        if (entry.top < top)
            bar->setValue(entry.top);
        else if (entry.top + entry.height > bottom)
            bar->setValue(entry.top + entry.height - viewport()->height());
        break;
    }
}

// MARK: Events

void FileSearchResultList::scrollContentsBy(int, int) { placeWidgets(); }

void FileSearchResultList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    placeWidgets();
    scrollToSelection();
}

bool FileSearchResultList::viewportEvent(QEvent* event)
{
    // The rows draw themselves; the viewport has no background of its own.
    if (event->type() == QEvent::Paint) return true;
    return QAbstractScrollArea::viewportEvent(event);
}
