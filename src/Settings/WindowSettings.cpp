#include "Settings/WindowSettings.h"

#include "Platform/DesktopKeys.h"
#include "Platform/HostServices.h"
#include "Settings/DesktopBindingRow.h"
#include "Settings/NativeTilingStatus.h"
#include "Settings/SettingsPageKit.h"
#include "Shared/UI/InfoRow.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/SettingsPageHeader.h"
#include "Shared/UI/SettingsSelection.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"
#include "Window/NativeTiling.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace SettingsPageKit;

namespace {

constexpr int keyCapPaddingX = 8;
constexpr int keyCapPaddingY = 3;

// A label in one colour in every state but disabled, where it is dimmed.
void paint(QLabel* label, const QColor& color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::Active, QPalette::WindowText, color);
    p.setColor(QPalette::Inactive, QPalette::WindowText, color);
    QColor dimmed = color;
    dimmed.setAlphaF(color.alphaF() * 0.5f);
    p.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    label->setPalette(p);
}

// A symbol and a text side by side in one colour.
QWidget* symbolText(const QString& symbol, const QString& text, const QColor& color, const QFont& font, QLabel** textLabel,
                    QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(box);
    icon->setPixmap(Symbol::pixmap(symbol, QFontMetrics(font).height() * 0.8, QFont::Normal, color, box->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    QLabel* label = plainLabel(text, box, false, font);
    paint(label, color);
    row->addWidget(label, 0, Qt::AlignVCenter);
    if (textLabel) *textLabel = label;
    return box;
}

struct ShortcutLine {
    const char* keys;
    const char* title;
    const char* detail;
};

// The fixed shortcuts of snapping; the key texts are shown by the desktop's names for the keys.
const ShortcutLine shortcutLines[] = {
    {"Win + ←  /  →", LNoop("分到左半边、右半边"), LNoop("再按一次移到隔壁屏幕，按反方向恢复原来的大小")},
    {"Win + ↑", LNoop("最大化"), LNoop("分在半边时，变成上面的四分之一")},
    {"Win + ↓", LNoop("恢复、最小化"), LNoop("分在半边时，变成下面的四分之一")},
    {"Win + Shift + ←  /  →", LNoop("移到另一块屏幕"), LNoop("分好的照样分好，没分的放在差不多的位置")},
    {"Win + Shift + ↑", LNoop("拉到和屏幕一样高"), LNoop("宽度和左右位置不变")},
};

}  // namespace

KeyCapLabel::KeyCapLabel(const QString& keys, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(keys);
    setFont(Theme::pixelFont(Theme::callout().pixelSize(), QFont::Medium));
    setAlignment(Qt::AlignCenter);
}

QSize KeyCapLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 2 * keyCapPaddingX + 1, fm.height() + 2 * keyCapPaddingY};
}

void KeyCapLabel::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::primaryLabel(palette());
        fill.setAlphaF(0.07f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(path, fill);
    }
    QLabel::paintEvent(event);
}

TilingConflictRow::TilingConflictRow(NativeTilingStatus& tiling, std::function<bool()> dragToSnap, QWidget* parent)
    : SymbolDetailRow(L("系统自带的拖动分屏"), QString(), parent), m_tiling(tiling), m_dragToSnap(std::move(dragToSnap))
{
    m_actions = new QWidget(this);
    auto* actions = new QVBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(6);
    m_disable = new QPushButton(L("关掉系统的"), m_actions);
    m_disable->setDefault(true);
    m_disable->setFont(Theme::callout());
    nativeButtonHover(m_disable, ControlSize::small);
    actions->addWidget(m_disable, 0, Qt::AlignRight);
    m_openSettings = linkButton(L("打开系统设置"), m_actions);
    m_openSettings->setFont(Theme::callout());
    actions->addWidget(m_openSettings, 0, Qt::AlignRight);
    addTrailing(m_actions);
    m_noConflict = greenMark(L("没有冲突"), this);
    addTrailing(m_noConflict);

    connect(m_disable, &QPushButton::clicked, this, [this] {
        NativeTiling::disableDragTiling();
        m_tiling.refresh();
        refresh();
    });
    connect(m_openSettings, &QAbstractButton::clicked, this, [] { NativeTiling::openSystemSettings(); });
    refresh();
}

bool TilingConflictRow::conflict() const { return m_dragToSnap() && m_tiling.conflicting.value(); }

QString TilingConflictRow::detail() const
{
    if (conflict() && !NativeTilingStatus::systemTilingOn())
        if (const auto action = NativeTiling::edgeAction()) {
            if (action->kind == SystemTiling::EdgeAction::Kind::snapsToBorder)
                return L("%1$@ "
                         "会把拖到屏幕边缘的窗口吸到边上，和拖到边缘分屏抢着摆窗口（它的设置：%2$@"
                         "）。关掉系统的就好，拖到边缘照样分屏，Win+方向键不受影响。",
                         action->windowManager, action->setting);
            return L("%1$@ "
                     "拖着窗口在屏幕边缘停一会儿就会切换桌面，这一次拖到边缘分屏就落空了（它的设置：%2$@"
                     "）。关掉系统的就好，拖到边缘照样分屏，Win+方向键不受影响。",
                     action->windowManager, action->setting);
        }
    if (conflict())
        return DesktopKeys::current().text(
            L("和 Tovrane "
              "的“拖到屏幕边缘分屏”会打架：现在拖动时用的是系统的，不会弹出贴靠助手。关掉系统的就好，Win+方向键不受影响。"));
    if (m_tiling.conflicting.value()) return L("系统的开着，Tovrane 的“拖到屏幕边缘分屏”没开，拖动时用系统的");
    return L("系统的已经关掉，拖到屏幕边缘时用 Tovrane 的");
}

