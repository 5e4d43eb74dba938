#include "Clipboard/Panel/ClipboardRow.h"

#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "Clipboard/Panel/ClipboardRowHeightEstimator.h"
#include "Clipboard/Panel/ClipboardRowParts.h"
#include "ClipboardStore/ClipboardColorSwatch.h"
#include "ClipboardStore/ClipboardImageView.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/DesktopKeys.h"
#include "Platform/CurrentScheduler.h"
#include "Shared/AppInfo.h"
#include "Shared/ByteCountFormat.h"
#include "Shared/Localization.h"
#include "Shared/RelativeTimeText.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <chrono>
#include <memory>

namespace {

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

void tintRowLabel(QLabel* label, const QColor& color)
{
    if (!label || label->palette().color(QPalette::WindowText) == color) return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    tintRowLabel(label, color);
    return label;
}

bool isGifFile(const ClipboardItem& item) { return item.imageFile && item.imageFile->toLower().endsWith(QStringLiteral(".gif")); }

// The 26 × 26 square at the start of a row.
class RowLeadingSquare : public QWidget {
public:
    explicit RowLeadingSquare(QWidget* parent) : QWidget(parent) { setFixedSize(26, 26); }

    void setPayload(const CellPayload& payload)
    {
        const bool sameItem = m_payload && m_payload->item == payload.item;
        m_payload = payload;
        if (!sameItem || m_kind == Kind::badge || payload.badgeNumber) rebuild();
        update();
    }

    // What the square shows, for tests and accessibility.
    enum class Kind { badge, swatch, icon, symbol, device };

private:
    void rebuild()
    {
        delete m_swatch;
        m_swatch = nullptr;
        m_icon = QIcon();
        m_kind = Kind::badge;
        const ClipboardItem& item = m_payload->item;
        if (m_payload->badgeNumber) return;
        if (auto color = item.colorInfo()) {
            m_swatch = new ClipboardColorSwatch(*color, 6, 4, this);
            m_swatch->setGeometry(1, 1, 24, 24);
            m_swatch->show();
            m_kind = Kind::swatch;
            return;
        }
        m_icon = AppInfo::icon(item.sourceApp);
        if (!m_icon.isNull())
            m_kind = Kind::icon;
        else if (item.sourcePlatform || item.isPendingRemoteFiles())
            m_kind = Kind::device;
        else
            m_kind = Kind::symbol;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const QColor primary = Theme::primaryLabel(pal);
        const QColor accent = Theme::tint(Theme::Tint::accent, pal);
        const QRectF box(1, 1, 24, 24);
        if (!m_payload) return;
        const ClipboardItem& item = m_payload->item;
        if (m_payload->badgeNumber) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(m_payload->badgeIsQuickPaste ? primary : accent, 0.12));
            painter.drawRoundedRect(box, 6, 6);
            QFont font = Theme::monospacedDigits(Theme::pixelFont(11, QFont::DemiBold));
            const QString digits = QString::number(*m_payload->badgeNumber);
            if (QFontMetricsF(font).horizontalAdvance(digits) > 22) font.setPixelSize(std::max(1, int(11 * 0.65)));
            painter.setFont(font);
            painter.setPen(primary);
            painter.drawText(box, Qt::AlignCenter, digits);
            return;
        }
        switch (m_kind) {
        case Kind::swatch:
        case Kind::badge: return;
        case Kind::icon: m_icon.paint(&painter, rect()); return;
        case Kind::symbol:
        case Kind::device: {
            const bool device = m_kind == Kind::device;
            painter.setPen(Qt::NoPen);
            painter.setBrush(device ? withAlpha(accent, 0.12) : withAlpha(primary, 0.07));
            painter.drawRoundedRect(box, 6, 6);
            QString name;
            if (!device) {
                name = item.kind == ClipboardItem::Kind::files   ? QStringLiteral("doc.on.doc")
                       : item.kind == ClipboardItem::Kind::image ? QStringLiteral("photo")
                       : item.isWebLink()                        ? QStringLiteral("link")
                                                                 : QStringLiteral("text.alignleft");
            } else if (item.isPendingRemoteFiles()) {
                name = QStringLiteral("icloud.and.arrow.down");
            } else {
                name = item.sourcePlatform == SyncPlatform::macos     ? QStringLiteral("laptopcomputer")
                       : item.sourcePlatform == SyncPlatform::windows ? QStringLiteral("pc")
                                                                      : QStringLiteral("desktopcomputer");
            }
            const QPixmap symbol = Symbol::pixmap(name, 11, QFont::Medium, device ? accent : Theme::secondaryLabel(pal),
                                                  devicePixelRatioF());
            const QSizeF size = symbol.deviceIndependentSize();
            painter.drawPixmap(QPointF(13 - size.width() / 2, 13 - size.height() / 2), symbol);
            return;
        }
        }
    }

