#include "Clipboard/Previews/ClipboardPreviewFileSection.h"

#include "Clipboard/Previews/ClipboardPreviewButtons.h"
#include "Clipboard/Previews/ClipboardPreviewState.h"
#include "Clipboard/Previews/ClipboardPreviewText.h"
#include "Clipboard/Previews/ClipboardQuickLookView.h"
#include "Shared/ByteCountFormat.h"
#include "Shared/DesktopWords.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// A one-line label that shortens its text in the middle to the width it gets.
class MiddleElidedLabel : public QLabel {
public:
    MiddleElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), m_full(text)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
        setAccessibleName(text);
        setText(text);
    }
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, width()));
    }

private:
    QString m_full;
};

// A notice with its symbol in the colour of its text.
QWidget* fileSectionNotice(const QString& symbol, const QString& text, const QColor& color, QLabel** label, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(Symbol::pixmap(symbol, 13, QFont::Normal, color, row->devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);
    *label = new QLabel(text, row);
    (*label)->setTextFormat(Qt::PlainText);
    (*label)->setWordWrap(true);
    (*label)->setFont(Theme::callout());
    QPalette palette = (*label)->palette();
    palette.setColor(QPalette::WindowText, color);
    (*label)->setPalette(palette);
    layout->addWidget(*label, 1);
    return row;
}

}  // namespace

ClipboardPreviewFileSection::ClipboardPreviewFileSection(const ClipboardItem& item, ClipboardPreviewState& state, Actions actions,
                                                         QWidget* parent)
    : ClipboardPreviewContentBox(parent), m_item(item), m_state(state), m_actions(std::move(actions))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&state, &ClipboardPreviewState::changed, this, &ClipboardPreviewFileSection::rebuild);
    rebuild();
}

bool ClipboardPreviewFileSection::namesStruckThrough() const
{
    if (!m_list) return false;
    const QTextBlock block = m_list->document()->firstBlock();
    return block.isValid() && block.charFormat().fontStrikeOut();
}

void ClipboardPreviewFileSection::rebuild()
{
    const qsizetype urlCount = m_item.fileURLs ? m_item.fileURLs->size() : 0;
    const bool list = m_item.isPendingRemoteFiles() || m_state.fileUnavailable() || urlCount != 1;
    const BuiltFor key{list, list && m_state.fileUnavailable(), list ? std::nullopt : m_state.fileSnippet()};
    if (m_builtFor == key) return;
    m_builtFor = key;

    delete m_content;
    m_name = nullptr;
    m_enlarge = m_reveal = nullptr;
    m_snippet = nullptr;
    m_quickLook = nullptr;
    m_notice = nullptr;
    m_list = nullptr;
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    if (list)
        buildList();
    else
        buildSingle(m_item.fileURLs->front());
    m_content->show();
}

void ClipboardPreviewFileSection::buildSingle(const QUrl& url)
{
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    const QStringList names = m_item.fileNames();
    auto* name = new MiddleElidedLabel(names.value(0), m_content);
    QFont font = Theme::callout();
    font.setWeight(QFont::Medium);
    name->setFont(font);
    m_name = name;
    title->addWidget(name, 1);
    title->addSpacing(4);
    if (m_item.isImageFilesOnly()) {
        m_enlarge = ClipboardPreviewButtons::symbolChip(QStringLiteral("arrow.up.left.and.arrow.down.right"), 10, QFont::DemiBold,
                                                        22, L("看大图（空格）"), L("看大图"), m_content);
        connect(m_enlarge, &QAbstractButton::clicked, this, [this] {
            if (m_actions.openLightbox) m_actions.openLightbox();
        });
        title->addWidget(m_enlarge);
    }
    m_reveal = ClipboardPreviewButtons::symbolChip(QStringLiteral("folder"), 11, QFont::Medium, 22,
                                                   DesktopWords::revealInFileManager(), DesktopWords::revealInFileManager(),
                                                   m_content);
    connect(m_reveal, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openExternal) m_actions.openExternal();
    });
    title->addWidget(m_reveal);
    stack->addLayout(title);

    if (const std::optional<QString>& snippet = m_state.fileSnippet()) {
        m_snippet = new ClipboardPreviewExcerpt(*snippet, m_actions.selectText, m_content);
        stack->addWidget(m_snippet, 1);
    } else {
        m_quickLook = new ClipboardQuickLookView(url, m_content);
        stack->addWidget(m_quickLook, 1);
    }
}

void ClipboardPreviewFileSection::buildList()
{
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);

    if (m_item.remoteFiles && m_item.isPendingRemoteFiles()) {
        const QString text = L("来自 %@ · %@，粘贴或复制时自动接收", m_item.remoteFiles->originDeviceName,
                               ByteCountFormat::file(std::max<std::int64_t>(m_item.remoteFiles->totalBytes, 0)));
        stack->addWidget(fileSectionNotice(QStringLiteral("icloud.and.arrow.down"), text, Theme::secondaryLabel(palette()),
                                           &m_notice, m_content));
    } else if (m_state.fileUnavailable()) {
        stack->addWidget(fileSectionNotice(QStringLiteral("exclamationmark.triangle"), L("部分文件已移动、删除或暂不可用"),
                                           Theme::tint(Theme::Tint::orange, palette()), &m_notice, m_content));
    }

    // One line per name, selectable as text; the text view lays out only the lines it shows.
    m_list = new ClipboardPreviewTextView(m_content);
    m_list->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_list->setPlainText(m_item.fileNames().join(QLatin1Char('\n')));
    if (m_state.fileUnavailable()) {
        QTextCharFormat missing;
        missing.setFontStrikeOut(true);
        missing.setForeground(Theme::secondaryLabel(palette()));
        QTextCursor all(m_list->document());
        all.select(QTextCursor::Document);
        all.mergeCharFormat(missing);
        // The block format carries it for an empty list too.
        all.mergeBlockCharFormat(missing);
    }
    stack->addWidget(m_list, 1);
}
