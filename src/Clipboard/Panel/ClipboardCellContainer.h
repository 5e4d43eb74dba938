#pragma once

#include "Clipboard/Panel/ClipboardHistoryRecords.h"

#include <QWidget>

#include <optional>

class ClipboardPanelModel;
class ClipboardRow;
class QLabel;
struct ClipboardRowActions;

// What a live cell of the history list draws: the row, with its section label above it (or below
// it when the panel opens above the caret). A parked cell holds no payload and is a clear 1 × 1.
class ClipboardCellContainer : public QWidget {
    Q_OBJECT
public:
    ClipboardCellContainer(ClipboardPanelModel& model, const ClipboardRowActions& actions, QWidget* parent = nullptr);

    const std::optional<CellPayload>& payload() const { return m_payload; }
    void setPayload(std::optional<CellPayload> payload);
    ClipboardRow* row() const { return m_row; }
    // The section label, while the payload has a section title.
    QLabel* sectionLabel() const { return m_payload && m_payload->groupTitle ? m_label : nullptr; }

    // The height the cell needs at a width, rounded up; 0 while parked.
    double fittingHeight(double width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    ClipboardPanelModel& m_model;
    const ClipboardRowActions& m_actions;
    std::optional<CellPayload> m_payload;
    ClipboardRow* m_row = nullptr;
    QLabel* m_label = nullptr;
};