private:
    std::optional<CellPayload> m_payload;
    ClipboardColorSwatch* m_swatch = nullptr;
    QIcon m_icon;
    Kind m_kind = Kind::badge;
};

// A tag drawn over a thumbnail's bottom-right corner.
class RowThumbnailTag : public QLabel {
public:
    RowThumbnailTag(const QString& text, const QFont& font, bool capsule, QWidget* parent) : QLabel(parent), m_capsule(capsule)
    {
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(font);
        setContentsMargins(capsule ? 5 : 4, 1, capsule ? 5 : 4, 1);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        setPalette(pal);
        adjustSize();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 166));
        const double radius = m_capsule ? height() / 2.0 : 3;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    bool m_capsule;
};

// A thumbnail clipped to a rounded rectangle with a thin border, and an optional corner tag.
class RowThumbnail : public QWidget {
public:
    RowThumbnail(std::optional<QUrl> url, ClipboardImageCache& cache, QSize size, double radius, QWidget* parent)
        : QWidget(parent), m_radius(radius)
    {
        setFixedSize(size);
        m_image = new ClipboardImageView(std::move(url), cache, this);
        m_image->setGeometry(rect());
    }
    void addTag(RowThumbnailTag* tag)
    {
        tag->setParent(this);
        tag->move(width() - tag->width() - 3, height() - tag->height() - 3);
        tag->raise();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withAlpha(Theme::primaryLabel(palette()), 0.10), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    ClipboardImageView* m_image;
    double m_radius;
};

// A column whose first piece is a thumbnail of `url` framed to `size`; the caller adds the rest.
std::pair<QWidget*, RowThumbnail*> thumbnailColumn(std::optional<QUrl> url, ClipboardImageCache& cache, QSize size,
                                                   QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* thumbnail = new RowThumbnail(std::move(url), cache, size, 5, box);
    thumbnail->setObjectName(QStringLiteral("thumbnail"));
    layout->addWidget(thumbnail, 0, Qt::AlignLeft);
    return {box, thumbnail};
}

// What assistive technology sees of a row: a list item that is selected while the row is the
// selection or in the batch, with the action "粘贴" that pastes the record.
class ClipboardRowAccessible : public QAccessibleWidget {
public:
    explicit ClipboardRowAccessible(ClipboardRow* row) : QAccessibleWidget(row, QAccessible::ListItem) { }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        const auto& payload = row()->payload();
        state.selected = payload && (payload->isSelected || payload->isBatchSelected);
        return state;
    }
    QStringList actionNames() const override { return QStringList{pasteAction()} + QAccessibleWidget::actionNames(); }
    QString localizedActionName(const QString& name) const override
    {
        return name == pasteAction() ? name : QAccessibleWidget::localizedActionName(name);
    }
    void doAction(const QString& name) override
    {
        if (name == pasteAction())
            row()->pasteFromAccessibility();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    static QString pasteAction() { return L("粘贴"); }
    ClipboardRow* row() const { return static_cast<ClipboardRow*>(widget()); }
};

QAccessibleInterface* clipboardRowAccessible(const QString&, QObject* object)
{
    if (auto* row = qobject_cast<ClipboardRow*>(object)) return new ClipboardRowAccessible(row);
    return nullptr;
}

}  // namespace

