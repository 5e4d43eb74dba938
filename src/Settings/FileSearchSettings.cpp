#include "Settings/FileSearchSettings.h"

#include "Platform/DesktopKeys.h"
#include "Base/SerialQueue.h"
#include "FileSearch/Content/ContentIndexing.h"
#include "FileSearch/Index/FileIndexing.h"
#include "FileSearch/Query/FileSearchLocationPick.h"
#include "Platform/Alerts.h"
#include "Platform/FileManager.h"
#include "Platform/FolderChooser.h"
#include "Platform/HostServices.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Workspace.h"
#include "Settings/DesktopBindingRow.h"
#include "Settings/SettingsDialogs.h"
#include "Settings/SettingsPageKit.h"
#include "Shared/ByteCountFormat.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/UI/ActivitySpinner.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace SettingsPageKit;

namespace {

// A text of counts: digits of equal width, secondary colour.
QLabel* countsLabel(QWidget* parent)
{
    QLabel* label = plainLabel(QString(), parent, true);
    label->setFont(Theme::monospacedDigits(label->font()));
    return label;
}

// A horizontal group of widgets, vertically centred, `spacing` apart.
QHBoxLayout* centredGroup(QWidget* owner, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QPushButton* hoverButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    nativeButtonHover(button);
    return button;
}

// The last component of a path ("/" for the root).
QString lastComponent(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) trimmed.chop(1);
    const QString name = QFileInfo(trimmed).fileName();
    return name.isEmpty() ? trimmed : name;
}

}  // namespace

QString HeadElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideLeft, std::max(0, contentsRect().width()));
}

QSize HeadElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void HeadElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

FileSearchLocationRow::FileSearchLocationRow(FileSearchLocation location, FileIndexing& index,
                                             std::function<void(const QUuid&)> remove, QWidget* parent)
    : SettingsFormRow(parent), m_location(std::move(location)), m_index(index)
{
    auto* row = centredGroup(this, 10);
    row->setContentsMargins(0, 4, 0, 4);
    m_symbol = new QLabel(this);
    const QColor secondary = Theme::secondaryLabel(palette());
    m_symbol->setPixmap(Symbol::pixmap(m_location.share ? QStringLiteral("network") : QStringLiteral("folder"), 16, QFont::Normal,
                                       secondary, devicePixelRatioF()));
    m_symbol->setAccessibleName(m_location.share ? QStringLiteral("network") : QStringLiteral("folder"));
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);

    m_column = new QWidget(this);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    const QString name = lastComponent(m_location.path);
    m_name = plainLabel(name, m_column);
    m_name->setMinimumWidth(0);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_name);
    m_path = new HeadElidedLabel(m_column);
    m_path->setTextFormat(Qt::PlainText);
    m_path->setFont(Theme::caption());
    setSecondary(m_path);
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(m_path);
    row->addWidget(m_column, 1);
    row->addSpacing(8);

    m_status = plainLabel(QString(), this, true, Theme::caption());
    row->addWidget(m_status, 0, Qt::AlignVCenter);

    const QString removeText = L("从搜索范围移除“%@”", name);
    m_remove = new StyledButton(ChipButtonStyle{ButtonShape::rounded(6), false}, QString(), this);
    m_remove->setIcon(Symbol::icon(QStringLiteral("minus.circle"), 14));
    m_remove->setIconSize(QSize(14, 14));
    m_remove->setFixedSize(24, 22);
    m_remove->setToolTip(removeText);
    m_remove->setAccessibleName(removeText);
    row->addWidget(m_remove, 0, Qt::AlignVCenter);
    connect(m_remove, &QAbstractButton::clicked, this, [this, remove = std::move(remove)] {
        if (remove) remove(m_location.id);
    });
    refresh();
}

void FileSearchLocationRow::refresh()
{
    const QString display = m_index.networkPaths().value(m_location.id, m_location.path);
    m_path->setText(FileSearchSettings::abbreviatingWithTilde(display));
    m_column->setToolTip(display);
    const auto statuses = m_index.locationStatuses().value();
    const auto status = statuses.find(m_location.id);
    m_status->setText(status != statuses.end() ? status->second.title() : L("等待收录"));
}

