#include "Clipboard/Previews/ClipboardPreview.h"

#include "Platform/DesktopKeys.h"
#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "Clipboard/Previews/ClipboardHoverPayload.h"
#include "Clipboard/Previews/ClipboardPreviewButtons.h"
#include "Clipboard/Previews/ClipboardPreviewColorSection.h"
#include "Clipboard/Previews/ClipboardPreviewContentBox.h"
#include "Clipboard/Previews/ClipboardPreviewFileSection.h"
#include "Clipboard/Previews/ClipboardPreviewImageSection.h"
#include "Clipboard/Previews/ClipboardPreviewText.h"
#include "Clipboard/Previews/ClipboardPreviewTextSection.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Shared/AppInfo.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

namespace {

QPushButton* previewActionButton(const QString& title, const QString& symbol, bool prominent, QWidget* parent)
{
    auto* button = new QPushButton(Symbol::icon(symbol, 13), title, parent);
    button->setAutoDefault(false);
    button->setDefault(prominent);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Posts `work` to the main thread, where it runs unless `owner` is gone by then.
void previewOnMain(QPointer<QObject> owner, std::function<void()> work)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [owner, work = std::move(work)] {
            if (owner) work();
        },
        Qt::QueuedConnection);
}

}  // namespace

ClipboardPreview::ClipboardPreview(ClipboardPanelModel& model, const ClipboardItem& item, bool showsFeedback,
                                   Operations operations, QWidget* parent)
    : QWidget(parent), m_model(model), m_item(item), m_showsFeedback(showsFeedback), m_ops(std::move(operations)),
      m_state(new PreviewState(this)), m_stack(new QVBoxLayout(this)), m_loadGeneration(std::make_shared<int>(0))
{
    if (!m_ops.beginEditText) {
        m_ops.beginEditText = [this](const ClipboardItem& target) {
            if (target.kind != ClipboardItem::Kind::text || target.masked.value_or(false) || !target.text) return;
            m_model.cancelNote();
            m_model.cancelGroupEditor();
            m_model.setTextDraft(*target.text);
            m_model.setEditingTextItemID(target.id);
            m_model.setPreviewOpen(true);
        };
    }
    if (!m_ops.selectPreviewText) {
        m_ops.selectPreviewText = [this](const std::optional<QString>& text, const QUuid& id) {
            const std::optional<ClipboardItem> selected = m_model.selectedItem();
            if (!m_model.isPreviewOpen() || !selected || selected->id != id) return;
            if (m_model.previewSelection() != text) m_model.setPreviewSelection(text);
        };
    }
    if (!m_ops.pastePreview) {
        m_ops.pastePreview = [this](const ClipboardItem& target) {
            ClipboardItem pasted = target;
            if (m_model.pastePlainByDefault() && pasted.kind == ClipboardItem::Kind::text) pasted.extraFiles.clear();
            m_model.onPaste(pasted);
        };
    }
    if (!m_ops.saveEditedText) m_ops.saveEditedText = [] {};
    if (!m_ops.copyImageText) m_ops.copyImageText = [](const ClipboardItem&) {};
    if (!m_ops.filesAvailable) m_ops.filesAvailable = &ClipboardPreview::defaultFilesAvailable;
    if (!m_ops.runInBackground) {
        m_ops.runInBackground = [](std::function<void()> job, bool lowPriority) {
            QThreadPool::globalInstance()->start(std::move(job), lowPriority ? -1 : 0);
        };
    }

    m_stack->setContentsMargins(14, 14, 14, 14);
    m_stack->setSpacing(10);
    m_feedback = clipboardPreviewSecondaryLabel(QString(), Theme::callout(), this);
    m_feedback->setWordWrap(false);
    refresh();
    m_subscription = m_model.subscribeChanged([this] { refresh(); });
    startLoad();
}

ClipboardPreview::~ClipboardPreview() = default;

void ClipboardPreview::setItem(const ClipboardItem& item)
{
    if (item.id != m_item.id || item == m_item) return;
    m_item = item;
    refresh();
}

