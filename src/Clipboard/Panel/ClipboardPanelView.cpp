#include "Clipboard/Panel/ClipboardPanelView.h"
#include "Clipboard/Previews/ClipboardPreviewOperations.h"

#include "Base/SerialQueue.h"
#include "Clipboard/Panel/ClipboardRowParts.h"
#include "Clipboard/Previews/ClipboardPreview.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/DesktopKeys.h"
#include "Platform/CurrentScheduler.h"
#include "Shared/AppInfo.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/KeyHint.h"
#include "Shared/UI/SearchField.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"
#include "Shared/UI/VisualEffect.h"

#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int splitWidth = 743;
constexpr int paneWidth = 344;
constexpr int minimumListWidth = 400;
constexpr int countWidth = 325;
constexpr std::chrono::milliseconds clearArmedFor(3000);

ChipButtonStyle panelChip(bool destructive = false) { return {ButtonShape::rounded(6), destructive}; }

QLabel* panelLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

void setLabelColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QColor tertiaryLabel(const QPalette& palette)
{
    QColor color = Theme::primaryLabel(palette);
    color.setAlphaF(0.3);
    return color;
}

// A symbol drawn into a label of its own size.
QLabel* symbolLabel(const QString& name, double size, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Symbol::pixmap(name, size, weight, color, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(int(size) + 2, int(size) + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void setSymbol(QLabel* label, const QString& name, double size, QFont::Weight weight, const QColor& color)
{
    label->setPixmap(Symbol::pixmap(name, size, weight, color, label->devicePixelRatioF()));
}

StyledButton* symbolButton(const QString& name, double size, QFont::Weight weight, QSize frame, QWidget* parent)
{
    auto* button = new StyledButton(panelChip(), QString(), parent);
    button->setIcon(Symbol::icon(name, size, weight));
    button->setIconSize(QSize(int(size), int(size)));
    button->setFixedSize(frame);
    return button;
}

void setButtonSymbol(StyledButton* button, const QString& name, double size, QFont::Weight weight, const QColor& color)
{
    button->setIcon(Symbol::icon(name, size, weight, color));
}

// A small symbol button with its help text, added to an editor's row.
StyledButton* addRowButton(QHBoxLayout* row, const QString& symbol, const QString& help, std::function<void()> action)
{
    auto* button = symbolButton(symbol, 11, QFont::DemiBold, QSize(22, 22), row->parentWidget());
    button->setToolTip(help);
    button->setAccessibleName(help);
    QObject::connect(button, &QAbstractButton::clicked, button, std::move(action));
    row->addWidget(button);
    return button;
}

// The check-mark symbol in front of a menu entry (not a check box: the entry is an action).
void markChecked(QAction* action, bool checked)
{
    action->setProperty("checkmark", checked);
    action->setIcon(checked ? Symbol::icon(QStringLiteral("checkmark"), 12) : QIcon());
}

QWidget* hRule(QWidget* parent)
{
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::NoFrame);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    QColor color = Theme::primaryLabel(palette);
    color.setAlphaF(0.12 * 0.6);
    palette.setColor(QPalette::Window, color);
    rule->setPalette(palette);
    return rule;
}

// A key cap and what the key does.
QWidget* keyHint(const QString& key, const QString& action, QWidget* parent) { return new KeyHint(key, action, parent); }

QColor noteColor(const std::optional<ClipboardNoteColor>& color, const QPalette& palette)
{
    return color ? noteTint(*color, palette) : Theme::secondaryLabel(palette);
}

// The round colour button of the note editor; draws its ring while selected.
class NoteColorButton : public StyledButton {
public:
    NoteColorButton(QColor color, QWidget* parent) : StyledButton(HoverLinkStyle{}, QString(), parent), m_color(color)
    {
        setFixedSize(15, 15);
        setCheckable(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(centre, 5.5, 5.5);
        if (isChecked()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Theme::primaryLabel(palette()), 1.5));
            painter.drawEllipse(centre, 6.75, 6.75);
        }
    }

private:
    QColor m_color;
};

// The tab bar's font for a control size.
double tabFontSize(ControlSize size)
{
    switch (size) {
    case ControlSize::mini: return 9;
    case ControlSize::small: return 11;
    default: return 13;
    }
}

QString platformSymbol(SyncPlatform platform)
{
    switch (platform.value()) {
    case SyncPlatform::macos: return QStringLiteral("laptopcomputer");
    case SyncPlatform::windows: return QStringLiteral("pc");
    case SyncPlatform::other: break;
    }
    return QStringLiteral("desktopcomputer");
}

}  // namespace

QString clipboardMenuText(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

ClipboardPanelView::ClipboardPanelView(ClipboardPanelModel& model, Hooks hooks, QWidget* parent)
    : QWidget(parent), m_model(model), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("ClipboardPanelView"));
    fillDefaults();
    build();
    m_changed = m_model.subscribeChanged([this] { redraw(); });
    redraw();
}

ClipboardPanelView::~ClipboardPanelView()
{
    if (m_clearReturn) m_clearReturn->cancel();
}

void ClipboardPanelView::fillDefaults()
{
    ClipboardPanelModel& m = m_model;
    if (!m_hooks.canClear)
        m_hooks.canClear = [&m] {
            return !m.store.items().empty() && m.query().isEmpty() && m.filter() == ClipboardFilter::all && !m.activeGroupID()
                   && !m.sourceApp();
        };
    if (!m_hooks.clearTapped)
        m_hooks.clearTapped = [this, &m] {
            if (m.confirmingClear()) {
                if (m_clearReturn) m_clearReturn->cancel();
                m.cancelClear();
                m.store.clearUnpinned();
                m.refresh(false);
                return;
            }
            m.setConfirmingClear(true);
            if (m_clearReturn) m_clearReturn->cancel();
            CancellationFlag flag;
            m_clearReturn = flag;
            QPointer<ClipboardPanelView> self(this);
            MainQueue::after(
                clearArmedFor,
                [self, flag] {
                    if (!self || flag.isCancelled()) return;
                    self->m_model.setConfirmingClear(false);
                },
                currentScheduler());
        };
    if (!m_hooks.selectGroup) m_hooks.selectGroup = [&m](const std::optional<QUuid>& id) { m.setActiveGroupID(id); };
    if (!m_hooks.canReorderCurrentList) m_hooks.canReorderCurrentList = [] { return false; };
    if (!m_hooks.activeItemsForAction)
        m_hooks.activeItemsForAction = [&m] {
            std::vector<ClipboardItem> items;
            for (const QUuid& id : m.batchIDs())
                for (const ClipboardItem& item : m.store.items())
                    if (item.id == id) items.push_back(item);
            return items;
        };
    auto noop1 = [](const ClipboardItem&) {};
    for (auto* f :
         {&m_hooks.pasteEffective, &m_hooks.toggleBatch, &m_hooks.copyImageText, &m_hooks.beginEditText, &m_hooks.beginNote})
        if (!*f) *f = noop1;
    for (auto* f : {&m_hooks.pasteSelected, &m_hooks.beginFindGroup, &m_hooks.saveNote, &m_hooks.commitGroupEditor,
                    &m_hooks.deleteSelectedOrBatch})
        if (!*f) *f = [] {};
    if (!m_hooks.move) m_hooks.move = [](int) {};
    if (!m_hooks.beginRenameGroup) m_hooks.beginRenameGroup = [](const ClipboardGroup&) {};
    if (!m_hooks.beginCreateGroup) m_hooks.beginCreateGroup = [](const std::vector<QUuid>&) {};
}

