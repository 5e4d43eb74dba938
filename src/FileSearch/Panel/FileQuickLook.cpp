#include "FileSearch/Panel/FileQuickLook.h"

#include "Extraction/ContentExtractor.h"

#include "FileSearch/Panel/FileResultRow.h"
#include "FileSearch/Panel/FileSearchCard.h"
#include "FileSearch/Panel/FileSearchElidedLabel.h"
#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Query/FileSearchOrder.h"
#include "Shared/Localization.h"
#include "Shared/UI/ButtonStyles.h"
#include "Shared/UI/QuickLookView.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace {

constexpr double quickLookRadius = 16;

// The pane's inner border over everything it holds; it takes no clicks.
class QuickLookBorder : public QWidget {
public:
    explicit QuickLookBorder(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = Theme::primaryLabel(palette());
        border.setAlphaF(0.1f);
        p.setPen(QPen(border, 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), quickLookRadius - 0.25, quickLookRadius - 0.25);
    }
};

QWidget* quickLookDivider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    QColor colour = Theme::primaryLabel(palette);
    colour.setAlphaF(0.12f);
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    return line;
}

}  // namespace

// MARK: Preview place

FileQuickLookView::FileQuickLookView(QWidget* parent) : QWidget(parent), m_preview(new QuickLookView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_preview);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

FileQuickLookView::~FileQuickLookView() { m_preview->close(); }

void FileQuickLookView::setURL(const QUrl& url)
{
    if (m_preview->previewItem() == url) return;
    m_preview->setPreviewItem(url);
}

// MARK: Pane

FileQuickLook::FileQuickLook(FileSearchModel& model, std::function<std::optional<int>(int)> adjacentPreviewIndex,
                             std::function<void(int)> move, QWidget* parent)
    : QWidget(parent), model(model), m_adjacent(std::move(adjacentPreviewIndex)), m_move(std::move(move))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new FileSearchElidedLabel(Qt::ElideMiddle, header);
    m_name->setFont(Theme::systemFont(14, QFont::DemiBold));
    m_folder = new FileSearchElidedLabel(Qt::ElideLeft, header);
    m_folder->setFont(Theme::systemFont(11));
    QPalette secondary = m_folder->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondaryLabel(secondary));
    m_folder->setPalette(secondary);
    texts->addWidget(m_name);
    texts->addWidget(m_folder);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    m_previous = control(QStringLiteral("chevron.up"), L("上一个结果"), [this] {
        if (m_move) m_move(-1);
    });
    m_next = control(QStringLiteral("chevron.down"), L("下一个结果"), [this] {
        if (m_move) m_move(1);
    });
    m_back = control(QStringLiteral("xmark"), L("返回搜索结果"), [this] {
        FileSearchModel& m = this->model;
        if (!m.isPreviewing.value()) return;
        m.isPreviewing.set(false);
        m.focusToken.set(m.focusToken.value() + 1);
    });
    for (StyledButton* button : {m_previous, m_next, m_back}) row->addWidget(button);
    stack->addWidget(header);
    stack->addWidget(quickLookDivider(this));
    m_view = new FileQuickLookView(this);
    stack->addWidget(m_view, 1);
    new QuickLookBorder(this);
    applyShape();
}

StyledButton* FileQuickLook::control(const QString& symbol, const QString& text, std::function<void()> action)
{
    auto* button = new StyledButton(ChipButtonStyle{ButtonShape::rounded(6), false}, QString(), this);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(Symbol::icon(symbol, 11, QFont::DemiBold));
    button->setIconSize(QSize(11, 11));
    button->setFixedSize(28, 25);
    button->setAccessibleName(text);
    button->setToolTip(text);
    connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    return button;
}

void FileQuickLook::setControlEnabled(StyledButton* control, bool enabled)
{
    control->setEnabled(enabled);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(control->graphicsEffect());
    if (enabled) {
        if (effect) control->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(control);
        control->setGraphicsEffect(effect);
    }
    effect->setOpacity(0.4);
}

QUrl FileQuickLook::url(const FileSearchResult& result) { return FileResultRow::dragURL(result); }

void FileQuickLook::setResult(const FileSearchResult& result)
{
    m_result = result;
    m_name->setText(result.name);
    m_folder->setText(FileResultRow::fullFolder(result.path));
    m_folder->setAccessibleName(FileSearchOrder::parentFolder(result.path));
    // Looked up again at every update, as the interface language may have changed.
    m_previous->setAccessibleName(L("上一个结果"));
    m_previous->setToolTip(L("上一个结果"));
    m_next->setAccessibleName(L("下一个结果"));
    m_next->setToolTip(L("下一个结果"));
    m_back->setAccessibleName(L("返回搜索结果"));
    m_back->setToolTip(L("返回搜索结果"));
    setControlEnabled(m_previous, m_adjacent && m_adjacent(-1).has_value());
    setControlEnabled(m_next, m_adjacent && m_adjacent(1).has_value());
    setControlEnabled(m_back, true);
    m_view->setURL(url(result));
    if (m_card != drawsCard()) applyShape();
    update();
}

bool FileQuickLook::drawsCard() const { return !model.isExpanded(); }

void FileQuickLook::applyShape()
{
    m_card = drawsCard();
    auto* border = findChild<QuickLookBorder*>(QString(), Qt::FindDirectChildrenOnly);
    if (border) {
        border->setGeometry(rect());
        border->setVisible(m_card);
        border->raise();
    }
    if (m_card && !rect().isEmpty()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), quickLookRadius, quickLookRadius);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
}

void FileQuickLook::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyShape();
}

void FileQuickLook::paintEvent(QPaintEvent*)
{
    if (m_card) paintSearchCard(this, QRectF(rect()), quickLookRadius, true, 0);
}

namespace {

std::optional<ContentExtractor::Kind> officeKind(const QString& path)
{
    const auto kind = ContentExtractor::kind(QFileInfo(path).fileName());
    if (kind == ContentExtractor::Kind::docx || kind == ContentExtractor::Kind::pptx || kind == ContentExtractor::Kind::xlsx)
        return kind;
    return std::nullopt;
}

}  // namespace

QuickLookView::DocumentText FileQuickLook::officeDocumentText()
{
    return {
        [](const QString& path) { return officeKind(path).has_value(); },
        [](const QString& path) -> std::optional<QString> {
            const auto kind = officeKind(path);
            if (!kind) return std::nullopt;
            const ContentExtractor::Outcome outcome = ContentExtractor::read(path, *kind);
            if (outcome.kind != ContentExtractor::Outcome::Kind::text) return std::nullopt;
            return outcome.text;
        },
    };
}