bool ClipboardPreview::isEditingThisText() const { return m_model.editingTextItemID() == m_item.id; }

bool ClipboardPreview::canEditImage() const
{
    if (m_item.kind == ClipboardItem::Kind::image) return true;
    return m_item.isImageFilesOnly() && m_item.fileURLs && m_item.fileURLs->size() == 1;
}

QString ClipboardPreview::contentIdentity() const
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return m_item.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('-') + flag(isEditingThisText()) + QLatin1Char('-')
           + flag(isMasked());
}

bool ClipboardPreview::defaultFilesAvailable(const QList<QUrl>& urls)
{
    if (urls.isEmpty()) return false;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile())) return false;
    }
    return true;
}

QString ClipboardPreview::metaText() const
{
    QStringList parts;
    if (m_metaLine) {
        for (QLabel* label : m_metaLine->findChildren<QLabel*>()) parts << label->text();
    }
    return parts.join(QLatin1Char(' '));
}

QStringList ClipboardPreview::actionTitles() const
{
    QStringList titles;
    if (m_actions) {
        for (QPushButton* button : m_actions->findChildren<QPushButton*>()) titles << button->text();
    }
    return titles;
}

QPushButton* ClipboardPreview::actionButton(const QString& title) const
{
    if (!m_actions) return nullptr;
    for (QPushButton* button : m_actions->findChildren<QPushButton*>())
        if (button->text() == title) return button;
    return nullptr;
}

void ClipboardPreview::selectText(const std::optional<QString>& text) { m_ops.selectPreviewText(text, m_item.id); }

void ClipboardPreview::refresh()
{
    rebuildHeader();
    if (contentIdentity() != m_builtIdentity) rebuildContent();
    if (m_textSection) m_textSection->setPastePlainByDefault(m_model.pastePlainByDefault());
    if (m_editorSection) m_editorSection->editor()->setText(m_model.textDraft());

    const std::optional<QString>& feedback = m_model.copyFeedback();
    m_feedback->setText(feedback.value_or(QString()));
    m_feedback->setVisible(m_showsFeedback && feedback.has_value());
    rebuildActions();
}

