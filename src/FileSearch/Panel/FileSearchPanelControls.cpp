#include "FileSearch/Panel/FileSearchPanelControls.h"

#include "FileSearch/Panel/ContextMenuArea.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchOverflowStrip.h"
#include "FileSearch/Panel/SearchFilterButton.h"
#include "FileSearch/Panel/SearchFilterMenuButton.h"
#include "Shared/Localization.h"
#include "Shared/UI/ActionMenuItem.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>

namespace {

// The last component of a path as the location menu names it: "/" for the root, trailing slashes
// ignored.
QString lastPathComponent(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    if (p == QStringLiteral("/")) return p;
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

QColor controlsLineColour(const QPalette& palette)
{
    QColor c = Theme::primaryLabel(palette);
    c.setAlphaF(0.12f);
    return c;
}

// A thin line with room around it: vertical between the strip's groups, horizontal between the
// sidebar's.
class ControlsDivider : public QWidget {
public:
    ControlsDivider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), m_orientation(orientation)
    {
        if (orientation == Qt::Vertical)
            setFixedSize(3 + 1 + 3, 17);
        else {
            setFixedHeight(4 + 1 + 4);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_orientation == Qt::Vertical)
            p.fillRect(QRect(3, 0, 1, height()), controlsLineColour(palette()));
        else
            p.fillRect(QRect(6, 4, width() - 12, 1), controlsLineColour(palette()));
    }

private:
    Qt::Orientation m_orientation;
};

}  // namespace

FileSearchPanelControls::FileSearchPanelControls(FileSearchModel& model, bool onTop, bool canShowSidebar, int rowHeight,
                                                 QWidget* parent)
    : QWidget(parent), model(model), onTop(onTop), rowHeight(rowHeight), m_canShowSidebar(canShowSidebar)
{
    if (onTop)
        buildStrip();
    else
        buildSidebar();
    const auto later = [this](const auto&) { scheduleRefresh(); };
    m_subscriptions.push_back(model.subscribePanelOptions(later));
    m_subscriptions.push_back(model.subscribeScope(later));
    m_subscriptions.push_back(model.subscribeSearchesContent(later));
    m_subscriptions.push_back(model.folder.subscribe(later));
    m_subscriptions.push_back(model.filterFolder.subscribe(later));
    m_subscriptions.push_back(model.savedSearches.subscribe(later));
    m_subscriptions.push_back(model.inFileDialog.subscribe(later));
    refresh();
}

FileSearchPanelControls::~FileSearchPanelControls() = default;

void FileSearchPanelControls::setCanShowSidebar(bool can)
{
    if (can == m_canShowSidebar) return;
    m_canShowSidebar = can;
    refresh();
}

QString FileSearchPanelControls::kindSymbol(FileSearchKind kind)
{
    switch (kind.value()) {
    case FileSearchKind::any: return QStringLiteral("square.grid.2x2");
    case FileSearchKind::folders: return QStringLiteral("folder");
    case FileSearchKind::documents: return QStringLiteral("doc.text");
    case FileSearchKind::pdf: return QStringLiteral("doc.richtext");
    case FileSearchKind::images: return QStringLiteral("photo");
    case FileSearchKind::video: return QStringLiteral("film");
    case FileSearchKind::audio: return QStringLiteral("music.note");
    case FileSearchKind::archives: return QStringLiteral("archivebox");
    case FileSearchKind::code: break;
    }
    return QStringLiteral("chevron.left.forwardslash.chevron.right");
}

QString FileSearchPanelControls::kindTitle(FileSearchKind kind)
{
    return kind == FileSearchKind::any ? L("所有类型") : kind.title();
}

// MARK: Building

void FileSearchPanelControls::buildStrip()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(9, 5, 9, 5);
    row->setSpacing(6);
    auto* content = new QWidget;
    auto* chips = new QHBoxLayout(content);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(3);
    buildTypeButtons(content, chips);
    chips->addWidget(new ControlsDivider(Qt::Vertical, content), 0, Qt::AlignVCenter);
    buildMenus(content, chips);
    m_saved = new SearchFilterMenuRow(true, rowHeight, content);
    chips->addWidget(m_saved);
    chips->addStretch(1);
    m_strip = new FileSearchOverflowStrip(content, this);
    QColor tint = Theme::primaryLabel(palette());
    tint.setAlphaF(0.035f);
    m_strip->setFadeTint(tint);  // the fill behind the controls
    row->addWidget(m_strip, 1);
    row->addWidget(buildTools(this));
}

