#include "FileSearch/Panel/FileSearchResultArea.h"

#include "FileSearch/Panel/FileSearchPanelControls.h"

#include "FileSearch/Panel/FileQuickLook.h"
#include "FileSearch/Panel/FileSearchCard.h"
#include "FileSearch/Panel/FileSearchEmptyStatus.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchResultFooter.h"
#include "FileSearch/Panel/FileSearchResultList.h"
#include "FileSearch/Panel/FileSearchView.h"
#include "Shared/Localization.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int sidebarWidth = 198;
constexpr int filtersOnTopBelow = 680;
constexpr int filterRowHeight = 25;

QWidget* resultAreaDivider(Qt::Orientation orientation, double opacity, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    QColor colour = Theme::primaryLabel(palette);
    colour.setAlphaF(float(0.12 * opacity));
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

}  // namespace

// MARK: Sort columns

FileSearchSortColumn::FileSearchSortColumn(const QString& title, FileSearchOrder first, FileSearchOrder second,
                                           bool firstIsAscending, QWidget* parent)
    : QAbstractButton(parent), m_first(first), m_second(second), m_firstIsAscending(firstIsAscending)
{
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setFont(Theme::caption());
    setAccessibleName(title);
    setToolTip(L("按“%@”排序", title));
    setCurrent(FileSearchOrder::relevance);
}

bool FileSearchSortColumn::isActive() const { return m_current == m_first || m_current == m_second; }

QString FileSearchSortColumn::chevron() const
{
    if (!isActive()) return {};
    const FileSearchOrder ascending = m_firstIsAscending ? m_first : m_second;
    return m_current == ascending ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
}

FileSearchOrder FileSearchSortColumn::next(FileSearchOrder current) const { return current == m_first ? m_second : m_first; }

void FileSearchSortColumn::setCurrent(FileSearchOrder current)
{
    if (current == m_current && !accessibleDescription().isNull()) return;
    m_current = current;
    setAccessibleDescription(isActive() ? current.title() : QStringLiteral(""));
    setProperty("accessibilityValue", isActive() ? current.title() : QString());
    update();
}

QSize FileSearchSortColumn::sizeHint() const
{
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text()) + 1;
    return {textWidth + 4 + 10, QFontMetrics(font()).height() + 4};
}

void FileSearchSortColumn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor colour = isActive() ? Theme::primaryLabel(palette()) : Theme::secondaryLabel(palette());
    p.setFont(font());
    p.setPen(colour);
    const QFontMetrics metrics(font());
    const bool trailing = property("trailing").toBool();
    const QString chevronName = chevron();
    const int chevronWidth = chevronName.isEmpty() ? 0 : 4 + 8;
    const int textWidth = std::min(metrics.horizontalAdvance(text()), width() - chevronWidth);
    int x = trailing ? width() - textWidth - chevronWidth : 0;
    p.drawText(QRect(x, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               metrics.elidedText(text(), Qt::ElideRight, textWidth));
    if (!chevronName.isEmpty()) {
        x += textWidth + 4;
        const QPixmap symbol = Symbol::pixmap(chevronName, 8, QFont::Medium, colour, devicePixelRatioF());
        p.drawPixmap(QPointF(x, (height() - 8) / 2.0), symbol);
    }
}

// MARK: Column headers