ClipboardRow::ClipboardRow(ClipboardPanelModel& model, const ClipboardRowActions& actions, QWidget* parent)
    : QWidget(parent), m_model(model), m_actions(actions)
{
    static const bool installed = [] {
        QAccessible::installFactory(clipboardRowAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

void ClipboardRow::build()
{
    // The parts every row has, made once; a new payload updates them in place (rows are recycled
    // as the list scrolls, so making widgets per payload would cost every scroll step).
    m_body = new QWidget(this);
    layout()->addWidget(m_body);
    auto* row = new QHBoxLayout(m_body);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    m_square = new RowLeadingSquare(m_body);
    row->addWidget(m_square, 0, Qt::AlignVCenter);
    m_column = new QVBoxLayout;
    m_column->setSpacing(4);
    m_column->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_column, 1);

    m_noteLine = new QWidget(m_body);
    auto* note = new QHBoxLayout(m_noteLine);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(5);
    m_noteDot = new QLabel(m_noteLine);
    note->addWidget(m_noteDot);
    m_noteText = plainLabel(QString(), ClipboardRowHeightEstimator::noteFont(), QColor(), m_noteLine);
    m_noteText->setObjectName(QStringLiteral("note"));
    note->addWidget(m_noteText, 1);
    m_column->addWidget(m_noteLine);

    m_text = new TwoLineText(m_body);
    m_text->setObjectName(QStringLiteral("preview"));
    m_text->setFont(ClipboardRowHeightEstimator::bodyFont());
    m_column->addWidget(m_text);

    m_bottomLine = new QWidget(m_body);
    m_bottomLine->setMinimumHeight(24);
    auto* bottom = new QHBoxLayout(m_bottomLine);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(6);
    auto* meta = new QHBoxLayout;
    meta->setSpacing(4);
    m_pinMark = new QLabel(m_bottomLine);
    meta->addWidget(m_pinMark);
    m_groupChip = new RowThumbnailTag(QString(), Theme::pixelFont(10, QFont::Medium), true, m_bottomLine);
    m_groupChip->setObjectName(QStringLiteral("groupChip"));
    meta->addWidget(m_groupChip);
    m_pastedMark = new QLabel(m_bottomLine);
    m_pastedMark->setToolTip(L("已粘贴过"));
    meta->addWidget(m_pastedMark);
    m_meta = plainLabel(QString(), Theme::font(Theme::TextStyle::subheadline), QColor(), m_bottomLine);
    m_meta->setObjectName(QStringLiteral("meta"));
    meta->addWidget(m_meta);
    bottom->addLayout(meta);
    bottom->addStretch();

    m_actionsBox = new QWidget(m_bottomLine);
    auto* buttons = new QHBoxLayout(m_actionsBox);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    bottom->addWidget(m_actionsBox);
    // The buttons act on the record shown when they are clicked.
    m_previewButton = new RowButton(
        QStringLiteral("eye"), DesktopKeys::current().text(L("预览（⌘Y）")), [this] { runAction(m_actions.showPreview); },
        m_actionsBox);
    m_pasteButton = new RowButton(
        QStringLiteral("return"), L("粘贴"), [this] { runAction(m_actions.pasteEffective); }, m_actionsBox);
    m_pinButton = new RowButton(
        QStringLiteral("pin"), L("固定"), [this] { runAction(m_actions.togglePin); }, m_actionsBox);
    auto* more = new RowButton(QStringLiteral("ellipsis"), L("更多操作"), {}, m_actionsBox);
    more->setIcon(Symbol::icon(QStringLiteral("ellipsis"), 12, QFont::DemiBold));
    connect(more, &QAbstractButton::clicked, more, [this, more] {
        if (!m_payload || !m_actions.openMenu) return;
        const ClipboardItem item = m_payload->item;
        m_actions.openMenu(item, more->mapToGlobal(QPoint(0, more->height())));
    });
    for (QWidget* button : {static_cast<QWidget*>(m_previewButton), static_cast<QWidget*>(m_pasteButton),
                            static_cast<QWidget*>(m_pinButton), static_cast<QWidget*>(more)})
        buttons->addWidget(button);
    m_column->addWidget(m_bottomLine);
    m_body->hide();  // until a payload arrives
}

void ClipboardRow::runAction(const std::function<void(const ClipboardItem&)>& action)
{
    if (!m_payload || !action) return;
    const ClipboardItem item = m_payload->item;  // the action may give the row a new payload
    action(item);
}

int ClipboardRow::fileCount(const ClipboardItem& item)
{
    if (item.fileURLs && !item.fileURLs->isEmpty()) return int(item.fileURLs->size());
    if (item.remoteFiles) return int(item.remoteFiles->topLevelNames().size());
    return 0;
}

QString ClipboardRow::relativeTime(WallTime then, WallTime now)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - then).count();
    if (seconds < 60) return L("刚刚");
    // One formatter for the process, in the interface locale, short style.
    static const std::unique_ptr<icu::RelativeDateTimeFormatter> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale(AppLanguage::uiLocale().bcp47Name().toUtf8().constData());
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(locale, nullptr, UDAT_STYLE_SHORT,
                                                                     UDISPCTX_CAPITALIZATION_NONE, status);
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return RelativeTimeText::ago(formatter.get(), double(seconds) / 60, true);
}