void TilingConflictRow::refresh()
{
    const bool warns = conflict();
    if (!m_symbolDrawn || warns != m_symbolWarns) {
        m_symbolDrawn = true;
        m_symbolWarns = warns;
        const QColor color = warns ? Theme::tint(Theme::Tint::orange, palette()) : Theme::secondaryLabel(palette());
        setSymbol(QStringLiteral("rectangle.split.2x1"), color);
    }
    setDetail(detail());
    m_actions->setVisible(warns);
    m_noConflict->setVisible(!warns);
}

WindowSettings::WindowSettings(ConfigStore& configStore, NativeTilingStatus& tiling, SettingsSelection& selection,
                               QWidget* parent)
    : SearchableForm(parent), m_store(configStore), m_tiling(tiling), m_config(configSection(configStore, &AppConfig::window))
{
    setObjectName(QStringLiteral("WindowSettings"));
    m_enabled = headerSwitch(QString(), this);
    m_header = new SettingsPageHeader(SettingsTab::window,
                                      DesktopKeys::current().text(L("Win+方向键分屏，拖到屏幕边缘分屏，分好一半后帮你挑另一半")),
                                      m_enabled);
    settingsAnchor(m_header, SettingsItem::ID::windowSnap);
    addHeader(m_header);
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_config.field(&WindowConfig::enabled).set(on); });
    // A session that lets no program move another's windows (Wayland) shows why, not the controls.
    if (InfoRow* limit = sessionLimitRow(SessionAbilities::Ability::windowSnapping)) {
        addSection()->add(limit);
        m_enabled->setEnabled(false);
    }

    m_shortcuts = addSection(L("快捷键"));
    for (const ShortcutLine& line : shortcutLines)
        m_shortcuts->add(new SettingsLabeledRow(L(line.title), L(line.detail),
                                                new KeyCapLabel(DesktopKeys::current().text(QString::fromUtf8(line.keys)))));

    m_drag = addSection(L("拖动和贴靠"));
    m_dragToSnap = m_drag->add(
        new SettingsSwitchRow(L("拖到屏幕边缘分屏"),
                              L("拖到左右边分到半边，拖到上边最大化，拖到四个角分到四分之一；拖动分着屏的窗口，会恢复原来的大小")
                                  + QLatin1Char('\n') + L("多屏之间可直接拖动；在两屏交界附近停一下，出现预览后松开即可分屏"),
                              m_config.field(&WindowConfig::dragToSnap)));
    settingsAnchor(m_dragToSnap, SettingsItem::ID::dragToSnap);
    m_warning = new QWidget;
    {
        auto* row = new QHBoxLayout(m_warning);
        row->setContentsMargins(0, 2, 0, 2);
        row->addWidget(symbolText(QStringLiteral("exclamationmark.triangle.fill"), L("系统自带的拖动分屏也开着"),
                                  Theme::tint(Theme::Tint::orange, palette()), font(), &m_warningText, m_warning));
        row->addStretch(1);
        m_warningLink = linkButton(L("去“通用”里处理"), m_warning);
        row->addWidget(m_warningLink);
        connect(m_warningLink, &QAbstractButton::clicked, this,
                [&selection] { selection.reveal(SettingsItem::ID::tilingConflict, SettingsTab::general); });
    }
    m_drag->add(m_warning);
    m_snapAssist = m_drag->add(new SettingsSwitchRow(
        L("贴靠助手"), L("分好一半后，在另一半列出其他窗口，点一个就放进去；也可以用方向键和 Enter 选，Esc 跳过"),
        m_config.field(&WindowConfig::snapAssist)));
    settingsAnchor(m_snapAssist, SettingsItem::ID::snapAssist);
    refresh();
}

void WindowSettings::showEvent(QShowEvent* event)
{
    SearchableForm::showEvent(event);
    m_tiling.refresh();
}

void WindowSettings::refresh()
{
    const WindowConfig config = m_store.config().window;
    if (m_enabled->isChecked() != config.enabled) {
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(config.enabled);
    }
    const bool allowed = HostServices::current().service<SessionAbilities>()->allows(SessionAbilities::Ability::windowSnapping);
    m_shortcuts->setEnabled(config.enabled);
    m_drag->setEnabled(config.enabled);
    m_shortcuts->setVisible(allowed);
    m_drag->setVisible(allowed);
    m_warning->setVisible(config.dragToSnap && m_tiling.conflicting.value());
    SearchableForm::refresh();
}