void ClipboardPreview::rebuildHeader()
{
    delete m_header;
    m_header = new QWidget(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    m_title = new QLabel(isEditingThisText() ? L("修改文字") : L("预览"), m_header);
    m_title->setFont(Theme::semibold(Theme::systemFont(13)));
    titles->addWidget(m_title);

    m_metaLine = new QWidget(m_header);
    auto* meta = new QHBoxLayout(m_metaLine);
    meta->setContentsMargins(0, 0, 0, 0);
    meta->setSpacing(6);
    // Device and application names, group names: shown as plain text, never as markup.
    if (m_item.sourceDeviceName && !m_item.sourceDeviceName->isEmpty())
        meta->addWidget(clipboardPreviewSecondaryLabel(L("来自 %@", *m_item.sourceDeviceName), Theme::caption(), m_metaLine));
    else if (m_item.sourceApp)
        meta->addWidget(clipboardPreviewSecondaryLabel(AppInfo::name(*m_item.sourceApp), Theme::caption(), m_metaLine));
    if (const std::optional<ClipboardGroup> group = m_model.store.group(m_item.groupID))
        meta->addWidget(clipboardPreviewSecondaryLabel(L("· %@", group->name), Theme::caption(), m_metaLine));
    meta->addStretch(1);
    titles->addWidget(m_metaLine);
    row->addLayout(titles, 1);

    m_edit = nullptr;
    if (!isEditingThisText() && !isMasked()) {
        if (m_item.kind == ClipboardItem::Kind::text) {
            m_edit = ClipboardPreviewButtons::symbolChip(QStringLiteral("pencil"), 11, QFont::DemiBold, 24,
                                                         DesktopKeys::current().text(L("修改文字（⌘E）")), L("修改文字"),
                                                         m_header);
            connect(m_edit, &QAbstractButton::clicked, this, [this] { m_ops.beginEditText(m_item); });
        } else if (canEditImage()) {
            m_edit = ClipboardPreviewButtons::symbolChip(QStringLiteral("pencil.tip.crop.circle"), 12, QFont::DemiBold, 24,
                                                         DesktopKeys::current().text(L("编辑标注（⌘E）")), L("编辑标注…"),
                                                         m_header);
            connect(m_edit, &QAbstractButton::clicked, this, [this] { m_model.onEditImage(m_item); });
        }
        if (m_edit) row->addWidget(m_edit);
    }
    const bool editing = isEditingThisText();
    m_close = ClipboardPreviewButtons::symbolChip(QStringLiteral("xmark"), 11, QFont::DemiBold, 24,
                                                  editing ? L("取消") : L("关闭预览"), editing ? L("取消") : L("关闭预览"),
                                                  m_header);
    connect(m_close, &QAbstractButton::clicked, this, [this, editing] {
        if (editing)
            m_model.cancelEditText();
        else
            m_model.cancel();
    });
    row->addWidget(m_close);
    m_stack->insertWidget(0, m_header);
}

void ClipboardPreview::rebuildContent()
{
    m_builtIdentity = contentIdentity();
    const int index = m_content ? m_stack->indexOf(m_content) : 1;
    delete m_content;
    m_textSection = nullptr;
    m_editorSection = nullptr;
    const auto select = [this](const std::optional<QString>& text) { selectText(text); };

    if (isMasked()) {
        auto* box = new ClipboardPreviewContentBox(this);
        box->setContentsMargins(14, 14, 14, 14);
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(10);
        stack->addStretch(1);
        auto* symbol = new QLabel(box);
        symbol->setPixmap(
            Symbol::pixmap(QStringLiteral("eye.slash"), 28, QFont::Light, Theme::secondaryLabel(palette()), devicePixelRatioF()));
        symbol->setAlignment(Qt::AlignCenter);
        stack->addWidget(symbol);
        QFont bulletsFont = Theme::systemFont(16);
        bulletsFont.setStyleHint(QFont::Monospace);
        auto* bullets = clipboardPreviewSecondaryLabel(QStringLiteral("••••••••"), bulletsFont, box);
        bullets->setAlignment(Qt::AlignCenter);
        stack->addWidget(bullets);
        auto* note = clipboardPreviewSecondaryLabel(L("此条目已遮住内容，粘贴不受影响"), Theme::callout(), box);
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        stack->addWidget(note);
        auto* reveal = new QPushButton(L("显示内容"), box);
        reveal->setAutoDefault(false);
        reveal->setFocusPolicy(Qt::NoFocus);
        connect(reveal, &QPushButton::clicked, this, [this] { m_model.store.toggleMasked(m_item.id); });
        stack->addWidget(reveal, 0, Qt::AlignCenter);
        stack->addStretch(1);
        m_content = box;
    } else if (isEditingThisText()) {
        m_editorSection = new ClipboardPreviewEditorSection(
            m_model.textDraft(), [this](const QString& text) { m_model.setTextDraft(text); }, this);
        m_content = m_editorSection;
    } else if (m_item.kind == ClipboardItem::Kind::text) {
        if (const std::optional<ClipboardColorInfo> color = m_item.colorInfo()) {
            m_content = new ClipboardPreviewColorSection(*color, m_item.text.value_or(QString()), m_model.onCopyRawText, this);
        } else {
            m_textSection = new ClipboardPreviewTextSection(m_item.text.value_or(QString()), !m_item.extraFiles.empty(),
                                                            m_model.pastePlainByDefault(), select, this);
            m_content = m_textSection;
        }
    } else if (m_item.kind == ClipboardItem::Kind::image) {
        ClipboardPreviewImageSection::Actions actions{
            [this] { m_model.onOpenLightbox(m_item); },
            [this] { m_ops.copyImageText(m_item); },
            select,
        };
        m_content = new ClipboardPreviewImageSection(m_item, m_model.store.imageURL(m_item), m_model.previews, *m_state,
                                                     std::move(actions), this);
    } else {
        ClipboardPreviewFileSection::Actions actions{
            [this] { m_model.onOpenLightbox(m_item); },
            [this] { m_model.onOpenExternal(m_item); },
            select,
        };
        m_content = new ClipboardPreviewFileSection(m_item, *m_state, std::move(actions), this);
    }
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_stack->insertWidget(index, m_content, 1);
    if (m_stack->indexOf(m_feedback) < 0) m_stack->insertWidget(index + 1, m_feedback);
}

void ClipboardPreview::rebuildActions()
{
    delete m_actions;
    m_actions = new QWidget(this);
    auto* row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (isEditingThisText()) {
        auto* cancel = new QPushButton(L("取消"), m_actions);
        cancel->setAutoDefault(false);
        cancel->setFocusPolicy(Qt::NoFocus);
        connect(cancel, &QPushButton::clicked, this, [this] { m_model.cancelEditText(); });
        row->addWidget(cancel);
        row->addStretch(1);
        auto* save = previewActionButton(L("保存修改"), QStringLiteral("checkmark"), true, m_actions);
        connect(save, &QPushButton::clicked, this, [this] { m_ops.saveEditedText(); });
        row->addWidget(save);
    } else {
        const bool pending = m_item.isPendingRemoteFiles();
        auto* copy = previewActionButton(pending ? L("接收并复制") : L("复制"), QStringLiteral("doc.on.doc"), false, m_actions);
        connect(copy, &QPushButton::clicked, this, [this] { m_model.onCopy(m_item); });
        row->addWidget(copy);
        if (m_item.kind == ClipboardItem::Kind::files && (pending || m_item.sourceDeviceID)) {
            auto* save = previewActionButton(L("存到下载"), QStringLiteral("arrow.down.circle"), false, m_actions);
            connect(save, &QPushButton::clicked, this, [this] { m_model.onSaveToDownloads(m_item); });
            row->addWidget(save);
        } else if (m_item.isWebLink()) {
            auto* open = previewActionButton(L("打开链接"), QStringLiteral("safari"), false, m_actions);
            connect(open, &QPushButton::clicked, this, [this] { m_model.onOpenExternal(m_item); });
            row->addWidget(open);
        }
        row->addStretch(1);
        const QString title = m_model.hasPreviewSelection() ? L("粘贴选中文字")
                              : pending                     ? L("接收并粘贴")
                              : m_model.pastePlainByDefault() && m_item.kind == ClipboardItem::Kind::text ? L("纯文本粘贴")
                                                                                                          : L("粘贴");
        auto* paste = previewActionButton(title, QStringLiteral("return"), true, m_actions);
        connect(paste, &QPushButton::clicked, this, [this] { m_ops.pastePreview(m_item); });
        row->addWidget(paste);
    }
    m_stack->addWidget(m_actions);
}

void ClipboardPreview::startLoad()
{
    const int generation = ++*m_loadGeneration;
    m_state->setAnimationPaused(false);
    m_state->setFileSnippet(std::nullopt);
    if (m_item.kind != ClipboardItem::Kind::files || m_item.isPendingRemoteFiles()) {
        m_state->setFileUnavailable(false);
        return;
    }
    // Both answers come back to the main thread and count only for the load that asked.
    const QPointer<QObject> self(this);
    const std::weak_ptr<int> current = m_loadGeneration;
    const auto stillCurrent = [current, generation] {
        const std::shared_ptr<int> now = current.lock();
        return now && *now == generation;
    };
    const ClipboardItem item = m_item;
    const auto filesAvailable = m_ops.filesAvailable;
    const auto runInBackground = m_ops.runInBackground;
    runInBackground(
        [=, this] {
            const bool available = filesAvailable(item.fileURLs.value_or(QList<QUrl>()));
            previewOnMain(self, [=, this] {
                if (!stillCurrent()) return;
                m_state->setFileUnavailable(!available);
                if (!available) return;
                runInBackground(
                    [=, this] {
                        std::optional<QString> snippet = ClipboardHoverPayload::readTextFileSnippet(item);
                        previewOnMain(self, [=, this] {
                            if (stillCurrent()) m_state->setFileSnippet(snippet);
                        });
                    },
                    true);
            });
        },
        false);
}