QString ClipboardRow::metaText(const ClipboardItem& item, WallTime now)
{
    QStringList parts;
    if (item.kind == ClipboardItem::Kind::files) {
        parts.append(L("%ld 个文件", fileCount(item)));
        if (item.remoteFiles)
            parts.append(L("待接收 · %@", ByteCountFormat::file(std::max<qint64>(0, item.remoteFiles->totalBytes))));
    }
    if (item.kind == ClipboardItem::Kind::image && item.imageWidth && item.imageHeight) {
        const QString w = QString::number(*item.imageWidth), h = QString::number(*item.imageHeight);
        parts.append(isGifFile(item) ? L("动图 %@×%@", w, h) : L("图片 %@×%@", w, h));
    }
    if (item.sourceDeviceName && !item.sourceDeviceName->isEmpty())
        parts.append(L("来自 %@", *item.sourceDeviceName));
    else if (item.sourceApp)
        parts.append(AppInfo::name(*item.sourceApp));
    parts.append(relativeTime(item.lastUsed, now));
    return parts.join(QStringLiteral(" · "));
}

void ClipboardRow::pasteFromAccessibility()
{
    if (m_payload && m_actions.pasteEffective) m_actions.pasteEffective(m_payload->item);
}

void ClipboardRow::setPayload(const CellPayload& payload)
{
    if (m_payload == payload) return;
    const bool wasSelected = m_payload && (m_payload->isSelected || m_payload->isBatchSelected);
    if (wasSelected != (payload.isSelected || payload.isBatchSelected) && QAccessible::isActive()) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    // Hover and selection only show the actions and change the background.
    if (m_payload && m_actionsBox) {
        CellPayload flagsOnly = *m_payload;
        flagsOnly.isHovered = payload.isHovered;
        flagsOnly.isSelected = payload.isSelected;
        if (flagsOnly == payload) {
            m_payload = payload;
            m_actionsBox->setVisible(payload.isHovered || payload.isSelected);
            update();
            return;
        }
    }
    m_payload = payload;
    render();
}

void ClipboardRow::render()
{
    static_cast<RowLeadingSquare*>(m_square)->setPayload(*m_payload);
    renderNoteLine();
    renderContent();
    renderBottomLine();
    m_body->show();  // the row may be on screen already
    // A part that changes its size tells only the layout it sits in; the sizes the outer layouts
    // keep for the body and the row would still be those of the payload before, and a recycled
    // row measured at once would take the old height.
    m_body->updateGeometry();
    updateGeometry();
    setAccessibleName(m_payload->previewText);
    update();
}

void ClipboardRow::renderNoteLine()
{
    const ClipboardItem& item = m_payload->item;
    m_noteLine->setVisible(item.note.has_value());
    if (!item.note) return;
    const QColor color = item.noteColor ? noteTint(*item.noteColor, palette()) : Theme::primaryLabel(palette());
    if (item.noteColor) {
        QPixmap dot(QSize(7, 7) * devicePixelRatioF());
        dot.setDevicePixelRatio(devicePixelRatioF());
        dot.fill(Qt::transparent);
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0, 0, 7, 7));
        painter.end();
        m_noteDot->setPixmap(dot);
    }
    m_noteDot->setVisible(item.noteColor.has_value());
    tintRowLabel(m_noteText, color);
    m_noteText->setText(*item.note);
}