// MARK: Building

void ClipboardPanelView::build()
{
    auto* background = new VisualEffect(VisualEffect::Material::popover, this);
    background->lower();
    background->setObjectName(QStringLiteral("ClipboardPanelBackground"));
    setProperty("background", QVariant::fromValue<QObject*>(background));

    m_history = new QWidget(this);
    m_history->setObjectName(QStringLiteral("ClipboardHistoryColumn"));
    m_historyLayout = new QVBoxLayout(m_history);
    m_historyLayout->setContentsMargins(0, 0, 0, 0);
    m_historyLayout->setSpacing(0);

    m_searchArea = new QWidget(m_history);
    m_searchAreaLayout = new QVBoxLayout(m_searchArea);
    m_searchAreaLayout->setSpacing(0);
    m_searchRow = buildSearchRow();
    m_filterRow = buildFilterRow();
    m_rule1 = hRule(m_history);
    m_rule2 = hRule(m_history);
    m_middle = new QStackedWidget(m_history);
    m_listSlot = new QWidget(m_middle);
    m_listSlot->setObjectName(QStringLiteral("ClipboardHistoryListSlot"));
    auto* slotLayout = new QVBoxLayout(m_listSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_middle->addWidget(m_listSlot);
    m_middle->addWidget(buildEmptyState());
    m_footer = buildFooter();

    m_divider = hRule(this);
    m_divider->setMinimumHeight(0);
    m_divider->setMaximumHeight(QWIDGETSIZE_MAX);
    m_previewHolder = new QWidget(this);
    m_previewHolder->setObjectName(QStringLiteral("ClipboardPreviewHolder"));
    auto* holderLayout = new QVBoxLayout(m_previewHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
}

QWidget* ClipboardPanelView::buildSearchRow()
{
    auto* row = new QWidget(m_searchArea);
    row->setObjectName(QStringLiteral("ClipboardSearchRow"));
    row->setFixedHeight(50);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(0);

    // The search controls.
    m_searchControls = new QWidget(row);
    auto* controls = new QHBoxLayout(m_searchControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    controls->addWidget(
        symbolLabel(QStringLiteral("magnifyingglass"), 16, QFont::Medium, Theme::secondaryLabel(palette()), m_searchControls));
    m_searchField = new SearchFieldView(searchFieldDescription(), m_searchControls);
    m_searchField->setObjectName(QStringLiteral("ClipboardSearchField"));
    m_searchField->setToolTip(L("搜索剪贴板，支持拼音、首字母和 @应用名"));
    m_searchField->setAccessibleName(L("搜索剪贴板"));
    controls->addWidget(m_searchField, 1);

    m_sourceButton = new StyledButton(HoverIconStyle{Theme::tint(Theme::Tint::accent, palette())}, QString(), m_searchControls);
    m_sourceButton->setFixedSize(24, 24);
    m_sourceButton->setIconSize(QSize(12, 12));
    m_sourceButton->setAccessibleName(L("按来源应用筛选"));
    connect(m_sourceButton, &QAbstractButton::clicked, this, [this] {
        auto* menu = new QMenu(this);
        fillSourceMenu(*menu);
        popUp(menu, m_sourceButton);
    });
    controls->addWidget(m_sourceButton);

    m_pinButton = symbolButton(QStringLiteral("pin"), 12, QFont::Medium, QSize(24, 24), m_searchControls);
    connect(m_pinButton, &QAbstractButton::clicked, this, [this] { m_model.toggleWindowPin(); });
    controls->addWidget(m_pinButton);

    m_count = panelLabel(QString(), Theme::monospacedDigits(Theme::caption()), m_searchControls);
    m_count->setObjectName(QStringLiteral("ClipboardResultCount"));
    setLabelColor(m_count, tertiaryLabel(palette()));
    controls->addWidget(m_count);

    m_clear = new StyledButton(panelChip(), L("全部清除"), m_searchControls);
    m_clear->setToolTip(L("清除未固定且未分组的记录"));
    m_clear->setFixedHeight(22);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_hooks.clearTapped(); });
    controls->addWidget(m_clear);
    layout->addWidget(m_searchControls);

    // The note editor.
    m_noteEditor = new QWidget(row);
    auto* note = new QHBoxLayout(m_noteEditor);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(8);
    m_noteSymbol = symbolLabel(QStringLiteral("note.text"), 15, QFont::Medium, Theme::secondaryLabel(palette()), m_noteEditor);
    note->addWidget(m_noteSymbol);
    m_noteField = new SearchFieldView(noteFieldDescription(), m_noteEditor);
    m_noteField->setAccessibleName(L("输入备注"));
    note->addWidget(m_noteField, 1);
    auto* colours = new QHBoxLayout();
    colours->setSpacing(4);
    for (ClipboardNoteColor::Case c : ClipboardNoteColor::allCases) {
        const ClipboardNoteColor colour(c);
        auto* button = new NoteColorButton(noteColor(colour, palette()), m_noteEditor);
        button->setToolTip(colour.title());
        button->setAccessibleName(colour.title());
        connect(button, &QAbstractButton::clicked, this, [this, colour] {
            m_model.setNoteColorDraft(m_model.noteColorDraft() == colour ? std::nullopt
                                                                         : std::optional<ClipboardNoteColor>(colour));
        });
        m_noteColors.push_back(button);
        colours->addWidget(button);
    }
    note->addLayout(colours);
    addRowButton(note, QStringLiteral("checkmark"), L("保存备注"), [this] { m_hooks.saveNote(); });
    addRowButton(note, QStringLiteral("xmark"), L("取消"), [this] { m_model.cancelNote(); });
    layout->addWidget(m_noteEditor);

    // The group editor.
    m_groupEditor = new QWidget(row);
    auto* group = new QHBoxLayout(m_groupEditor);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(8);
    m_groupSymbol = symbolLabel(QStringLiteral("folder.badge.plus"), 15, QFont::Medium, Theme::secondaryLabel(palette()),
                                m_groupEditor);
    group->addWidget(m_groupSymbol);
    m_groupField = new SearchFieldView(groupFieldDescription(), m_groupEditor);
    group->addWidget(m_groupField, 1);
    addRowButton(group, QStringLiteral("checkmark"), L("确定"), [this] { m_hooks.commitGroupEditor(); });
    addRowButton(group, QStringLiteral("xmark"), L("取消"), [this] { m_model.cancelGroupEditor(); });
    layout->addWidget(m_groupEditor);
    return row;
}

QWidget* ClipboardPanelView::buildFilterRow()
{
    auto* row = new QWidget(m_searchArea);
    row->setObjectName(QStringLiteral("ClipboardFilterRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(6);

    m_tabsRow = new QWidget(row);
    auto* tabsLayout = new QHBoxLayout(m_tabsRow);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabBar(m_tabsRow);
    m_tabs->setObjectName(QStringLiteral("ClipboardFilterTabs"));
    m_tabs->setAccessibleName(L("筛选"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideNone);
    for (ClipboardFilter::Case c : ClipboardFilter::allCases) m_tabs->addTab(ClipboardFilter(c).title());
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0 && index < int(ClipboardFilter::allCases.size()))
            m_model.setFilter(ClipboardFilter::allCases[std::size_t(index)]);
    });
    tabsLayout->addStretch(1);
    tabsLayout->addWidget(m_tabs);
    tabsLayout->addStretch(1);
    layout->addWidget(m_tabsRow, 1);

    m_groupHeader = new QWidget(row);
    auto* header = new QHBoxLayout(m_groupHeader);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    m_back = symbolButton(QStringLiteral("chevron.left"), 10, QFont::DemiBold, QSize(20, 20), m_groupHeader);
    m_back->setToolTip(L("返回全部分类"));
    m_back->setAccessibleName(L("返回全部分类"));
    connect(m_back, &QAbstractButton::clicked, this, [this] { m_hooks.selectGroup(std::nullopt); });
    header->addWidget(m_back);
    const QColor accent = Theme::tint(Theme::Tint::accent, palette());
    header->addWidget(symbolLabel(QStringLiteral("folder.fill"), 12, QFont::Medium, accent, m_groupHeader));
    m_groupName = panelLabel(QString(), Theme::systemFont(12, QFont::Medium), m_groupHeader);
    setLabelColor(m_groupName, accent);
    header->addWidget(m_groupName);
    header->addStretch(1);
    header->addSpacing(4);
    layout->addWidget(m_groupHeader, 1);

    m_groupButton = new StyledButton(HoverIconStyle{accent}, QString(), row);
    m_groupButton->setFixedSize(24, 22);
    m_groupButton->setIconSize(QSize(12, 12));
    m_groupButton->setToolTip(DesktopKeys::current().text(L("分组与默认标签页（⌘G）")));
    m_groupButton->setAccessibleName(L("分组"));
    connect(m_groupButton, &QAbstractButton::clicked, this, [this] {
        auto* menu = new QMenu(this);
        fillGroupMenu(*menu);
        popUp(menu, m_groupButton);
    });
    layout->addWidget(m_groupButton);
    return row;
}

QWidget* ClipboardPanelView::buildEmptyState()
{
    m_empty = new QWidget(m_middle);
    m_empty->setObjectName(QStringLiteral("ClipboardEmptyState"));
    auto* layout = new QVBoxLayout(m_empty);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(8);
    layout->addStretch(1);
    m_emptySymbol = new QLabel(m_empty);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    m_emptySymbol->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(m_emptySymbol);
    QFont headline = Theme::semibold(Theme::systemFont(13));
    m_emptyTitle = panelLabel(QString(), headline, m_empty);
    m_emptySubtitle = panelLabel(QString(), Theme::callout(), m_empty);
    setLabelColor(m_emptySubtitle, Theme::secondaryLabel(palette()));
    for (QLabel* label : {m_emptyTitle, m_emptySubtitle}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    return m_empty;
}

QWidget* ClipboardPanelView::buildFooter()
{
    auto* footer = new QWidget(m_history);
    footer->setObjectName(QStringLiteral("ClipboardFooter"));
    footer->setMinimumHeight(24 + 14);
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(14, 7, 14, 7);
    layout->setSpacing(8);
    const QColor secondary = Theme::secondaryLabel(palette());

    m_feedback = panelLabel(QString(), Theme::callout(), footer);
    setLabelColor(m_feedback, secondary);
    // Its text's width, down to the minimum set with each text (an ignored width would leave it
    // none in the row, and the undo chip over the text).
    m_feedback->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_feedback->setMinimumWidth(40);
    layout->addWidget(m_feedback, 0);
    m_undo = new StyledButton(panelChip(), L("撤销"), footer);
    m_undo->setFont(Theme::systemFont(Theme::caption().pixelSize(), QFont::Medium));
    connect(m_undo, &QAbstractButton::clicked, this, [this] {
        if (m_model.store.undo() <= 0) return;
        m_model.refresh(true);
        m_model.showFeedback(L("已撤销删除"), true);
    });
    layout->addWidget(m_undo);

    m_batchCount = panelLabel(QString(), Theme::monospacedDigits(Theme::callout()), footer);
    setLabelColor(m_batchCount, secondary);
    layout->addWidget(m_batchCount);
    m_separatorChip = new StyledButton(panelChip(), QString(), footer);
    m_separatorChip->setFont(Theme::systemFont(11));
    m_separatorChip->setFixedHeight(20);
    m_separatorChip->setToolTip(L("点击切换合并粘贴分隔符"));
    connect(m_separatorChip, &QAbstractButton::clicked, this, [this] {
        const auto& cases = ClipboardBatchSeparator::allCases;
        const auto at = std::find(cases.begin(), cases.end(), m_model.batchSeparator().value());
        const std::size_t next = at == cases.end() ? 0 : (std::size_t(at - cases.begin()) + 1) % cases.size();
        const ClipboardBatchSeparator separator(cases[next]);
        m_model.setBatchSeparator(separator);
        m_model.onBatchSeparatorChanged(separator);
    });
    layout->addWidget(m_separatorChip);

    m_pinnedNotice = panelLabel(L("已钉住 · 连续粘贴"), Theme::callout(), footer);
    setLabelColor(m_pinnedNotice, Theme::tint(Theme::Tint::accent, palette()));
    layout->addWidget(m_pinnedNotice);
    m_pausedNotice = panelLabel(L("记录已暂停"), Theme::callout(), footer);
    setLabelColor(m_pausedNotice, secondary);
    layout->addWidget(m_pausedNotice);

    m_badge = new QWidget(footer);
    auto* badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(8);
    auto* badgeInner = new QHBoxLayout();
    badgeInner->setSpacing(5);
    m_badgeDotLabel = new QLabel(m_badge);
    m_badgeDotLabel->setFixedSize(6, 6);
    m_badgeText = panelLabel(QString(), Theme::systemFont(11), m_badge);
    setLabelColor(m_badgeText, secondary);
    badgeInner->addWidget(m_badgeDotLabel);
    badgeInner->addWidget(m_badgeText);
    badgeRow->addLayout(badgeInner);
    m_badgeHint = keyHint(QStringLiteral("⌘Y"), L("预览"), m_badge);
    badgeRow->addWidget(m_badgeHint);
    layout->addWidget(m_badge);

    m_selectHint = keyHint(QStringLiteral("↑↓"), L("选择"), footer);
    m_previewHint = keyHint(QStringLiteral("⌘Y"), L("预览"), footer);
    layout->addWidget(m_selectHint);
    layout->addSpacing(2);  // with the layout's 8: the hints' 10
    layout->addWidget(m_previewHint);
    layout->addStretch(1);

    m_clearBatch = symbolButton(QStringLiteral("xmark"), 11, QFont::DemiBold, QSize(22, 22), footer);
    m_clearBatch->setToolTip(L("清除合并选择"));
    m_clearBatch->setAccessibleName(L("清除合并选择"));
    connect(m_clearBatch, &QAbstractButton::clicked, this, [this] {
        m_model.batchAnchorIndex.reset();
        if (!m_model.batchIDs().empty()) m_model.setBatchIDs({});
    });
    layout->addWidget(m_clearBatch);

    m_paste = new StyledButton(panelChip(), L("粘贴"), footer);
    m_paste->setFont(Theme::systemFont(Theme::callout().pixelSize(), QFont::Medium));
    m_paste->setIcon(Symbol::icon(QStringLiteral("return"), 11));
    m_paste->setMinimumHeight(24);
    connect(m_paste, &QAbstractButton::clicked, this, [this] { m_hooks.pasteSelected(); });
    layout->addWidget(m_paste);
    return footer;
}

// MARK: Fields

namespace {

// A 16-point field of the search row on one of the model's texts; the arrows do nothing unless
// the caller says otherwise.
SearchField panelField(const ClipboardPanelModel& m, std::function<QString()> text, std::function<void(const QString&)> set,
                       const QString& placeholder, std::function<void()> submit, std::function<void()> cancel)
{
    SearchField field;
    field.text = std::move(text);
    field.setText = std::move(set);
    field.placeholder = placeholder;
    field.focusToken = m.focusToken();
    field.fontSize = 16;
    field.onMove = [](int) {};
    field.onSubmit = std::move(submit);
    field.onCancel = std::move(cancel);
    return field;
}

}  // namespace

SearchField ClipboardPanelView::searchFieldDescription() const
{
    ClipboardPanelModel* m = &m_model;
    const Hooks* hooks = &m_hooks;
    SearchField field = panelField(
        *m, [m] { return m->query(); }, [m](const QString& text) { m->setQuery(text); }, L("搜索剪贴板"),
        [hooks] { hooks->pasteSelected(); }, [m] { m->cancel(); });
    field.onMove = [hooks](int delta) { hooks->move(delta); };
    return field;
}

SearchField ClipboardPanelView::noteFieldDescription() const
{
    ClipboardPanelModel* m = &m_model;
    const Hooks* hooks = &m_hooks;
    return panelField(
        *m, [m] { return m->noteDraft(); }, [m](const QString& text) { m->setNoteDraft(text); }, L("输入备注"),
        [hooks] { hooks->saveNote(); }, [m] { m->cancelNote(); });
}

SearchField ClipboardPanelView::groupFieldDescription() const
{
    ClipboardPanelModel* m = &m_model;
    const Hooks* hooks = &m_hooks;
    return panelField(
        *m, [m] { return m->groupDraft(); }, [m](const QString& text) { m->setGroupDraft(text); },
        groupPlaceholder(m->groupEditorMode()), [hooks] { hooks->commitGroupEditor(); }, [m] { m->cancelGroupEditor(); });
}

bool ClipboardPanelView::isEditingNote() const { return m_model.noteItem().has_value(); }
bool ClipboardPanelView::isEditingGroup() const { return m_model.groupEditorMode().has_value(); }

QString ClipboardPanelView::groupPlaceholder(const std::optional<ClipboardPanelModel::GroupEditorMode>& mode)
{
    if (!mode) return {};
    using Mode = ClipboardPanelModel::GroupEditorMode;
    if (std::holds_alternative<Mode::Create>(mode->value)) return L("输入新分组名称");
    if (std::holds_alternative<Mode::Rename>(mode->value)) return L("输入新的分组名称");
    return L("输入分组名称（回车进入）");
}

QString ClipboardPanelView::pasteCaption(const ClipboardPanelModel& model)
{
    if (!model.batchIDs().empty()) return L("合并粘贴");
    const std::optional<ClipboardItem> selected = model.selectedItem();
    if (model.pastePlainByDefault() && selected && selected->kind == ClipboardItem::Kind::text) return L("纯文本粘贴");
    return L("粘贴");
}

// MARK: Redrawing

void ClipboardPanelView::setHistoryList(QWidget* list)
{
    list->setParent(m_listSlot);
    m_listSlot->layout()->addWidget(list);
}

QWidget* ClipboardPanelView::previewPane() const { return m_preview.data(); }

void ClipboardPanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (auto* background = qobject_cast<QWidget*>(property("background").value<QObject*>())) background->setGeometry(rect());
    redraw();
}

void ClipboardPanelView::redraw()
{
    layOutBody();
    layOutHistory();
    updateSearchRow();
    updateFilterRow();
    updateEmptyState();
    updateFooter();
    updatePreview();
}

void ClipboardPanelView::layOutBody()
{
    // Placed by hand: the body follows the panel's size and never asks it to change.
    const int w = width();
    const int h = height();
    const bool previewOpen = m_model.isPreviewOpen();
    const bool wide = previewOpen && w >= splitWidth;
    const bool hasPane = previewOpen && m_model.selectedItem().has_value();
    m_history->setVisible(!previewOpen || wide);
    m_divider->setVisible(hasPane && wide);
    m_previewHolder->setVisible(hasPane);
    if (wide) {
        const int listWidth = std::max(w - paneWidth - 1, minimumListWidth);
        m_history->setGeometry(0, 0, listWidth, h);
        m_divider->setGeometry(listWidth, 12, 1, std::max(0, h - 24));
        m_previewHolder->setGeometry(listWidth + 1, 0, paneWidth, h);
    } else {
        m_history->setGeometry(0, 0, w, h);
        m_previewHolder->setGeometry(0, 0, w, h);
    }
}

void ClipboardPanelView::updatePreview()
{
    const bool previewOpen = m_model.isPreviewOpen();
    const std::optional<ClipboardItem> selected = m_model.selectedItem();
    const bool showsFeedback = !(previewOpen && width() >= splitWidth);
    if (!previewOpen || !selected) {
        delete m_preview.data();
        return;
    }
    if (m_preview && m_preview->item().id == selected->id && m_preview->property("showsFeedback").toBool() == showsFeedback) {
        m_preview->setItem(*selected);
        return;
    }
    delete m_preview.data();
    m_preview = new ClipboardPreview(m_model, *selected, showsFeedback, clipboardPreviewOperations(m_model), m_previewHolder);
    m_preview->setProperty("showsFeedback", showsFeedback);
    m_previewHolder->layout()->addWidget(m_preview);
}

void ClipboardPanelView::layOutHistory()
{
    const bool above = m_model.opensAbove();
    // The search area's rows: the search row at the panel's outer edge, the filter row by the list.
    while (m_searchAreaLayout->count() > 0) delete m_searchAreaLayout->takeAt(0);
    m_searchAreaLayout->addWidget(above ? m_filterRow : m_searchRow);
    m_searchAreaLayout->addWidget(above ? m_searchRow : m_filterRow);
    m_searchAreaLayout->setContentsMargins(0, 0, 0, 0);
    m_filterRow->layout()->setContentsMargins(16, above ? 9 : 0, 16, above ? 0 : 9);

    while (m_historyLayout->count() > 0) delete m_historyLayout->takeAt(0);
    m_historyLayout->addWidget(above ? m_footer : m_searchArea);
    m_historyLayout->addWidget(m_rule1);
    m_historyLayout->addWidget(m_middle, 1);
    m_historyLayout->addWidget(m_rule2);
    m_historyLayout->addWidget(above ? m_searchArea : m_footer);

    const bool editing = isEditingNote() || isEditingGroup();
    m_middle->setCurrentWidget(m_model.results().empty() ? m_empty : m_listSlot);
    m_listSlot->setEnabled(!editing);
}

void ClipboardPanelView::updateSearchRow()
{
    const bool note = isEditingNote();
    const bool group = !note && isEditingGroup();
    m_noteEditor->setVisible(note);
    m_groupEditor->setVisible(group);
    m_searchControls->setVisible(!note && !group);
    const QPalette& pal = palette();
    const QColor accent = Theme::tint(Theme::Tint::accent, pal);
    const QColor secondary = Theme::secondaryLabel(pal);

    m_searchField->update(searchFieldDescription());
    m_noteField->update(noteFieldDescription());
    m_groupField->update(groupFieldDescription());

    // The source menu.
    const std::optional<QString>& source = m_model.sourceApp();
    m_sourceButton->setVisible(!m_model.sourceApps().empty() || source.has_value());
    m_sourceSymbolName = source ? QStringLiteral("line.3.horizontal.decrease.circle.fill")
                                : QStringLiteral("line.3.horizontal.decrease");
    setButtonSymbol(m_sourceButton, m_sourceSymbolName, 12, QFont::Medium, source ? accent : secondary);
    m_sourceButton->setToolTip(source ? L("仅显示 %@ 的记录", AppInfo::name(*source)) : L("按来源应用筛选"));
    m_sourceButton->setAccessibleDescription(source ? AppInfo::name(*source) : L("所有来源"));

    // The pin button.
    const bool pinned = m_model.isWindowPinned();
    setButtonSymbol(m_pinButton, pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"), 12, QFont::Medium,
                    pinned ? accent : secondary);
    m_pinButton->setToolTip(DesktopKeys::current().text(pinned ? L("取消钉住窗口（⌘T）") : L("钉住窗口以便连续粘贴（⌘T）")));
    m_pinButton->setAccessibleName(pinned ? L("取消钉住窗口") : L("钉住窗口"));

    // The count and the clear button.
    const bool armed = m_model.confirmingClear();
    const bool showsCount = m_searchRow->width() - 32 >= countWidth;
    m_count->setText(L("%ld 条", qlonglong(m_model.results().size())));
    m_count->setVisible(showsCount && !m_model.results().empty() && !armed);
    m_clear->setVisible(m_hooks.canClear());
    m_clear->setButtonStyle(panelChip(armed));
    m_clear->setText(armed ? L("再点一次清除") : L("全部清除"));
    m_clear->setFont(Theme::systemFont(11, armed ? QFont::DemiBold : QFont::Normal));
    m_clear->setFixedWidth(m_clear->sizeHint().width());

    // The note editor.
    m_noteSymbolColor = noteColor(m_model.noteColorDraft() == ClipboardNoteColor::gray ? std::nullopt : m_model.noteColorDraft(),
                                  pal);
    setSymbol(m_noteSymbol, QStringLiteral("note.text"), 15, QFont::Medium, m_noteSymbolColor);
    for (std::size_t i = 0; i < m_noteColors.size(); ++i)
        m_noteColors[i]->setChecked(m_model.noteColorDraft() == ClipboardNoteColor(ClipboardNoteColor::allCases[i]));

    // The group editor.
    using Mode = ClipboardPanelModel::GroupEditorMode;
    const auto& mode = m_model.groupEditorMode();
    m_groupSymbolName = mode && std::holds_alternative<Mode::Find>(mode->value) ? QStringLiteral("folder.badge.magnifyingglass")
                                                                                : QStringLiteral("folder.badge.plus");
    setSymbol(m_groupSymbol, m_groupSymbolName, 15, QFont::Medium, secondary);
}

void ClipboardPanelView::updateFilterRow()
{
    m_filterRow->setEnabled(!isEditingNote() && !isEditingGroup());
    const std::optional<ClipboardGroup> open = m_model.store.group(m_model.activeGroupID());
    m_tabsRow->setVisible(!open);
    m_groupHeader->setVisible(open.has_value());
    if (open) m_groupName->setText(open->name);
    const QColor accent = Theme::tint(Theme::Tint::accent, palette());
    setButtonSymbol(m_groupButton, open ? QStringLiteral("folder.fill") : QStringLiteral("folder"), 12, QFont::Medium,
                    open ? accent : Theme::secondaryLabel(palette()));

    const auto& cases = ClipboardFilter::allCases;
    const auto at = std::find(cases.begin(), cases.end(), m_model.filter().value());
    m_tabs->setCurrentIndex(open ? -1 : int(at - cases.begin()));
    // The first size whose tabs fit the width the group menu leaves.
    const int available = std::max(0, m_filterRow->width() - 32 - 6 - m_groupButton->width());
    ControlSize chosen = ControlSize::mini;
    for (ControlSize size : {ControlSize::regular, ControlSize::small, ControlSize::mini}) {
        m_tabs->setFont(Theme::systemFont(tabFontSize(size)));
        chosen = size;
        if (m_tabs->sizeHint().width() <= available) break;
    }
    m_tabs->setProperty("controlSize", int(chosen));
}

void ClipboardPanelView::updateEmptyState()
{
    if (m_model.historyLoading()) {
        m_emptySymbolName = QStringLiteral("clock.arrow.circlepath");
        m_emptySymbol->setPixmap(
            Symbol::pixmap(m_emptySymbolName, 30, QFont::Light, tertiaryLabel(palette()), devicePixelRatioF()));
        m_emptyTitle->setText(L("正在载入历史…"));
        m_emptySubtitle->setText(L("读取完成后，记录会出现在这里"));
        return;
    }
    const bool pristine = m_model.query().isEmpty() && m_model.filter() == ClipboardFilter::all && !m_model.activeGroupID()
                          && !m_model.sourceApp();
    m_emptySymbolName = pristine ? QStringLiteral("doc.on.clipboard") : QStringLiteral("magnifyingglass");
    m_emptySymbol->setPixmap(Symbol::pixmap(m_emptySymbolName, 30, QFont::Light, tertiaryLabel(palette()), devicePixelRatioF()));
    m_emptyTitle->setText(pristine ? L("还没有记录") : L("没有找到"));
    QString subtitle;
    if (pristine)
        subtitle = L("复制的文字、图片和文件会出现在这里");
    else if (m_model.activeGroupID() && m_model.query().isEmpty())
        subtitle = L("这个分组还没有记录");
    else if (!m_model.query().isEmpty())
        subtitle = L("换个关键词，或者试试拼音首字母");
    else
        subtitle = L("这个分类还没有记录");
    m_emptySubtitle->setText(subtitle);
}

void ClipboardPanelView::updateBadge()
{
    const QPalette& pal = palette();
    const auto& peers = m_model.onlinePeers();
    if (m_model.syncPaused()) {
        m_badgeDot = Theme::tint(Theme::Tint::orange, pal);
        m_badgeText->setText(L("共享已暂停"));
    } else if (!peers.empty()) {
        m_badgeDot = Theme::tint(Theme::Tint::green, pal);
        m_badgeText->setText(L("已连接 %ld 台", qlonglong(peers.size())));
    } else {
        m_badgeDot = Theme::secondaryLabel(pal);
        m_badgeDot.setAlphaF(m_badgeDot.alphaF() * 0.45);
        m_badgeText->setText(L("等待设备"));
    }
    QPixmap dot(6, 6);
    dot.fill(Qt::transparent);
    {
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_badgeDot);
        painter.drawEllipse(QRectF(0, 0, 6, 6));
    }
    m_badgeDotLabel->setPixmap(dot);
    QStringList names;
    for (const ConnectedSyncPeer& peer : peers) names.append(peer.deviceName);
    const QString joined = names.join(L("、"));
    m_badge->setToolTip(joined.isEmpty() ? L("跨设备剪贴板共享") : L("在线设备：%@", joined));
}