void FileSearchPanelControls::buildSidebar()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(9, 7, 9, 7);
    column->setSpacing(2);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 0, 4);
    header->setSpacing(5);
    auto* title = new QLabel(L("筛选"), content);
    title->setTextFormat(Qt::PlainText);
    title->setFont(Theme::systemFont(12, QFont::DemiBold));
    QPalette secondary = title->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondaryLabel(palette()));
    title->setPalette(secondary);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(buildTools(content));
    column->addLayout(header);

    m_typeList = new QWidget(content);
    m_typeList->setAccessibleName(L("类型"));
    auto* types = new QVBoxLayout(m_typeList);
    types->setContentsMargins(0, 0, 0, 0);
    types->setSpacing(2);
    buildTypeButtons(m_typeList, types);
    column->addWidget(m_typeList);
    column->addWidget(segmentDivider(content));
    buildMenus(content, column);
    column->addWidget(segmentDivider(content));
    m_savedBox = new QWidget(content);
    m_savedLayout = new QVBoxLayout(m_savedBox);
    m_savedLayout->setContentsMargins(0, 0, 0, 0);
    m_savedLayout->setSpacing(2);
    column->addWidget(m_savedBox);
    m_saveRow = new SearchFilterButton(L("保存当前筛选…"), {QStringLiteral("plus"), 15, 6, 7, rowHeight, true, false},
                                       SearchFilterStyle{false, false, 5}, content);
    connect(m_saveRow, &QAbstractButton::clicked, this, [this] { model.onSaveFilters(); });
    column->addWidget(m_saveRow);
    column->addStretch(1);
    scroll->setWidget(content);
}

QWidget* FileSearchPanelControls::buildTools(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    m_clear = tool(
        QStringLiteral("arrow.counterclockwise"), L("清除筛选"), [this] { model.clearPanelFilters(); }, box);
    row->addWidget(m_clear);
    const QString symbol = onTop ? QStringLiteral("sidebar.left") : QStringLiteral("rectangle.topthird.inset.filled");
    const QString label = onTop ? L("筛选放到左侧") : L("筛选放到顶部");
    m_move = tool(
        symbol, label,
        [this] {
            model.setFiltersOnTop(!model.filtersOnTop());
            model.focusToken = model.focusToken.value() + 1;
        },
        box);
    row->addWidget(m_move);
    return box;
}

StyledButton* FileSearchPanelControls::tool(const QString& symbol, const QString& label, std::function<void()> action,
                                            QWidget* parent)
{
    auto* button = new StyledButton(SearchPanelToolStyle{false}, QString(), parent);
    button->setIcon(Symbol::icon(symbol, 11, QFont::Medium));
    button->setIconSize(QSize(11, 11));
    button->setFixedSize(24, 24);
    button->setAccessibleName(label);
    button->setToolTip(label);
    connect(button, &QAbstractButton::clicked, this, std::move(action));
    return button;
}

void FileSearchPanelControls::buildTypeButtons(QWidget* parent, QBoxLayout* layout)
{
    for (const FileSearchKind::Case kind : FileSearchKind::allCases) {
        SearchFilterButton::Look look{kindSymbol(kind), 15, 6, 7, rowHeight, !onTop, false};
        auto* button = new SearchFilterButton(kindTitle(kind), look, SearchFilterStyle{false, kind != FileSearchKind::any, 5},
                                              parent);
        connect(button, &QAbstractButton::clicked, this, [this, kind] { model.toggleFileKind(kind, false); });
        m_typeButtons[std::size_t(kind)] = button;
        layout->addWidget(button);
    }
}

void FileSearchPanelControls::buildMenus(QWidget* parent, QBoxLayout* layout)
{
    m_date = new SearchFilterMenuRow(onTop, rowHeight, parent);
    m_size = new SearchFilterMenuRow(onTop, rowHeight, parent);
    m_location = new SearchFilterMenuRow(onTop, rowHeight, parent);
    for (SearchFilterMenuRow* row : {m_date, m_size, m_location}) layout->addWidget(row);
}

QWidget* FileSearchPanelControls::segmentDivider(QWidget* parent)
{
    auto* divider = new ControlsDivider(Qt::Horizontal, parent);
    m_dividers.push_back(divider);
    return divider;
}

void FileSearchPanelControls::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor fill = Theme::primaryLabel(palette());
    fill.setAlphaF(0.035f);
    p.fillRect(rect(), fill);
}

// MARK: Refreshing

void FileSearchPanelControls::scheduleRefresh()
{
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshScheduled = false;
        refresh();
    });
}