void ClipboardRow::renderContent()
{
    const ClipboardItem& item = m_payload->item;
    const QPalette& pal = palette();
    const QColor secondary = Theme::secondaryLabel(pal);
    const bool masked = item.masked.value_or(false);
    const bool picture = !masked && item.kind == ClipboardItem::Kind::image;
    const bool localPictureFiles = !masked && item.kind == ClipboardItem::Kind::files && item.isImageFilesOnly() && item.fileURLs
                                   && !item.fileURLs->isEmpty();

    if (masked) {
        if (!m_masked) {
            m_masked = new QWidget(m_body);
            auto* layout = new QHBoxLayout(m_masked);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(6);
            layout->addWidget(new QLabel(m_masked));
            QFont mono = Theme::font(Theme::TextStyle::body);
            mono.setFamily(QStringLiteral("monospace"));
            auto* bullets = plainLabel(QStringLiteral("••••••••"), mono, secondary, m_masked);
            bullets->setObjectName(QStringLiteral("masked"));
            layout->addWidget(bullets);
            layout->addStretch();
            m_column->insertWidget(m_column->indexOf(m_text), m_masked);
        }
        auto* symbol = static_cast<QLabel*>(m_masked->layout()->itemAt(0)->widget());
        symbol->setPixmap(Symbol::pixmap(QStringLiteral("eye.slash"), 11, QFont::Normal, secondary, devicePixelRatioF()));
        tintRowLabel(m_masked->findChild<QLabel*>(QStringLiteral("masked")), secondary);
    }
    if (m_masked) m_masked->setVisible(masked);

    // A thumbnail is made for its record and kept while the record and its matched line stay.
    const QString pictureKey = picture || localPictureFiles
                                   ? item.id.toString() + item.fingerprint + m_payload->matchedImageLine.value_or(QString())
                                         + u'\n' + m_payload->previewText + u'\n' + QString::number(int(picture))
                                   : QString();
    if (pictureKey != m_pictureKey || (m_picture && pictureKey.isEmpty())) {
        // The old thumbnail may be running the event that led here: it goes at the next turn.
        if (m_picture) {
            m_column->removeWidget(m_picture);
            m_picture->hide();
            m_picture->deleteLater();
            m_picture = nullptr;
        }
        m_pictureKey = pictureKey;
        if (picture)
            m_picture = makePicture();
        else if (localPictureFiles)
            m_picture = makePictureFiles();
        if (m_picture) m_column->insertWidget(m_column->indexOf(m_text), m_picture);
    } else if (m_picture) {
        // Colours follow the palette.
        if (auto* line = m_picture->findChild<QLabel*>(QStringLiteral("matchedLine")))
            tintRowLabel(line, Theme::primaryLabel(pal));
        if (auto* names = m_picture->findChild<QLabel*>(QStringLiteral("preview"))) tintRowLabel(names, secondary);
    }

    const bool text = !masked && !picture && !localPictureFiles;
    m_text->setVisible(text);
    m_text->setText(text ? m_payload->previewText : QString());
}

QWidget* ClipboardRow::makePicture()
{
    const ClipboardItem& item = m_payload->item;
    auto [box, thumbnail] = thumbnailColumn(m_model.store.imageURL(item), m_model.thumbnails, thumbnailSize(item).toSize(),
                                            m_body);
    auto* layout = box->layout();
    if (isGifFile(item))
        thumbnail->addTag(new RowThumbnailTag(QStringLiteral("GIF"), Theme::pixelFont(9, QFont::Bold), false, thumbnail));
    if (m_payload->matchedImageLine) {
        auto* line = plainLabel(*m_payload->matchedImageLine, ClipboardRowHeightEstimator::captionFont(),
                                Theme::primaryLabel(palette()), box);
        line->setObjectName(QStringLiteral("matchedLine"));
        layout->addWidget(line);
    }
    return box;
}

QWidget* ClipboardRow::makePictureFiles()
{
    const ClipboardItem& item = m_payload->item;
    auto [box, thumbnail] = thumbnailColumn(item.fileURLs->front(), m_model.thumbnails, QSize(90, 56), m_body);
    auto* layout = box->layout();
    if (fileCount(item) >= 2)
        thumbnail->addTag(new RowThumbnailTag(QString::number(fileCount(item)),
                                              Theme::monospacedDigits(Theme::pixelFont(10, QFont::DemiBold)), true, thumbnail));
    auto* names = plainLabel(m_payload->previewText, ClipboardRowHeightEstimator::captionFont(), Theme::secondaryLabel(palette()),
                             box);
    names->setObjectName(QStringLiteral("preview"));
    layout->addWidget(names);
    return box;
}