void ClipboardPanelView::updateFooter()
{
    const std::optional<ClipboardItem> selected = m_model.selectedItem();
    const bool feedback = m_model.copyFeedback().has_value();
    const bool batch = !feedback && !m_model.batchIDs().empty();
    const bool pinned = !feedback && !batch && m_model.isWindowPinned();
    const bool paused = !feedback && !batch && !pinned && m_model.recordingPaused();
    const bool sync = !feedback && !batch && !pinned && !paused && m_model.syncRunning();
    const bool hints = !feedback && !batch && !pinned && !paused && !sync && selected.has_value();

    m_feedback->setVisible(feedback);
    m_undo->setVisible(feedback && m_model.canUndo());
    if (feedback) {
        const QString said = DesktopKeys::current().text(*m_model.copyFeedback());
        m_feedback->setText(said);
        m_feedback->setToolTip(said);
        m_feedback->setMinimumWidth(
            std::min(m_feedback->fontMetrics().horizontalAdvance(m_feedback->text()) + 2, std::max(40, m_footer->width() / 2)));
    }
    m_batchCount->setVisible(batch);
    m_separatorChip->setVisible(batch);
    m_batchCount->setText(L("已选 %ld 条", qlonglong(m_model.batchIDs().size())));
    m_separatorChip->setText(L("分隔：%@", m_model.batchSeparator().title()));
    m_pinnedNotice->setVisible(pinned);
    m_pausedNotice->setVisible(paused);
    m_badge->setVisible(sync);
    m_badgeHint->setVisible(sync && selected.has_value());
    if (sync) updateBadge();

    const bool editing = isEditingNote() || isEditingGroup() || m_model.isEditingText();
    m_clearBatch->setVisible(!editing && !m_model.batchIDs().empty());
    m_paste->setVisible(!editing && !(m_model.isPreviewOpen() && m_model.batchIDs().empty()));
    m_paste->setEnabled(selected.has_value() || !m_model.batchIDs().empty());
    m_paste->setText(pasteCaption(m_model));

    // The key hints: both when they fit beside the paste button, else the preview hint alone.
    m_previewHint->setVisible(hints);
    bool both = hints;
    if (hints) {
        const int used = 28 + m_selectHint->sizeHint().width() + 10 + m_previewHint->sizeHint().width()
                         + (m_paste->isVisible() ? m_paste->sizeHint().width() + 8 : 0) + (m_clearBatch->isVisible() ? 30 : 0);
        both = used <= m_footer->width();
    }
    m_selectHint->setVisible(both);
}

