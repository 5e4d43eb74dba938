#include "FileSearch/Panel/FileSearchTypeCapsule.h"

#include "FileSearch/Panel/FileSearchModel.h"
#include "FileSearch/Panel/FileSearchOverflowStrip.h"
#include "FileSearch/Panel/FileSearchPanelControls.h"
#include "FileSearch/Panel/SearchFilterButton.h"
#include "Shared/Localization.h"
#include "Shared/UI/Theme.h"
#include "Shared/UI/VisualEffect.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {

QPainterPath capsulePath(const QRectF& rect)
{
    QPainterPath path;
    const double r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

// The capsule's thin outline, drawn over everything and never taking a click.
class CapsuleOutline : public QWidget {
public:
    explicit CapsuleOutline(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor line = Theme::primaryLabel(palette());
        line.setAlphaF(0.1f);
        p.setPen(QPen(line, 0.5));
        p.drawPath(capsulePath(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25)));
    }
};

}  // namespace

FileSearchTypeCapsule::FileSearchTypeCapsule(FileSearchModel& model, double inset, QWidget* parent)
    : QWidget(parent), model(model), inset(inset)
{
    setAccessibleName(L("类型"));
    setFixedHeight(capsuleHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_withSymbols = chips(true, m_chips[0], this);
    m_withoutSymbols = chips(false, m_chips[1], this);
    QWidget* scrolling = chips(true, m_chips[2], nullptr);
    m_strip = new FileSearchOverflowStrip(scrolling, this);
    m_outline = new CapsuleOutline(this);
    const auto later = [this](const auto&) { scheduleRefresh(); };
    m_subscriptions.push_back(model.subscribePanelOptions(later));
    refresh();
    choose();
}

FileSearchTypeCapsule::~FileSearchTypeCapsule() = default;

int FileSearchTypeCapsule::chipHeight() const { return int(std::lround(capsuleHeight - 2 * inset)); }

QWidget* FileSearchTypeCapsule::chips(bool withSymbols, std::array<SearchFilterButton*, 9>& out, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    const int h = chipHeight();
    for (const FileSearchKind::Case kind : FileSearchKind::allCases) {
        const bool any = kind == FileSearchKind::any;
        SearchFilterButton::Look look;
        if (withSymbols && !any) look.symbol = FileSearchPanelControls::kindSymbol(kind);
        look.iconFrame = 0;
        look.spacing = 4;
        look.padding = 8;
        look.height = h;
        auto* chip = new SearchFilterButton(any ? LFor("any file kind", "不限") : FileSearchKind(kind).title(), look,
                                            SearchFilterStyle{false, !any, h / 2.0}, row);
        connect(chip, &QAbstractButton::clicked, this, [this, kind] { model.toggleFileKind(kind, true); });
        layout->addWidget(chip);
        out[std::size_t(kind)] = chip;
    }
    layout->addStretch(1);
    row->setFixedHeight(h);
    return row;
}

SearchFilterButton* FileSearchTypeCapsule::chip(Shown row, FileSearchKind kind) const
{
    return m_chips[std::size_t(row)][std::size_t(kind.value())];
}

void FileSearchTypeCapsule::scheduleRefresh()
{
    if (m_refreshScheduled) return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshScheduled = false;
        refresh();
    });
}

void FileSearchTypeCapsule::refresh()
{
    // The stored kinds as they are, whatever the scope.
    const std::set<FileSearchKind>& kinds = model.panelOptions().kinds;
    for (auto& row : m_chips)
        for (const FileSearchKind::Case kind : FileSearchKind::allCases) {
            const bool selected = kind == FileSearchKind::any ? kinds.empty() : kinds.count(kind) > 0;
            row[std::size_t(kind)]->setFilterStyle(SearchFilterStyle{selected, kind != FileSearchKind::any, chipHeight() / 2.0});
        }
}

void FileSearchTypeCapsule::choose()
{
    const int room = width() - 2 * sidePadding;
    const int h = chipHeight();
    const int y = int(std::lround(inset));
    QWidget* shownRow = nullptr;
    if (m_withSymbols->sizeHint().width() <= room) {
        m_shown = Shown::withSymbols;
        shownRow = m_withSymbols;
    } else if (m_withoutSymbols->sizeHint().width() <= room) {
        m_shown = Shown::withoutSymbols;
        shownRow = m_withoutSymbols;
    } else {
        m_shown = Shown::scrolling;
        shownRow = m_strip;
    }
    for (QWidget* row : {m_withSymbols, m_withoutSymbols, static_cast<QWidget*>(m_strip)}) row->setVisible(row == shownRow);
    // A row that fits sits in the middle of the capsule at its ideal width; the strip takes the room.
    const int w = shownRow == m_strip ? std::max(0, room) : shownRow->sizeHint().width();
    shownRow->setGeometry(sidePadding + (std::max(0, room) - w) / 2, y, w, h);
    m_outline->setGeometry(rect());
    m_outline->raise();
}

QSize FileSearchTypeCapsule::sizeHint() const { return {m_withSymbols->sizeHint().width() + 2 * sidePadding, capsuleHeight}; }

QSize FileSearchTypeCapsule::minimumSizeHint() const { return {2 * sidePadding, capsuleHeight}; }

void FileSearchTypeCapsule::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    choose();
}

void FileSearchTypeCapsule::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(capsulePath(QRectF(rect())),
               VisualEffect::fill(VisualEffect::Material::popover, palette(), VisualEffect::compositing()));
}
