#include "FileSearch/Panel/FileSearchResultFooter.h"

#include "FileSearch/Panel/FileSearchChipButton.h"
#include "FileSearch/Panel/FileSearchFooterContentStatus.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/UI/ActivitySpinner.h"
#include "Shared/UI/KeyHint.h"
#include "Shared/UI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

namespace {

using Density = FileSearchView::FooterDensity;

bool searchRunning(const FileSearchModel& model) { return bool(model.activeNameSearch()) || model.searchingContent(); }

}  // namespace

// MARK: Page controls

FileSearchPageControls::FileSearchPageControls(FileSearchView& view, bool iconOnly, QWidget* parent)
    : QWidget(parent), m_view(view), m_iconOnly(iconOnly)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_count = new QLabel(this);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(Theme::caption());
    QPalette palette = m_count->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel(palette));
    m_count->setPalette(palette);
    if (iconOnly) {
        m_count->setMinimumWidth(1);
        m_count->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    } else {
        m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    m_spinner = new ActivitySpinner(ActivitySpinner::Size::mini, this);
    m_loadMore = view.searchButton(
        L("继续加载"), std::nullopt, QStringLiteral("plus"), false, !iconOnly, [this] { loadMore(); }, this);
    row->addWidget(m_count);
    row->addWidget(m_spinner);
    row->addWidget(m_loadMore);
}

void FileSearchPageControls::refresh()
{
    const FileSearchModel& model = m_view.model;
    const qsizetype rows = qsizetype(model.rows().size());
    m_count->setVisible(rows > 0);
    if (rows > 0) m_count->setText(model.hasMoreResults() ? L("已显示 %ld 项", rows) : L("%ld 项结果", rows));
    const bool paging = model.hasMoreResults() && !model.isPreviewing.value();
    const bool running = searchRunning(model);
    m_spinner->setVisible(paging && running);
    m_loadMore->setVisible(paging);
    m_loadMore->setEnabled(!running);
}

void FileSearchPageControls::loadMore()
{
    FileSearchModel& model = m_view.model;
    if (!model.hasMoreResults() || searchRunning(model)) return;
    model.loadMore();
    model.focusToken.set(model.focusToken.value() + 1);
}

// MARK: One bar

FileSearchResultFooter::FileSearchResultFooter(FileSearchView& view, Density density, QWidget* parent)
    : QWidget(parent), m_view(view), m_density(density)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(density == Density::minimal ? 6 : 8);
    m_pages = new FileSearchPageControls(view, density == Density::minimal, this);
    FileSearchModel& model = view.model;
    m_more = view.searchButton(
        L("更多操作"), QStringLiteral("Ctrl+O / ⌘O"), QStringLiteral("ellipsis"), false, density == Density::full,
        [&model] { model.onShowResultMenu(); }, this);
    m_searchHere = view.searchButton(L("在此搜索"), QStringLiteral("⌘F"), QStringLiteral("magnifyingglass"),
                                     density == Density::full, density != Density::minimal, {}, this);
    m_searchHere->setAction([&view] {
        if (const LauncherRow* row = view.model.selectedRow())
            if (const FileSearchResult* result = row->fileResult(); result && view.operations.enterFolder)
                view.operations.enterFolder(result->path, LauncherRow::ID::file(result->path));
    });
    m_quickLook = view.searchButton(L("快速查看"), QStringLiteral("⌘Y"), QStringLiteral("eye"), density == Density::full,
                                    density != Density::minimal, {}, this);
    m_quickLook->setAction([&view] {
        if (view.operations.toggleQuickLook) view.operations.toggleQuickLook();
    });
    m_unpin = view.searchButton(L("取消固定"), std::nullopt, QStringLiteral("pin.slash"), false, density != Density::minimal, {},
                                this);
    m_unpin->setAction([&model] {
        const LauncherRow* row = model.selectedRow();
        const PinnedSearchFolder* pinned = row ? row->projectFolder() : nullptr;
        if (!pinned) return;
        model.pins.unpin(pinned->path);
        model.merge(false);
    });
    m_returnHint = new KeyHint(QStringLiteral("Enter"), L("打开"), this);
    m_revealHint = new KeyHint(QStringLiteral("Ctrl+Enter"), DesktopWords::revealInFileManager(), this);
    m_status = new FileSearchFooterContentStatus(view.contentIndex, this);
    m_row->addWidget(m_pages);
    m_row->addWidget(m_more);
    m_row->addWidget(m_searchHere);
    m_row->addWidget(m_quickLook);
    m_row->addWidget(m_unpin);
    m_row->addStretch(1);
    m_row->addWidget(m_returnHint);
    m_row->addWidget(m_revealHint);
    m_row->addWidget(m_status);
}