QString ClipboardPanelView::statusText() const
{
    QStringList parts;
    const auto add = [&parts](QWidget* widget, const QString& text) {
        if (!widget->isHidden()) parts.append(text);
    };
    add(m_feedback, m_feedback->text());
    add(m_undo, m_undo->text());
    add(m_batchCount, m_batchCount->text());
    add(m_separatorChip, m_separatorChip->text());
    add(m_pinnedNotice, m_pinnedNotice->text());
    add(m_pausedNotice, m_pausedNotice->text());
    add(m_badge, m_badgeText->text());
    add(m_selectHint, m_selectHint->property("keyHint").toString());
    if (!m_previewHint->isHidden() || (!m_badge->isHidden() && !m_badgeHint->isHidden()))
        parts.append(m_previewHint->property("keyHint").toString());
    return parts.join(QLatin1Char('|'));
}

void ClipboardPanelView::popUp(QMenu* menu, QWidget* under)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(under->mapToGlobal(QPoint(0, under->height())));
}

// MARK: Menus

void ClipboardPanelView::fillSourceMenu(QMenu& menu)
{
    auto* choices = new QActionGroup(&menu);
    choices->setExclusive(true);
    const auto addChoice = [&](const QString& title, const std::optional<QString>& value) {
        QAction* action = menu.addAction(title);
        action->setCheckable(true);
        action->setChecked(m_model.sourceApp() == value);
        choices->addAction(action);
        connect(action, &QAction::triggered, this, [this, value] { m_model.setSourceApp(value); });
    };
    addChoice(L("所有来源"), std::nullopt);
    for (const QString& bundleID : m_model.sourceApps()) addChoice(clipboardMenuText(AppInfo::name(bundleID)), bundleID);
}

