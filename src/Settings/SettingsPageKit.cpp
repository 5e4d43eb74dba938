#include "Settings/SettingsPageKit.h"

#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

namespace SettingsPageKit {

void setSecondary(QLabel* label, bool secondary)
{
    QPalette p = label->palette();
    const QPalette base = label->parentWidget() ? label->parentWidget()->palette() : QPalette();
    const QColor color = secondary ? Theme::secondaryLabel(base) : Theme::primaryLabel(base);
    p.setColor(QPalette::Active, QPalette::WindowText, color);
    p.setColor(QPalette::Inactive, QPalette::WindowText, color);
    // A disabled section dims these too.
    QColor dimmed = color;
    dimmed.setAlphaF(color.alphaF() * 0.5f);
    p.setColor(QPalette::Disabled, QPalette::WindowText, dimmed);
    label->setPalette(p);
}

QLabel* plainLabel(const QString& text, QWidget* parent, bool secondary, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (font != QFont()) label->setFont(font);
    if (secondary) setSecondary(label);
    return label;
}

QCheckBox* headerSwitch(const QString& name, QWidget* parent)
{
    auto* toggle = new QCheckBox(parent);
    toggle->setAccessibleName(name);
    return toggle;
}

StyledButton* clearButton(const QString& tip, QWidget* parent)
{
    auto* button = new StyledButton(ChipButtonStyle{ButtonShape::rounded(6), false}, QString(), parent);
    button->setIcon(Symbol::icon(QStringLiteral("xmark"), Theme::caption().pixelSize(), QFont::Medium));
    button->setFixedSize(24, 24);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

StyledButton* linkButton(const QString& text, QWidget* parent)
{
    auto* button = new StyledButton(HoverLinkStyle{parent->palette().color(QPalette::Link)}, text, parent);
    linkCursor(button);
    return button;
}

}  // namespace SettingsPageKit

ShortcutField::ShortcutField(SettingsBinding<std::optional<WinShortcut>> shortcut, ShortcutRecorderButton::Validation validation,
                             QWidget* parent)
    : SettingsFormRow(parent), m_shortcut(std::move(shortcut)), m_validation(std::move(validation))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_recorder = binding().makeButton(this);
    nativeButtonHover(m_recorder);
    row->addWidget(m_recorder, 0, Qt::AlignVCenter);
    m_clear = SettingsPageKit::clearButton(L("清除快捷键"), this);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_shortcut.set(std::nullopt); });
    refresh();
}

ShortcutRecorder ShortcutField::binding() const { return {m_shortcut.get, m_shortcut.set, m_validation}; }

void ShortcutField::refresh()
{
    binding().update(*m_recorder, true);
    m_clear->setVisible(m_shortcut.get().has_value());
}
