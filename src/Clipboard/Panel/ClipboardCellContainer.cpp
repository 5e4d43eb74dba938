#include "Clipboard/Panel/ClipboardCellContainer.h"

#include "Clipboard/Panel/ClipboardRow.h"
#include "Clipboard/Panel/ClipboardRowHeightEstimator.h"
#include "Shared/UI/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

ClipboardCellContainer::ClipboardCellContainer(ClipboardPanelModel& model, const ClipboardRowActions& actions, QWidget* parent)
    : QWidget(parent), m_model(model), m_actions(actions)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    resize(1, 1);
}

void ClipboardCellContainer::setPayload(std::optional<CellPayload> payload)
{
    m_payload = std::move(payload);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    if (!m_payload) {
        // Parked: the row and label stay, hidden, for the next payload.
        if (m_row) m_row->hide();
        if (m_label) m_label->hide();
        resize(1, 1);
        return;
    }
    if (!m_row) m_row = new ClipboardRow(m_model, m_actions, this);
    m_row->setPayload(*m_payload);

    if (m_payload->groupTitle) {
        if (!m_label) {
            m_label = new QLabel(this);
            m_label->setTextFormat(Qt::PlainText);
            m_label->setObjectName(QStringLiteral("sectionLabel"));
            QFont font = ClipboardRowHeightEstimator::captionFont();
            font.setWeight(QFont::Medium);
            m_label->setFont(font);
        }
        m_label->setText(*m_payload->groupTitle);
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, Theme::secondaryLabel(this->palette()));
        m_label->setPalette(palette);
        const int outer = m_payload->isFirstRow ? 2 : 10;
        // 4 on the side facing the row, 2 or 10 on the outer side.
        if (m_payload->opensAbove)
            m_label->setContentsMargins(10, 4, 10, outer);
        else
            m_label->setContentsMargins(10, outer, 10, 4);
    }
    const bool labelled = m_payload->groupTitle.has_value();
    while (layout->count() > 0) delete layout->takeAt(0);
    if (labelled && !m_payload->opensAbove) layout->addWidget(m_label);
    layout->addWidget(m_row);
    if (labelled && m_payload->opensAbove) layout->addWidget(m_label);
    m_row->show();
    if (m_label) m_label->setVisible(labelled);
    layout->invalidate();
}

int ClipboardCellContainer::heightForWidth(int width) const { return m_payload ? layout()->totalHeightForWidth(width) : 1; }

double ClipboardCellContainer::fittingHeight(double width) const
{
    if (!m_payload) return 0;
    layout()->activate();
    return std::ceil(double(heightForWidth(int(std::floor(width)))));
}