FileSearchColumnHeaders::FileSearchColumnHeaders(std::function<void(FileSearchOrder)> choose, QWidget* parent)
    : QWidget(parent), m_choose(std::move(choose))
{
    setFixedHeight(lineHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(48, 0, 16, 0);
    row->setSpacing(10);
    m_name = new FileSearchSortColumn(L("名称"), FileSearchOrder::nameAscending, FileSearchOrder::nameDescending, true, this);
    m_folder = new FileSearchSortColumn(L("所在目录"), FileSearchOrder::folder, FileSearchOrder::folderDescending, true, this);
    m_date = new FileSearchSortColumn(L("修改时间"), FileSearchOrder::newest, FileSearchOrder::oldest, false, this);
    m_size = new FileSearchSortColumn(L("大小"), FileSearchOrder::largest, FileSearchOrder::smallest, false, this);
    m_folder->setFixedWidth(int(FileResultRow::folderColumnWidth));
    m_date->setFixedWidth(int(FileResultRow::dateColumnWidth));
    m_size->setFixedWidth(int(FileResultRow::sizeColumnWidth));
    m_size->setProperty("trailing", true);
    m_name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_name->setMinimumWidth(0);
    for (FileSearchSortColumn* column : {m_name, m_folder, m_date, m_size}) {
        row->addWidget(column, column == m_name ? 1 : 0);
        connect(column, &QAbstractButton::clicked, this, [this, column] {
            if (m_choose) m_choose(column->next(currentOrder(column)));
        });
    }
}

void FileSearchColumnHeaders::setColumns(FileResultColumns columns, FileSearchOrder current)
{
    m_columns = columns;
    m_date->setVisible(columns == FileResultColumns::folderAndDate || columns == FileResultColumns::all);
    m_size->setVisible(columns == FileResultColumns::all);
    for (FileSearchSortColumn* column : {m_name, m_folder, m_date, m_size}) column->setCurrent(current);
    m_current = current;
}

FileSearchOrder FileSearchColumnHeaders::currentOrder(const FileSearchSortColumn*) const { return m_current; }

std::vector<FileSearchSortColumn*> FileSearchColumnHeaders::shownColumns() const
{
    std::vector<FileSearchSortColumn*> out;
    for (FileSearchSortColumn* column : {m_name, m_folder, m_date, m_size})
        if (!column->isHidden()) out.push_back(column);
    return out;
}

void FileSearchColumnHeaders::paintEvent(QPaintEvent*)
{
    // The divider along the bottom, 16 in from each side, at 60 %.
    QPainter p(this);
    QColor colour = Theme::primaryLabel(palette());
    colour.setAlphaF(float(0.12 * 0.6));
    p.fillRect(QRect(16, height() - 1, width() - 32, 1), colour);
}

// MARK: Result area

FileSearchResultArea::FileSearchResultArea(FileSearchView& view, QWidget* parent) : QWidget(parent), view(view)
{
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    m_topSlot = new QWidget(this);
    auto* topLayout = new QVBoxLayout(m_topSlot);
    topLayout->setContentsMargins(0, 0, 0, 0);
    m_topDivider = resultAreaDivider(Qt::Horizontal, 1, this);
    m_outer->addWidget(m_topSlot);
    m_outer->addWidget(m_topDivider);
    auto* sideways = new QHBoxLayout;
    sideways->setContentsMargins(0, 0, 0, 0);
    sideways->setSpacing(0);
    m_sideSlot = new QWidget(this);
    m_sideSlot->setFixedWidth(sidebarWidth);
    auto* sideLayout = new QVBoxLayout(m_sideSlot);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    m_sideDivider = resultAreaDivider(Qt::Vertical, 1, this);
    sideways->addWidget(m_sideSlot);
    sideways->addWidget(m_sideDivider);
    m_bodyBox = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_bodyBox);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    sideways->addWidget(m_bodyBox, 1);
    m_outer->addLayout(sideways, 1);

    const auto choose = [this](FileSearchOrder order) { chooseOrder(order); };
    m_listCard = new FileSearchCard(m_bodyBox);
    auto* card = new QVBoxLayout(m_listCard);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);
    m_listHeaders = new FileSearchColumnHeaders(choose, m_listCard);
    m_list = new FileSearchResultList(view, m_listCard);
    m_footerDivider = resultAreaDivider(Qt::Horizontal, 0.6, m_listCard);
    m_footerFrame = new QWidget(m_listCard);
    m_footerFrame->setFixedHeight(36);
    auto* footerRow = new QHBoxLayout(m_footerFrame);
    footerRow->setContentsMargins(12, 0, 12, 0);
    m_footer = view.makeAdaptiveResultFooter(m_footerFrame);
    footerRow->addWidget(m_footer);
    card->addWidget(m_listHeaders);
    card->addWidget(m_list, 1);
    card->addWidget(m_footerDivider);
    card->addWidget(m_footerFrame);
    m_bodyLayout->addWidget(m_listCard, 1);

    m_statusBox = new QWidget(m_bodyBox);
    auto* statusLayout = new QVBoxLayout(m_statusBox);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(0);
    m_statusHeaders = new FileSearchColumnHeaders(choose, m_statusBox);
    m_status = new FileSearchEmptyStatus(view.model, view.index, view.contentIndex, 56, m_statusBox);
    statusLayout->addWidget(m_statusHeaders);
    statusLayout->addWidget(m_status, 1);
    m_bodyLayout->addWidget(m_statusBox, 1);
    // What the rows show beyond what the search view follows.
    const auto later = [this](const auto&) { scheduleRefresh(); };
    m_subscriptions.push_back(view.model.confirmingDelete.subscribe(later));
    m_subscriptions.push_back(view.model.finderAccessDenied.subscribe(later));
    refresh();
}

void FileSearchResultArea::scheduleRefresh()
{
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshScheduled = false;
        refresh();
    });
}

FileSearchResultArea::~FileSearchResultArea() = default;

void FileSearchResultArea::chooseOrder(FileSearchOrder order)
{
    FileSearchOptions options = view.model.panelOptions();
    options.order = order;
    view.model.setPanelOptions(options);
}

bool FileSearchResultArea::filtersShown() const
{
    const FileSearchModel& model = view.model;
    return model.isExpanded() && model.showsPanelFilters() && model.effectiveScope() != FileSearchScope::system;
}

bool FileSearchResultArea::filtersShownOnTop() const { return width() < filtersOnTopBelow || view.model.filtersOnTop(); }

int FileSearchResultArea::bodyWidth() const
{
    return filtersShown() && !filtersShownOnTop() ? std::max(0, width() - sidebarWidth - 1) : width();
}

