#include "Clipboard/Previews/ClipboardPreviewTextSection.h"

#include "Shared/Localization.h"

#include <QLabel>
#include <QVBoxLayout>

ClipboardPreviewTextSection::ClipboardPreviewTextSection(const QString& text, bool hasRichText, bool pastePlainByDefault,
                                                         std::function<void(const std::optional<QString>&)> onSelection,
                                                         QWidget* parent)
    : ClipboardPreviewContentBox(parent), m_excerpt(new ClipboardPreviewExcerpt(text, std::move(onSelection), this))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);  // the box pads its contents itself
    stack->setSpacing(6);
    stack->addWidget(m_excerpt, 1);
    if (hasRichText) {
        m_hint = clipboardPreviewCaption(richTextHintText(pastePlainByDefault), this);
        stack->addWidget(m_hint);
    }
}

QString ClipboardPreviewTextSection::richTextHintText(bool pastePlainByDefault)
{
    return pastePlainByDefault ? L("带格式，Shift+Enter 保留格式粘贴") : L("带格式，Shift+Enter 粘贴为纯文本");
}

void ClipboardPreviewTextSection::setPastePlainByDefault(bool plain)
{
    if (m_hint) m_hint->setText(richTextHintText(plain));
}

ClipboardPreviewEditorSection::ClipboardPreviewEditorSection(const QString& draft,
                                                             std::function<void(const QString&)> onDraftChanged, QWidget* parent)
    : ClipboardPreviewContentBox(parent), m_editor(new ClipboardEditableText(draft, std::move(onDraftChanged), this))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);  // the box pads its contents itself
    stack->setSpacing(6);
    stack->addWidget(m_editor, 1);
    stack->addWidget(clipboardPreviewCaption(L("保存后将去除原有富文本格式，保留当前分组和备注"), this));
}