void FileSearchResultFooter::refresh()
{
    const FileSearchModel& model = m_view.model;
    const bool expanded = model.isExpanded();
    m_pages->setVisible(expanded);
    if (expanded) m_pages->refresh();
    m_more->setVisible(m_view.operations.canShowResultMenu && m_view.operations.canShowResultMenu());

    const LauncherRow* selected = model.selectedRow();
    const FileSearchResult* file = selected ? selected->fileResult() : nullptr;
    const bool pinned = selected && selected->projectFolder();
    m_searchHere->setVisible(file && file->canSearchInside);
    m_quickLook->setVisible(file != nullptr);
    if (file) {
        const bool previewing = model.isPreviewing.value();
        FileSearchChipButton::Content content = m_quickLook->content();
        content.title = previewing ? L("关闭预览") : L("快速查看");
        content.symbol = previewing ? QStringLiteral("eye.slash") : QStringLiteral("eye");
        m_quickLook->setContent(content);
    }
    m_unpin->setVisible(pinned);

    const bool hasRows = !model.rows().empty();
    m_returnHint->setVisible(m_density != Density::minimal && hasRows);
    if (hasRows) {
        QString action = L("打开");
        if (model.showsHomeFolders() && !model.inFileDialog.value() && !model.pins.folders.empty())
            action = L("在此搜索");
        else if (model.inFileDialog.value())
            action = L("前往文件夹");
        m_returnHint->setTexts(QStringLiteral("Enter"), action);
    }
    m_revealHint->setVisible(m_density == Density::full && file && !file->canSearchInside);

    const FileSearchScope scope = model.effectiveScope();
    FileSearchFooterContentStatus::State state;
    state.searchesContent = model.searchesContent() && (scope == FileSearchScope::all || scope == FileSearchScope::contents);
    state.detailed = m_density == Density::full;
    state.hasMultipleScopes = model.availableScopes().size() >= 2;
    state.isExpanded = expanded;
    state.inFolder = bool(model.folder.value());
    m_status->setState(state);
    updateGeometry();
}

std::vector<FileSearchChipButton*> FileSearchResultFooter::shownChips() const
{
    std::vector<FileSearchChipButton*> out;
    for (FileSearchChipButton* chip : {m_more, m_searchHere, m_quickLook, m_unpin})
        if (!chip->isHidden()) out.push_back(chip);
    return out;
}

QStringList FileSearchResultFooter::shownHints() const
{
    QStringList out;
    for (const KeyHint* hint : {m_returnHint, m_revealHint})
        if (!hint->isHidden()) out.append(hint->key() + QLatin1Char(' ') + hint->action());
    return out + m_status->hints();
}

// MARK: Adaptive

FileSearchAdaptiveFooter::FileSearchAdaptiveFooter(FileSearchView& view, QWidget* parent) : QWidget(parent)
{
    for (Density density : {Density::full, Density::condensed, Density::minimal})
        m_bars[std::size_t(density)] = new FileSearchResultFooter(view, density, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(&view, &FileSearchView::refreshed, this, &FileSearchAdaptiveFooter::refresh);
    refresh();
}

void FileSearchAdaptiveFooter::refresh()
{
    for (FileSearchResultFooter* bar : m_bars) bar->refresh();
    choose();
}

FileSearchResultFooter* FileSearchAdaptiveFooter::shownBar() const
{
    for (FileSearchResultFooter* bar : m_bars)
        if (!bar->isHidden()) return bar;
    return nullptr;
}

void FileSearchAdaptiveFooter::choose()
{
    FileSearchResultFooter* chosen = m_bars[std::size_t(Density::minimal)];
    for (FileSearchResultFooter* bar : m_bars) {
        if (bar->sizeHint().width() <= width()) {
            chosen = bar;
            break;
        }
    }
    for (FileSearchResultFooter* bar : m_bars) {
        bar->setGeometry(rect());
        bar->setVisible(bar == chosen);
    }
}

QSize FileSearchAdaptiveFooter::sizeHint() const { return m_bars[0]->sizeHint(); }

QSize FileSearchAdaptiveFooter::minimumSizeHint() const { return {0, m_bars[2]->minimumSizeHint().height()}; }

void FileSearchAdaptiveFooter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    choose();
}