void ClipboardRow::renderBottomLine()
{
    const ClipboardItem& item = m_payload->item;
    const QPalette& pal = palette();
    const QColor accent = Theme::tint(Theme::Tint::accent, pal);
    const double ratio = devicePixelRatioF();

    m_pinMark->setVisible(item.pinned);
    if (item.pinned)
        m_pinMark->setPixmap(
            Symbol::pixmap(QStringLiteral("pin.fill"), 9, QFont::Normal, Theme::tint(Theme::Tint::orange, pal), ratio));

    const std::optional<ClipboardGroup> group = m_payload->inGroupView ? std::nullopt : m_model.store.group(item.groupID);
    m_groupChip->setVisible(group.has_value());
    if (group) {
        tintRowLabel(m_groupChip, accent);
        m_groupChip->setText(group->name);
    }

    const bool pasted = m_payload->keepPlaceOnPaste && item.lastPasted;
    m_pastedMark->setVisible(pasted);
    if (pasted)
        m_pastedMark->setPixmap(Symbol::pixmap(QStringLiteral("checkmark.circle.fill"), 10, QFont::Normal, accent, ratio));

    tintRowLabel(m_meta, Theme::secondaryLabel(pal));
    m_meta->setText(metaText(item, currentScheduler().wallNow()));

    m_actionsBox->setVisible(m_payload->isHovered || m_payload->isSelected);
    m_pasteButton->setVisible(!m_payload->clickToPaste);
    const bool plain = m_payload->pastePlainByDefault && item.kind == ClipboardItem::Kind::text;
    m_pasteButton->setSymbol(QStringLiteral("return"), plain ? L("纯文本粘贴") : L("粘贴"));
    m_pinButton->setSymbol(item.pinned ? QStringLiteral("pin.slash") : QStringLiteral("pin"),
                           item.pinned ? L("取消固定") : L("固定"));
}

int ClipboardRow::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void ClipboardRow::paintEvent(QPaintEvent*)
{
    if (!m_payload) return;
    const QPalette& pal = palette();
    QColor fill;
    if (m_payload->isSelected)
        fill = withAlpha(Theme::tint(Theme::Tint::accent, pal), 0.22);
    else if (m_payload->isBatchSelected)
        fill = withAlpha(Theme::tint(Theme::Tint::accent, pal), 0.10);
    else if (m_payload->isHovered)
        fill = withAlpha(Theme::primaryLabel(pal), 0.05);
    else
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void ClipboardRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_payload) return QWidget::mousePressEvent(event);
    m_pressPoint = event->position().toPoint();
    event->accept();
}

void ClipboardRow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressPoint && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - *m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        m_pressPoint.reset();
        startDrag();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ClipboardRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressPoint || !m_payload) return QWidget::mouseReleaseEvent(event);
    m_pressPoint.reset();
    const ClipboardItem item = m_payload->item;
    const auto call = [&item](const std::function<void(const ClipboardItem&)>& action) {
        if (action) action(item);
    };
    // Command (Ctrl here) and Shift clicks take priority: they neither select nor paste.
    if (event->modifiers() & Qt::ControlModifier) return call(m_actions.toggleBatch);
    if (event->modifiers() & Qt::ShiftModifier) return call(m_actions.selectBatchRange);
    const bool clickToPaste = m_payload->clickToPaste;
    call(m_actions.select);
    if (clickToPaste) call(m_actions.pasteEffective);
}

void ClipboardRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_payload) return QWidget::mouseDoubleClickEvent(event);
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) return;
    if (!m_payload->clickToPaste && m_actions.pasteEffective) m_actions.pasteEffective(m_payload->item);
}

void ClipboardRow::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_payload && m_actions.openMenu) m_actions.openMenu(m_payload->item, event->globalPos());
}

QMimeData* ClipboardRow::dragData(const ClipboardItem& item, const ClipboardRowActions& actions)
{
    auto* mime = new QMimeData;
    const std::optional<QUrl> url = actions.prepareDragURL ? actions.prepareDragURL(item) : std::nullopt;
    if (url)
        mime->setUrls({*url});
    else
        mime->setText(item.text.value_or(QString()));
    return mime;
}

void ClipboardRow::startDrag()
{
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData(m_payload->item, m_actions));
    drag->exec(Qt::CopyAction);
}
