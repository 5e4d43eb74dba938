#include "FileSearch/Panel/FileSearchEmptyStatus.h"

#include "FileSearch/Content/ContentIndexing.h"
#include "FileSearch/Index/FileIndexing.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/SystemFeature.h"
#include "Platform/Workspace.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/UI/ActivitySpinner.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

namespace {

using Status = FileNameSearch::DirectoryStatus;

FileSearchEmptyStatus::Message spinning(const QString& text) { return {true, {}, text}; }
FileSearchEmptyStatus::Message withSymbol(const char* symbol, const QString& text)
{
    return {false, QString::fromLatin1(symbol), text};
}

QColor tertiaryColour(const QPalette& palette)
{
    QColor colour = Theme::primaryLabel(palette);
    colour.setAlphaF(0.3f);
    return colour;
}

}  // namespace

FileSearchEmptyStatus::Message FileSearchEmptyStatus::message(const FileSearchModel& model, FileIndexing& index,
                                                              ContentIndexing& contentIndex)
{
    const QString trimmed = model.query().trimmed();
    const FileSearchScope scope = model.effectiveScope();
    const bool contents = scope == FileSearchScope::contents;
    const bool searchesNames = model.searchesNames();
    if (model.waitingForNames() || model.searchingContent()) return spinning(L("正在搜索…"));
    if (model.needsLongerQuery() || (contents && trimmed.isEmpty())) {
        const FileMatcher::Query& parsed = model.parsedQuery();
        const bool onlyFilters = !parsed.filters.isEmpty() && parsed.terms.empty();
        return withSymbol("text.magnifyingglass", onlyFilters || trimmed.isEmpty() ? L("输入要在文件内容里查找的关键词")
                                                                                   : L("至少输入两个汉字或三个字母才搜内容"));
    }
    if (contents && contentIndex.pendingCount().value() > 0) return spinning(L("正在读取文件内容，结果可能还不全…"));
    if (const std::optional<Status>& status = model.directoryStatus(); status && searchesNames) {
        switch (*status) {
        case Status::unavailable: return withSymbol("folder.badge.questionmark", L("无法打开这个文件夹，请检查路径或访问权限"));
        case Status::listing: return withSymbol("folder", L("这个文件夹里没有匹配的项目"));
        case Status::partial: return withSymbol("folder", L("部分子文件夹无法读取，其余位置没有匹配项"));
        case Status::outsideFolder: return withSymbol("folder", L("这个路径在当前搜索范围之外"));
        case Status::offline:
            return withSymbol("folder", DesktopWords::spaced(L("共享已离线，用%@重新连接", DesktopWords::fileManager())));
        case Status::indexing: return withSymbol("folder", L("正在收录共享中的文件…"));
        }
    }
    const bool inFolder = bool(model.folder.value());
    if (!inFolder && index.isIndexing().value() && searchesNames) return spinning(L("正在建立索引，马上就好…"));
    if (!inFolder && index.isScanningDrives().value() && searchesNames) return spinning(L("正在扫描外接硬盘，结果可能还不全…"));
    if (contents && model.searchFolder()) return withSymbol("folder", L("此范围内没有匹配的已收录正文"));
    if (inFolder) return withSymbol("folder", L("此文件夹及子文件夹中没有匹配项"));
    if (model.hasPanelFilters()) return withSymbol("line.3.horizontal.decrease.circle", L("没有匹配筛选条件的项目"));
    // A desktop that names no settings program of its own (a plain window manager) has only the
    // standalone settings programs installed for it to offer.
    if (scope == FileSearchScope::system && !Workspace::current().hasSystemPlace(SystemFeature::Destination::settingsApp().url()))
        return withSymbol("gearshape", L("这个桌面没有自己的设置程序，这里只列出装好的单独设置工具（如 ARandR、pavucontrol）"));
    if (!trimmed.isEmpty()) return withSymbol("magnifyingglass", L("没有找到，换个关键词或试试拼音首字母"));
    if (contents) return withSymbol("magnifyingglass", L("输入要在文件内容里查找的关键词"));
    return withSymbol("magnifyingglass", L("输入关键词或选择筛选条件"));
}

FileSearchEmptyStatus::FileSearchEmptyStatus(FileSearchModel& model, FileIndexing& index, ContentIndexing& contentIndex,
                                             double statusHeight, QWidget* parent)
    : FileSearchCard(parent), m_model(model), m_index(index), m_contentIndex(contentIndex), m_statusHeight(statusHeight)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    m_spinner = new ActivitySpinner(ActivitySpinner::Size::small, this);
    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(18, 18);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFont(Theme::callout());
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel(palette));
    m_text->setPalette(palette);
    row->addStretch(1);
    row->addWidget(m_spinner);
    row->addWidget(m_symbol);
    row->addWidget(m_text);
    row->addStretch(1);

    const auto later = [this](const auto&) { scheduleRefresh(); };
    m_subscriptions.push_back(model.subscribeQuery(later));
    m_subscriptions.push_back(model.subscribeActiveNameSearch(later));
    m_subscriptions.push_back(model.subscribeSearchingContent(later));
    m_subscriptions.push_back(model.subscribeDirectoryStatus(later));
    m_subscriptions.push_back(model.subscribeScope(later));
    m_subscriptions.push_back(model.subscribeIsExpanded(later));
    m_subscriptions.push_back(model.subscribePanelOptions(later));
    m_subscriptions.push_back(model.folder.subscribe(later));
    m_subscriptions.push_back(index.isIndexing().subscribe(later));
    m_subscriptions.push_back(index.isScanningDrives().subscribe(later));
    m_subscriptions.push_back(contentIndex.pendingCount().subscribe(later));
    refresh();
}

void FileSearchEmptyStatus::scheduleRefresh()
{
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void FileSearchEmptyStatus::refresh()
{
    m_refreshScheduled = false;
    const bool expanded = m_model.isExpanded();
    setLook(expanded ? FileSearchCard::flat() : FileSearchCard::floating(16));
    if (expanded) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        setFixedHeight(int(m_statusHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    const Message next = message(m_model, m_index, m_contentIndex);
    if (next == m_shown && !m_text->text().isEmpty()) return;
    m_shown = next;
    m_spinner->setVisible(next.spinner);
    m_symbol->setVisible(!next.spinner);
    if (!next.spinner)
        m_symbol->setPixmap(Symbol::pixmap(next.symbol, 15, QFont::Normal, tertiaryColour(palette()), devicePixelRatioF()));
    m_text->setText(next.text);
    fitText();
}

void FileSearchEmptyStatus::fitText()
{
    // One line while the text fits beside its symbol, wrapped (and centred) otherwise.
    const int room = width() - 32 - 28;
    const bool wraps = QFontMetrics(m_text->font()).horizontalAdvance(m_text->text()) > room;
    if (wraps != m_text->wordWrap()) m_text->setWordWrap(wraps);
}

void FileSearchEmptyStatus::resizeEvent(QResizeEvent* event)
{
    FileSearchCard::resizeEvent(event);
    fitText();
}