void ClipboardPanelView::fillGroupMenu(QMenu& menu)
{
    const std::vector<ClipboardGroup>& groups = m_model.groups();
    const std::optional<ClipboardGroup> open = m_model.store.group(m_model.activeGroupID());
    if (!groups.empty()) {
        menu.addAction(L("自定义分组"))->setEnabled(false);
        for (const ClipboardGroup& group : groups) {
            QString title = clipboardMenuText(group.name);
            if (const int count = m_model.store.itemCount(group.id); count >= 1) title += QStringLiteral(" (%1)").arg(count);
            QAction* action = menu.addAction(title);
            markChecked(action, m_model.activeGroupID() == group.id);
            connect(action, &QAction::triggered, this, [this, id = group.id] { m_hooks.selectGroup(id); });
        }
        menu.addSeparator();
    }
    if (open) {
        connect(menu.addAction(L("重命名当前分组…")), &QAction::triggered, this,
                [this, group = *open] { m_hooks.beginRenameGroup(group); });
        QAction* remove = menu.addAction(L("删除当前分组（保留条目）"));
        remove->setProperty("destructive", true);
        connect(remove, &QAction::triggered, this, [this, id = open->id] {
            m_model.store.deleteGroup(id, false);
            m_model.showFeedback(L("已删除分组，按 ⌘Z 可撤销"), true);
        });
        menu.addSeparator();
    }
    connect(menu.addAction(L("新建分组…")), &QAction::triggered, this, [this] { m_hooks.beginCreateGroup({}); });
    if (!groups.empty())
        connect(menu.addAction(DesktopKeys::current().text(L("快速查找分组（⌘G）"))), &QAction::triggered, this,
                [this] { m_hooks.beginFindGroup(); });
    menu.addSeparator();
    const QString key = m_model.currentTabKey();
    QAction* asDefault = menu.addAction(L("打开时默认显示此栏"));
    markChecked(asDefault, m_model.defaultOpenFilter() == key && key != QStringLiteral("all"));
    connect(asDefault, &QAction::triggered, this, [this, key] { m_model.setCurrentTabAsDefault(key); });
    QAction* last = menu.addAction(L("打开时记住上次查看的栏"));
    markChecked(last, m_model.defaultOpenFilter() == QStringLiteral("last"));
    connect(last, &QAction::triggered, this, [this] { m_model.setCurrentTabAsDefault(QStringLiteral("last")); });
}