void FileSearchPanelControls::refresh()
{
    const FileSearchOptions options = model.panelOptions();
    setEnabled(model.effectiveScope() != FileSearchScope::system);

    const std::set<FileSearchKind> kinds = model.kindsThatApply();
    for (const FileSearchKind::Case kind : FileSearchKind::allCases) {
        SearchFilterButton* button = m_typeButtons[std::size_t(kind)];
        const bool selected = kind == FileSearchKind::any ? kinds.empty() : kinds.count(kind) > 0;
        SearchFilterButton::Look look = button->labelLook();
        look.checked = !onTop && kind != FileSearchKind::any && selected;
        button->setLabelLook(look);
        button->setFilterStyle(SearchFilterStyle{selected, kind != FileSearchKind::any, 5});
    }

    // Date and size: the current choice as the row is built.
    const FileSearchModified modified = options.modified;
    m_date->set(L("修改时间"), modified == FileSearchModified::any ? LFor("any date modified", "不限") : modified.title(),
                QStringLiteral("clock"), modified != FileSearchModified::any, std::nullopt, [this] { return dateMenuItems(); });
    const FileSearchSize size = options.size;
    m_size->set(L("大小"), size.title(), QStringLiteral("ruler"), size != FileSearchSize::any, std::nullopt,
                [this] { return sizeMenuItems(); });

    // Location: the filter folder by name, its full path as the tool tip.
    const FileSearchModel::Folder filter = model.filterFolder.value();
    const std::optional<QString> filterPath = filter ? std::optional<QString>(filter->path()) : std::nullopt;
    m_location->set(L("目录"), filterPath ? lastPathComponent(*filterPath) : LFor("any folder", "不限"), QStringLiteral("folder"),
                    filterPath.has_value(), filterPath, [this] { return locationMenuItems(); });

    if (m_saved) {
        m_saved->set(L("常用筛选"), std::nullopt, QStringLiteral("bookmark"), false, std::nullopt,
                     [this] { return savedMenuItems(); });
        m_saved->setVisible(model.canSaveFilters() || !model.savedSearches.value().items().empty());
    }

    m_clear->setVisible(model.hasPanelFilters());
    m_move->setVisible(m_canShowSidebar);

    if (m_savedBox) {
        rebuildSavedButtons();
        for (std::size_t i = 0; i < m_savedButtons.size(); ++i) {
            const bool selected = savedIsSelected(m_savedShown[i]);
            SearchFilterButton::Look look = m_savedButtons[i]->labelLook();
            look.checked = selected;
            m_savedButtons[i]->setLabelLook(look);
            m_savedButtons[i]->setFilterStyle(SearchFilterStyle{selected, true, 5});
        }
        m_saveRow->setVisible(model.canSaveFilters());
    }
    // The date and size rows keep their ideal widths on the strip.
    if (m_strip) m_strip->content()->adjustSize();
}

