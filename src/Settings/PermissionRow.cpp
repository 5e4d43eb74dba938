#include "Settings/PermissionRow.h"

#include "Settings/SettingsPageKit.h"
#include "Shared/AppState.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PermissionRow::PermissionRow(const QString& symbol, const QString& title, const QString& detail, bool granted,
                             const QString& actionTitle, std::function<void()> request, QWidget* parent)
    : SettingsFormRow(parent), m_symbolName(symbol), m_granted(granted)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    m_symbol = new QLabel(this);
    m_symbol->setFixedWidth(22);
    m_symbol->setAlignment(Qt::AlignCenter);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(SettingsPageKit::plainLabel(title, this));
    m_detail = SettingsPageKit::plainLabel(detail, this, true, Theme::callout());
    m_detail->setWordWrap(true);
    column->addWidget(m_detail);
    row->addLayout(column, 1);
    row->addSpacing(0);

    m_mark = new QWidget(this);
    auto* mark = new QHBoxLayout(m_mark);
    mark->setContentsMargins(0, 0, 0, 0);
    mark->setSpacing(4);
    const QColor green = Theme::tint(Theme::Tint::green, palette());
    auto* check = new QLabel(m_mark);
    check->setPixmap(Symbol::pixmap(QStringLiteral("checkmark.circle.fill"), Theme::callout().pixelSize(), QFont::Normal, green));
    auto* text = SettingsPageKit::plainLabel(L("已授权"), m_mark, false, Theme::callout());
    QPalette p = text->palette();
    p.setColor(QPalette::WindowText, green);
    text->setPalette(p);
    mark->addWidget(check);
    mark->addWidget(text);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);

    m_button = new QPushButton(actionTitle, this);
    m_button->setAutoDefault(false);
    m_button->setDefault(true);  // the prominent look
    m_button->setFont(Theme::callout());
    nativeButtonHover(m_button, ControlSize::small);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    connect(m_button, &QPushButton::clicked, this, [request = std::move(request)] {
        if (request) request();
    });
    applyLook();
}

void PermissionRow::setDetail(const QString& detail)
{
    if (m_detail->text() != detail) m_detail->setText(detail);
}

void PermissionRow::setGranted(bool granted)
{
    if (granted == m_granted) return;
    m_granted = granted;
    applyLook();
}

void PermissionRow::applyLook()
{
    const QColor color = m_granted ? Theme::secondaryLabel(palette()) : Theme::tint(Theme::Tint::orange, palette());
    m_symbol->setPixmap(Symbol::pixmap(m_symbolName, 15, QFont::Normal, color));
    m_mark->setVisible(m_granted);
    m_button->setVisible(!m_granted);
}

void PermissionRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) applyLook();
    SettingsFormRow::changeEvent(event);
}

PasteboardPermissionRow::PasteboardPermissionRow(AppState& state, std::function<void()> startGuide, QWidget* parent)
    : PermissionRow(QStringLiteral("doc.on.clipboard"), L("读取剪贴板"), L("记录剪贴板历史，复制时不再每次弹出询问"),
                    state.pasteboardAccess.value() == PasteboardAccess::Status::allowed, L("去授权"), std::move(startGuide),
                    parent),
      m_state(state)
{
    refresh();
}

void PasteboardPermissionRow::refresh()
{
    const PasteboardAccess::Status status = m_state.pasteboardAccess.value();
    setDetail(status == PasteboardAccess::Status::denied ? L("已被拒绝。请在“粘贴”设置里把 Tovrane 改成“始终允许”")
                                                         : L("记录剪贴板历史，复制时不再每次弹出询问"));
    setGranted(status == PasteboardAccess::Status::allowed);
}