void ClipboardPanelView::fillRowMenu(QMenu& menu, const ClipboardItem& item, bool isBatchSelected)
{
    ClipboardPanelModel& m = m_model;
    const std::vector<ClipboardItem> targets = isBatchSelected && m.batchIDs().size() >= 2 ? m_hooks.activeItemsForAction()
                                                                                           : std::vector<ClipboardItem>{item};
    const auto n = qlonglong(targets.size());
    const bool batch = n >= 2;
    const bool pending = item.isPendingRemoteFiles();
    const bool isText = item.kind == ClipboardItem::Kind::text;
    const bool isImage = item.kind == ClipboardItem::Kind::image;
    const bool isFiles = item.kind == ClipboardItem::Kind::files;
    const bool masked = item.masked.value_or(false);
    const auto add = [&](const QString& title, std::function<void()> act) {
        QAction* action = menu.addAction(title);
        connect(action, &QAction::triggered, this, std::move(act));
        return action;
    };
    std::vector<QUuid> targetIDs;
    for (const ClipboardItem& target : targets) targetIDs.push_back(target.id);

    if (batch) add(L("合并粘贴 %ld 条", n), [this] { m_hooks.pasteSelected(); });
    if (!batch) {
        const QString paste = pending ? L("接收并粘贴") : (m.pastePlainByDefault() && isText) ? L("纯文本粘贴") : L("粘贴");
        add(paste, [this, item] { m_hooks.pasteEffective(item); });
        if (isText && m.pastePlainByDefault() && !item.extraFiles.empty())
            add(L("保留格式粘贴"), [&m, item] { m.onPaste(item); });
        if (isText && !m.pastePlainByDefault())
            add(L("粘贴为纯文本"), [&m, item] {
                if (!item.text) return;
                ClipboardItem plain = item;
                plain.extraFiles.clear();
                m.onPaste(plain);
            });
        add(pending ? L("接收并复制") : L("复制"), [&m, item] { m.onCopy(item); });

        if (item.isWebLink())
            add(L("在浏览器中打开"), [&m, item] { m.onOpenExternal(item); });
        else if (isImage)
            add(L("用预览打开"), [&m, item] { m.onOpenExternal(item); });
        else if (isFiles && !pending)
            add(DesktopWords::revealInFileManager(), [&m, item] { m.onOpenExternal(item); });
        if (isFiles && (pending || item.sourceDeviceID)) add(L("保存到“下载”"), [&m, item] { m.onSaveToDownloads(item); });
        if (isImage) {
            add(L("复制图中文字"), [this, item] { m_hooks.copyImageText(item); });
            add(L("编辑标注…"), [&m, item] { m.onEditImage(item); });
            add(L("贴到屏幕"), [&m, item] { m.onFloat(item); });
        }
        if (isFiles && item.isImageFilesOnly()) {
            qsizetype count = item.fileURLs && !item.fileURLs->isEmpty() ? item.fileURLs->size() : 0;
            if (count == 0 && item.remoteFiles) count = qsizetype(item.remoteFiles->topLevelNames().size());
            if (count == 1) add(L("编辑标注…"), [&m, item] { m.onEditImage(item); });
            add(L("贴到屏幕"), [&m, item] { m.onFloat(item); });
        }
        if (isText && !masked) {
            add(L("修改文字…"), [this, item] { m_hooks.beginEditText(item); });
            add(L("贴到屏幕"), [&m, item] { m.onFloatText(item); });
        }
        if (isText) add(isBatchSelected ? L("从合并粘贴移除") : L("加入合并粘贴"), [this, item] { m_hooks.toggleBatch(item); });
    }
    if (!pending) {
        add(batch ? L("保存 %ld 条为文件…", n) : L("保存为文件…"), [&m, targets] { m.onSaveFiles(targets, false); });
        const bool allText = std::all_of(targets.begin(), targets.end(),
                                         [](const ClipboardItem& t) { return t.kind == ClipboardItem::Kind::text; });
        if (batch && allText) add(L("合并保存为一个文件…"), [&m, targets] { m.onSaveFiles(targets, true); });
    }
    if (!batch && !m.onlinePeers().empty() && !pending) {
        QMenu* send = menu.addMenu(L("发送到设备"));
        const auto& peers = m.onlinePeers();
        if (peers.size() >= 2) {
            connect(send->addAction(L("全部在线设备")), &QAction::triggered, this,
                    [&m, item] { m.onSendToDevice(item, std::nullopt); });
            send->addSeparator();
        }
        for (const ConnectedSyncPeer& peer : peers) {
            QAction* action = send->addAction(Symbol::icon(platformSymbol(peer.platform), 14),
                                              clipboardMenuText(peer.deviceName));
            connect(action, &QAction::triggered, this,
                    [&m, item, id = peer.deviceID] { m.onSendToDevice(item, std::optional<QString>(id)); });
        }
    }
    menu.addSeparator();
    if (!batch) {
        add(masked ? L("显示内容") : L("遮住内容"), [&m, id = item.id] { m.store.toggleMasked(id); });
        add(item.note ? L("编辑备注…") : L("添加备注…"), [this, item] { m_hooks.beginNote(item); });
    }
    add(item.pinned ? L("取消固定") : L("固定"), [&m, targets, pinned = item.pinned] {
        for (const ClipboardItem& target : targets)
            if (target.pinned == pinned) m.store.togglePin(target.id);
    });
    if (!batch && m_hooks.canReorderCurrentList()) {
        const int d = m.opensAbove() ? 1 : -1;
        const auto moveBy = [this, &m, id = item.id](int delta) {
            if (!m_hooks.canReorderCurrentList()) return;
            if (m.store.moveItem(id, delta, m.activeGroupID())) m.refresh(true);
        };
        add(L("上移"), [moveBy, d] { moveBy(d); });
        add(L("下移"), [moveBy, d] { moveBy(-d); });
    }
    QMenu* groupMenu = menu.addMenu(L("分组"));
    for (const ClipboardGroup& group : m.groups()) {
        const bool all = std::all_of(targets.begin(), targets.end(),
                                     [&](const ClipboardItem& t) { return t.groupID == group.id; });
        QAction* action = groupMenu->addAction(clipboardMenuText(group.name));
        markChecked(action, all);
        connect(action, &QAction::triggered, this, [&m, group, targetIDs] {
            m.store.setGroup(group.id, targetIDs);
            m.showFeedback(L("已移到分组“%@”", group.name), true);
        });
    }
    if (!m.groups().empty()) groupMenu->addSeparator();
    connect(groupMenu->addAction(L("移到新分组…")), &QAction::triggered, this,
            [this, targetIDs] { m_hooks.beginCreateGroup(targetIDs); });
    if (std::any_of(targets.begin(), targets.end(), [](const ClipboardItem& t) { return t.groupID.has_value(); }))
        connect(groupMenu->addAction(L("移出分组")), &QAction::triggered, this, [&m, targetIDs] {
            m.store.setGroup(std::nullopt, targetIDs);
            m.showFeedback(L("已移出分组"), true);
        });
    menu.addSeparator();
    // Deleting has a key of its own (the key monitor's Command-Delete): the entry names it.
    const DesktopKeys& keys = DesktopKeys::current();
    const QString deleteKey = keys.shortcut(EventFlag::command, keys.backspaceKey());
    QAction* remove = add((batch ? L("删除 %ld 条", n) : L("删除")) + QLatin1Char('\t') + deleteKey,
                          [this, &m, batch, id = item.id] {
                              if (batch) {
                                  m_hooks.deleteSelectedOrBatch();
                                  return;
                              }
                              m.store.deleteItems({id});
                              m.showFeedback(L("已删除，按 ⌘Z 可撤销"), true);
                          });
    remove->setProperty("destructive", true);
}