void FileSearchPanelControls::rebuildSavedButtons()
{
    const std::vector<SavedFileSearch>& items = model.savedSearches.value().items();
    if (items == m_savedShown && m_savedButtons.size() == items.size()) return;
    for (SearchFilterButton* button : m_savedButtons) {
        m_savedLayout->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    m_savedButtons.clear();
    m_savedShown = items;
    for (const SavedFileSearch& saved : items) {
        auto* button = new SearchFilterButton(saved.name, {QStringLiteral("bookmark"), 15, 6, 7, rowHeight, true, false},
                                              SearchFilterStyle{false, true, 5}, m_savedBox);
        button->setObjectName(SavedFileSearches::idText(saved.id));
        connect(button, &QAbstractButton::clicked, this, [this, saved] { model.applySavedFilters(saved); });
        auto* area = new ContextMenuArea(button);
        area->setMenu([this, saved] { return savedButtonMenu(saved); });
        m_savedLayout->addWidget(button);
        m_savedButtons.push_back(button);
    }
}

bool FileSearchPanelControls::savedIsSelected(const SavedFileSearch& saved) const
{
    FileSearchOptions current = model.panelOptions();
    current.kinds = model.kindsThatApply();
    if (!(current == saved.options)) return false;
    if (const FileSearchModel::Folder folder = model.searchFolder()) return saved.folder && *saved.folder == folder->path();
    return !saved.folder;
}

std::unique_ptr<QMenu> FileSearchPanelControls::savedButtonMenu(const SavedFileSearch& saved) const
{
    auto menu = std::make_unique<QMenu>();
    const QUuid id = saved.id;
    menu->addAction(new ActionMenuItem(
        L("移除已保存筛选"), std::nullopt, [this, id] { removeSaved(id); }, menu.get()));
    return menu;
}

void FileSearchPanelControls::removeSaved(const QUuid& id) const
{
    // A change of the published value, so that every view of the saved searches follows.
    SavedFileSearches saved = model.savedSearches.value();
    saved.remove(id);
    model.savedSearches = std::move(saved);
}

// MARK: Menus

ActionMenuItem* FileSearchPanelControls::choiceItem(const QString& title, bool checked, std::function<void()> action)
{
    auto* item = new ActionMenuItem(title, std::nullopt, std::move(action));
    item->setCheckable(true);
    item->setChecked(checked);
    return item;
}

std::vector<QAction*> FileSearchPanelControls::dateMenuItems() const
{
    const FileSearchModified current = model.panelOptions().modified;
    std::vector<QAction*> items;
    for (const FileSearchModified::Case c : FileSearchModified::allCases) {
        const FileSearchModified choice(c);
        const QString title = choice == FileSearchModified::any ? LFor("any date modified", "不限") : choice.title();
        items.push_back(choiceItem(title, choice == current, [m = &model, choice] {
            if (choice == FileSearchModified::custom) {
                m->onEditBounds(FileSearchRangeKind::date);
                return;
            }
            FileSearchOptions options = m->panelOptions();
            options.modified = choice;
            options.dateBounds.reset();
            m->setPanelOptions(options);
        }));
    }
    return items;
}

std::vector<QAction*> FileSearchPanelControls::sizeMenuItems() const
{
    const FileSearchSize current = model.panelOptions().size;
    std::vector<QAction*> items;
    for (const FileSearchSize::Case c : FileSearchSize::allCases) {
        const FileSearchSize choice(c);
        items.push_back(choiceItem(choice.title(), choice == current, [m = &model, choice] {
            if (choice == FileSearchSize::custom) {
                m->onEditBounds(FileSearchRangeKind::size);
                return;
            }
            FileSearchOptions options = m->panelOptions();
            options.size = choice;
            options.sizeBounds.reset();
            m->setPanelOptions(options);
        }));
    }
    return items;
}

std::vector<QAction*> FileSearchPanelControls::locationMenuItems() const
{
    const FileSearchModel::Folder filter = model.filterFolder.value();
    const std::optional<QString> filterPath = filter ? std::optional<QString>(filter->path()) : std::nullopt;
    FileSearchModel* m = &model;
    std::vector<QAction*> items;
    items.push_back(choiceItem(model.folder.value() ? L("当前文件夹") : L("所有目录"), !filterPath,
                               [m] { m->setFilterFolder(std::nullopt); }));
    bool listed = false;
    for (const FileSearchLocation& location : model.indexedLocations()) {
        const bool checked = filterPath && *filterPath == location.path;
        listed = listed || checked;
        const QString path = location.path;
        items.push_back(choiceItem(lastPathComponent(path), checked, [m, path] { m->setFilterFolder(path); }));
    }
    if (filterPath && !listed) {
        auto* current = choiceItem(lastPathComponent(*filterPath), true, [] {});
        current->setEnabled(false);
        items.push_back(current);
    }
    auto* separator = new QAction;
    separator->setSeparator(true);
    items.push_back(separator);
    items.push_back(new ActionMenuItem(L("只搜这一次…"), std::nullopt, [m] { m->onChooseFolder(); }));
    std::optional<QString> target = filterPath;
    if (!target && model.folder.value()) target = model.folder.value()->path();
    if (target && model.selectedFolderIsIndexed.value() == std::optional<bool>(false)) {
        const QString path = *target;
        items.push_back(new ActionMenuItem(L("加入搜索范围"), std::nullopt, [m, path] { m->onAddLocation(path); }));
    }
    return items;
}

std::vector<QAction*> FileSearchPanelControls::savedMenuItems() const
{
    const std::vector<SavedFileSearch> saved = model.savedSearches.value().items();
    FileSearchModel* m = &model;
    std::vector<QAction*> items;
    for (const SavedFileSearch& entry : saved)
        items.push_back(new ActionMenuItem(entry.name, std::nullopt, [m, entry] { m->applySavedFilters(entry); }));
    if (model.canSaveFilters())
        items.push_back(new ActionMenuItem(L("保存当前筛选…"), std::nullopt, [m] { m->onSaveFilters(); }));
    if (!saved.empty()) {
        auto* holder = new ActionMenuItem(L("移除已保存筛选"), std::nullopt, [] {});
        auto* submenu = new QMenu(ActionMenuItem::literalText(L("移除已保存筛选")));
        for (const SavedFileSearch& entry : saved) {
            const QUuid id = entry.id;
            submenu->addAction(new ActionMenuItem(
                entry.name, std::nullopt, [this, id] { removeSaved(id); }, submenu));
        }
        holder->setMenu(submenu);
        QObject::connect(holder, &QObject::destroyed, submenu, &QObject::deleteLater);
        items.push_back(holder);
    }
    return items;
}