FileSearchSettings::FileSearchSettings(ConfigStore& configStore, FileIndexing& index, ContentIndexing& contentIndex,
                                       QWidget* parent)
    : SearchableForm(parent), m_store(configStore), m_index(index), m_content(contentIndex),
      m_config(configSection(configStore, &AppConfig::fileSearch))
{
    setObjectName(QStringLiteral("FileSearchSettings"));
    // Section 1: the header.
    m_enabled = headerSwitch(QString(), this);
    m_header = new SettingsPageHeader(SettingsTab::fileSearch,
                                      L("连按两下 Ctrl 搜文件或系统功能。试试“耳机连不上”或“谁在占内存”。"), m_enabled);
    settingsAnchor(m_header, SettingsItem::ID::fileSearchEnabled);
    addHeader(m_header);
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_config.field(&FileSearchConfig::enabled).set(on); });

    // Section 2: how to use it.
    SettingsFormSection* use = addSection(L("使用"));
    {
        auto* value = new QWidget;
        auto* group = centredGroup(value, 10);
        // Where the session keeps other programs' keys from the program, the desktop binds a key.
        const bool doubleControl = HostServices::current().service<SessionAbilities>()->allows(
            SessionAbilities::Ability::keyHabits);
        group->addWidget(plainLabel(doubleControl ? L("连按两下 Ctrl") : L("桌面里设的按键"), value, true));
        m_tryNow = hoverButton(L("现在试试"), value);
        group->addWidget(m_tryNow);
        use->add(new SettingsLabeledRow(L("呼出"), QString(), value));
        if (InfoRow* limit = sessionLimitRow(SessionAbilities::Ability::keyHabits)) use->add(limit);
        if (DesktopBindingRow::wanted())
            use->add(new DesktopBindingRow([] { return std::optional<WinShortcut>(); }, QStringLiteral("--file-search")));
        connect(m_tryNow, &QPushButton::clicked, this,
                [] { HostServices::current().service<NotificationCenter>()->post(NotificationCenter::openFileSearch); });
        use->add(
            new InfoRow(QStringLiteral("keyboard"), L("Enter 打开，Ctrl+Enter %@", DesktopWords::revealInFileManager()),
                        DesktopKeys::current().text(L(
                            "“项目 报价”可同时匹配目录和文件名。路径末尾加 / 浏览一层，选中文件夹按 ⌘F 可搜索其中所有层级。"))));
        use->add(new InfoRow(
            QStringLiteral("line.3.horizontal.decrease"), L("按文件类型和名称筛选"),
            DesktopKeys::current().text(L("输入“报价 *.pdf !草稿”可筛出 PDF 并排除名称含“草稿”的项目。按 ⌘Y 快速查看选中项。"))));
    }

    // Section 3: the name index.
    SettingsFormSection* indexSection = addSection(L("索引"));
    {
        auto* value = new QWidget;
        auto* group = centredGroup(value, 8);
        m_indexSpinner = new ActivitySpinner(ActivitySpinner::Size::small, value);
        group->addWidget(m_indexSpinner);
        m_indexSummary = countsLabel(value);
        group->addWidget(m_indexSummary);
        settingsAnchor(indexSection->add(new SettingsLabeledRow(L("已收录"), QString(), value)), SettingsItem::ID::fileIndex);

        m_denied = new QWidget;
        auto* denied = centredGroup(m_denied, 12);
        denied->setContentsMargins(0, 4, 0, 4);
        m_openSystemSettings = hoverButton(L("打开系统设置"), m_denied);
        denied->addWidget(m_openSystemSettings, 0, Qt::AlignTop);
        // Where the system keeps no privacy switches, the folders' own permissions are the answer.
        m_openSystemSettings->setVisible(DesktopWords::hasPrivacySettings());
        indexSection->add(m_denied);
        connect(m_openSystemSettings, &QPushButton::clicked, this, [] { Workspace::current().open(QUrl(filesAndFoldersPane)); });

        auto* line = new QWidget;
        auto* rebuild = centredGroup(line, 8);
        rebuild->setContentsMargins(0, 4, 0, 4);
        rebuild->addStretch(1);
        m_rebuild = hoverButton(L("重新建立索引"), line);
        rebuild->addWidget(m_rebuild);
        indexSection->add(line);
        connect(m_rebuild, &QPushButton::clicked, this, [this] {
            m_index.rebuild(true);
            m_index.pollNetworkLocations(true);
        });
    }

    // Section 4: file contents.
    SettingsFormSection* contents = addSection(
        L("文件内容"), L("选“全部”或“内容”时，输入至少两个汉字或三个字母即可搜文件内容。按 Tab 切换搜索范围。"));
    m_contents = contents->add(new SettingsSwitchRow(L("搜索文件内容"),
                                                     L("文本、代码、配置、字幕，以及 Word、Excel、PowerPoint、PDF 里的文字"),
                                                     m_config.field(&FileSearchConfig::searchContents)));
    settingsAnchor(m_contents, SettingsItem::ID::fileContents);
    m_imageText = contents->add(new SettingsSwitchRow(L("认图片里的文字"),
                                                      L("截图、照片和扫描版 PDF 里的字也能搜到，在后台慢慢认，第一次要一会儿"),
                                                      m_config.field(&FileSearchConfig::searchImageText)));
    settingsAnchor(m_imageText, SettingsItem::ID::imageText);
    {
        auto* value = new QWidget;
        auto* group = centredGroup(value, 8);
        m_contentSpinner = new ActivitySpinner(ActivitySpinner::Size::small, value);
        group->addWidget(m_contentSpinner);
        m_contentSummary = countsLabel(value);
        group->addWidget(m_contentSummary);
        m_contentStatus = contents->add(new SettingsLabeledRow(L("已读取"), QString(), value));
    }
    m_lock = contents->add(
        new InfoRow(QStringLiteral("lock"), L("内容索引只保存在这台电脑上"), DesktopWords::contentIndexLimits()));

    // Section 5: the search scope.
    m_scope = addSection(L("搜索范围"), DesktopWords::spaced(L("共享请先在%@连接。添加后可按文件名搜索，断开时会标记为离线。",
                                                               DesktopWords::fileManager())));
    m_scope->add(
        new InfoRow(QStringLiteral("folder"), L("个人文件夹和应用程序"),
                    L("点号开头的文件和文件夹只搜名称。外接硬盘索引会缓存到本地以免重启重扫，跳过个人资源库和应用包内部。")));
    m_externalDrives = m_scope->add(new SettingsSwitchRow(L("包括外接硬盘"),
                                                          L("在后台慢慢扫描，不影响搜索。不收录 Windows 的系统文件夹。"),
                                                          m_config.field(&FileSearchConfig::includeExternalDrives)));
    settingsAnchor(m_externalDrives, SettingsItem::ID::externalDrives);
    m_addLine = new QWidget;
    {
        auto* group = centredGroup(m_addLine, 8);
        group->setContentsMargins(0, 4, 0, 4);
        m_addLocation = hoverButton(L("添加搜索目录…"), m_addLine);
        group->addWidget(m_addLocation);
        group->addStretch(1);
        m_scope->add(m_addLine);
        settingsAnchor(m_addLine, SettingsItem::ID::indexedLocations);
        connect(m_addLocation, &QPushButton::clicked, this, [this] { addLocation(); });
    }
    m_dependent = {use, indexSection, contents, m_scope};

    const auto later = [this](const auto&) { scheduleRefresh(); };
    m_subscriptions.push_back(m_index.isIndexing().subscribe(later));
    m_subscriptions.push_back(m_index.isScanningDrives().subscribe(later));
    m_subscriptions.push_back(m_index.lastIndexed().subscribe(later));
    m_subscriptions.push_back(m_index.fileCount().subscribe(later));
    m_subscriptions.push_back(m_index.deniedFolders().subscribe(later));
    m_subscriptions.push_back(m_index.locationStatuses().subscribe(later));
    m_subscriptions.push_back(m_content.documentCount().subscribe(later));
    m_subscriptions.push_back(m_content.pendingCount().subscribe(later));
    m_subscriptions.push_back(m_content.diskSize().subscribe(later));
    m_refreshScheduled = false;
    refresh();
}

