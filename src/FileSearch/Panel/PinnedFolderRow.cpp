#include "FileSearch/Panel/PinnedFolderRow.h"

#include "Shared/DesktopWords.h"

#include "FileSearch/Panel/FileResultRow.h"
#include "FileSearch/Panel/FileSearchElidedLabel.h"
#include "Shared/Localization.h"
#include "Shared/UI/HoverReader.h"
#include "Shared/UI/Symbol.h"
#include "Shared/UI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

void setSecondary(QLabel* label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryLabel(palette));
    label->setPalette(palette);
}

}  // namespace

PinnedFolderRow::PinnedFolderRow(QWidget* parent) : QAbstractButton(parent), m_hover(new HoverReader(this))
{
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(FileSearchRowStyle::horizontalPadding, 0, FileSearchRowStyle::horizontalPadding, 0);
    row->setSpacing(10);
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new FileSearchElidedLabel(Qt::ElideMiddle, this);
    m_name->setFont(Theme::systemFont(14));
    m_detail = new FileSearchElidedLabel(Qt::ElideLeft, this);
    m_detail->setFont(Theme::systemFont(11));
    setSecondary(m_detail);
    texts->addWidget(m_name);
    texts->addWidget(m_detail);
    m_pin = new QLabel(this);
    m_source = new QLabel(this);
    m_source->setTextFormat(Qt::PlainText);
    m_source->setFont(Theme::caption());
    setSecondary(m_source);
    row->addWidget(m_symbol);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    row->addWidget(m_pin);
    row->addWidget(m_source);
    for (QWidget* child : {static_cast<QWidget*>(m_symbol), static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_detail),
                           static_cast<QWidget*>(m_pin), static_cast<QWidget*>(m_source)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_hover, &HoverReader::hoveringChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_open) m_open();
    });
    setFields({}, {});
}

FileSearchRowStyle PinnedFolderRow::rowStyle() const { return {m_fields.expanded, m_fields.selected, m_hover->isHovering()}; }

void PinnedFolderRow::setFields(const Fields& fields, std::function<void()> open)
{
    m_fields = fields;
    m_open = std::move(open);
    const int side = fields.expanded ? 22 : 30;
    m_symbol->setFixedSize(side, side);
    m_symbol->setPixmap(Symbol::pixmap(QStringLiteral("folder.fill"), fields.expanded ? 15 : 19, QFont::Normal,
                                       Theme::tint(Theme::Tint::accent, palette()), devicePixelRatioF()));
    m_name->setText(fields.name);
    if (fields.path) {
        m_detail->setText(FileResultRow::fullFolder(*fields.path));
        m_detail->setElideMode(Qt::ElideLeft);
        setToolTip(fields.path->toHtmlEscaped());
    } else {
        // Reading the window's folder names the desktop's file manager; only the Mac's Finder asks
        // for an access right first.
        const QString reading = DesktopWords::desktopText(L("读取访达窗口的位置"));
        m_detail->setText(fields.finderAccessDenied ? L("需要访达授权，也可输入目录名称") : reading);
        m_detail->setElideMode(Qt::ElideLeft);
        setToolTip(fields.finderAccessDenied ? L("可在系统设置的“隐私与安全性 › 自动化”中允许访问访达，也可以直接搜索目录。")
                                             : reading);
    }
    m_pin->setVisible(!fields.source);
    if (!fields.source)
        m_pin->setPixmap(
            Symbol::pixmap(QStringLiteral("pin.fill"), 10, QFont::Normal, Theme::secondaryLabel(palette()), devicePixelRatioF()));
    m_source->setVisible(bool(fields.source));
    if (fields.source) m_source->setText(fields.source->title());
    setAccessibleName(fields.name);
    setCheckable(fields.selected);
    setChecked(fields.selected);
    setFixedHeight(rowStyle().height());
    update();
}

QString PinnedFolderRow::detailText() const { return m_detail->text(); }
QString PinnedFolderRow::trailingText() const { return m_source->isHidden() ? QString() : m_source->text(); }

QSize PinnedFolderRow::sizeHint() const { return {320, rowStyle().height()}; }

void PinnedFolderRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    rowStyle().paint(p, QRectF(rect()), palette());
}