FileResultColumns FileSearchResultArea::fileColumns(double width) const
{
    const FileSearchModel& model = view.model;
    if (!model.isExpanded() || model.effectiveScope() == FileSearchScope::system) return FileResultColumns::none;
    if (model.showsHomeFolders() && !model.inFileDialog.value() && !model.pins.folders.empty()) return FileResultColumns::none;
    const std::vector<LauncherRow>& rows = model.rows();
    if (!rows.empty()
        && std::none_of(rows.begin(), rows.end(), [](const LauncherRow& row) { return row.fileResult() != nullptr; }))
        return FileResultColumns::none;
    const double room = width - 74 - 220;
    if (room >= 410) return FileResultColumns::all;
    if (room >= 330) return FileResultColumns::folderAndDate;
    if (room >= 188) return FileResultColumns::folder;
    return FileResultColumns::none;
}

void FileSearchResultArea::refresh()
{
    if (m_refreshing) return;
    m_refreshing = true;
    FileSearchModel& model = view.model;
    const bool expanded = model.isExpanded();

    // The filter controls' places (their views come with the filter controls).
    const bool filters = filtersShown();
    const bool onTop = filtersShownOnTop();
    if (filters && onTop && !m_topControls) {
        m_topControls = new FileSearchPanelControls(model, true, width() >= filtersOnTopBelow, filterRowHeight, m_topSlot);
        m_topSlot->layout()->addWidget(m_topControls);
    }
    if (filters && !onTop && !m_sideControls) {
        m_sideControls = new FileSearchPanelControls(model, false, true, filterRowHeight, m_sideSlot);
        m_sideSlot->layout()->addWidget(m_sideControls);
    }
    if (m_topControls) m_topControls->setCanShowSidebar(width() >= filtersOnTopBelow);
    m_topSlot->setVisible(filters && onTop);
    m_topDivider->setVisible(filters && onTop);
    m_sideSlot->setVisible(filters && !onTop);
    m_sideDivider->setVisible(filters && !onTop);
    m_outer->setContentsMargins(0, expanded ? 0 : 8, 0, 0);

    // What the body shows.
    const LauncherRow* selected = model.selectedRow();
    const int width = bodyWidth();
    const FileResultColumns columns = fileColumns(width);
    if (model.isPreviewing.value() && selected && selected->fileResult())
        m_body = Body::quickLook;
    else if (!model.rows().empty())
        m_body = Body::list;
    else if (expanded)
        m_body = columns != FileResultColumns::none ? Body::headersAndStatus : Body::status;
    else if (model.showsStatus())
        m_body = Body::status;
    else
        m_body = Body::nothing;

    refreshQuickLook();
    m_listCard->setVisible(m_body == Body::list);
    m_statusBox->setVisible(m_body == Body::headersAndStatus || m_body == Body::status);
    const FileSearchOrder order = model.panelOptions().order;
    m_listHeaders->setColumns(columns, order);
    m_statusHeaders->setColumns(columns, order);

    if (m_body == Body::list) {
        const bool compactRows = expanded ? width < 760 : width < 500;
        m_listHeaders->setVisible(columns != FileResultColumns::none);
        m_footerDivider->setVisible(!expanded);
        m_footerFrame->setVisible(!expanded);
        m_listCard->setLook(expanded ? FileSearchCard::flat() : FileSearchCard::floating(16));
        m_list->setLayoutFlags(compactRows, columns);
        if (m_listCard->layout()) m_listCard->layout()->activate();
        m_list->refresh();
        if (!expanded) m_footer->refresh();
    }
    if (m_body == Body::headersAndStatus || m_body == Body::status) {
        m_statusHeaders->setVisible(m_body == Body::headersAndStatus);
        auto* statusLayout = static_cast<QVBoxLayout*>(m_statusBox->layout());
        statusLayout->setStretch(1, expanded ? 1 : 0);
        statusLayout->setAlignment(m_status, expanded ? Qt::Alignment() : Qt::AlignTop);
        m_status->refresh();
    }
    m_refreshing = false;
}

void FileSearchResultArea::refreshQuickLook()
{
    if (m_body != Body::quickLook) {
        if (m_quickLook) {
            // The pane goes: its preview is closed with it.
            delete m_quickLook;
            m_quickLook = nullptr;
        }
        return;
    }
    if (!m_quickLook) {
        m_quickLook = new FileQuickLook(
            view.model,
            [this](int offset) {
                return view.operations.adjacentPreviewIndex ? view.operations.adjacentPreviewIndex(offset) : std::nullopt;
            },
            [this](int offset) {
                if (view.operations.move) view.operations.move(offset);
            },
            m_bodyBox);
        m_bodyLayout->insertWidget(0, m_quickLook, 1);
        m_quickLook->show();
    }
    m_quickLook->setResult(*view.model.selectedRow()->fileResult());
}

void FileSearchResultArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleRefresh();
}