void FileSearchSettings::scheduleRefresh()
{
    // Published values are stored after their subscribers heard of them: read them on the next turn.
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    MainQueue::async([self = QPointer<FileSearchSettings>(this)] {
        if (!self) return;
        self->m_refreshScheduled = false;
        self->refresh();
    });
}

QString FileSearchSettings::abbreviatingWithTilde(const QString& path)
{
    QString home = FileManager::current().homeDirectory();
    while (home.size() > 1 && home.endsWith(u'/')) home.chop(1);
    if (home.isEmpty() || home == QStringLiteral("/")) return path;
    if (path == home) return QStringLiteral("~");
    if (path.startsWith(home + u'/')) return u'~' + path.mid(home.size());
    return path;
}

QString FileSearchSettings::indexSummary() const
{
    const FileSearchConfig& config = m_store.config().fileSearch;
    if (m_index.isIndexing().value()) return L("正在建立索引…");
    if (!config.activated || !m_index.lastIndexed().value()) return L("第一次呼出时开始建立");
    const QString count = L("%ld 个文件和文件夹", m_index.fileCount().value());
    if (!m_index.isScanningDrives().value()) return count;
    return L("%@，正在扫描外接硬盘…", count);
}

QString FileSearchSettings::contentSummary() const
{
    if (!m_store.config().fileSearch.activated) return L("第一次呼出时开始读取");
    const int documents = m_content.documentCount().value();
    const int pending = m_content.pendingCount().value();
    if (pending <= 0) return L("%ld 个文件，占用 %@", documents, ByteCountFormat::file(m_content.diskSize().value()));
    return L("%ld 个文件，还有 %ld 个在读…", documents, pending);
}

void FileSearchSettings::addLocation()
{
    FolderChooser::Options options;
    options.prompt = L("选择文件夹");
    options.canCreateFolders = false;
    const std::optional<QString> chosen = SettingsDialogs::folderChooser()->chooseFolder(options);
    if (!chosen || chosen->isEmpty()) return;
    const std::optional<FileSearchLocation> location = fileSearchLocation(*chosen, m_index.mountedVolumes());
    if (!location) {
        SettingsDialogs::alerts()->run(Alerts::Alert(L("请选择本机文件夹或已挂载的 SMB 共享"), QString(), {L("好")}), window());
        return;
    }
    FileSearchConfig config = m_config.get();
    config.addIndexedLocation(*location);
    m_config.set(config);
}

void FileSearchSettings::remove(const QUuid& id)
{
    FileSearchConfig config = m_config.get();
    std::erase_if(config.indexedLocations, [&](const FileSearchLocation& l) { return l.id == id; });
    m_config.set(config);
}

void FileSearchSettings::rebuildLocations(const std::vector<FileSearchLocation>& locations)
{
    m_locationsBuilt = true;
    m_shownLocations = locations;
    for (const QPointer<FileSearchLocationRow>& row : m_locationRows) {
        if (!row) continue;
        row->hide();
        row->setParent(nullptr);
        row->deleteLater();
    }
    m_locationRows.clear();
    auto* rows = qobject_cast<QVBoxLayout*>(m_scope->rowsBox()->layout());
    int at = rows->indexOf(m_addLine);
    for (const FileSearchLocation& location : locations) {
        auto* row = new FileSearchLocationRow(location, m_index, [this](const QUuid& id) {
            // The row goes with the list it belongs to: take it out on the next turn.
            MainQueue::async([self = QPointer<FileSearchSettings>(this), id] {
                if (self) self->remove(id);
            });
        });
        rows->insertWidget(at++, row);
        m_locationRows.emplace_back(row);
    }
}

void FileSearchSettings::refresh()
{
    const FileSearchConfig config = m_store.config().fileSearch;
    if (m_enabled->isChecked() != config.enabled) {
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(config.enabled);
    }
    for (SettingsFormSection* section : m_dependent) section->setEnabled(config.enabled);

    const bool indexing = m_index.isIndexing().value();
    m_indexSpinner->setVisible(indexing || m_index.isScanningDrives().value());
    m_indexSummary->setText(indexSummary());
    const QStringList denied = m_index.deniedFolders().value();
    if (!m_deniedInfo || denied != m_shownDenied) {
        m_shownDenied = denied;
        delete m_deniedInfo;
        m_deniedInfo = new InfoRow(
            QStringLiteral("exclamationmark.triangle"), L("搜不到“%@”里的文件", denied.join(L("、"))),
            DesktopWords::hasPrivacySettings()
                ? L("系统询问时选了“不允许”。到“隐私与安全性 → 文件与文件夹”里给 Tovrane 打开，再重新建立索引。")
                : L("这些文件夹的权限不允许 Tovrane 读取。改好文件夹的权限后，再重新建立索引。"),
            m_denied);
        qobject_cast<QHBoxLayout*>(m_denied->layout())->insertWidget(0, m_deniedInfo, 1);
    }
    m_denied->setVisible(!denied.isEmpty());
    m_rebuild->setEnabled(!indexing && config.activated);

    m_imageText->setVisible(config.searchContents);
    m_contentStatus->setVisible(config.searchContents);
    m_lock->setVisible(config.searchContents);
    m_contentSpinner->setVisible(config.activated && m_content.pendingCount().value() > 0);
    m_contentSummary->setText(contentSummary());

    if (!m_locationsBuilt || config.indexedLocations != m_shownLocations) rebuildLocations(config.indexedLocations);
    SearchableForm::refresh();
}
