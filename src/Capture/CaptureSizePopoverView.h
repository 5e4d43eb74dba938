#pragma once

#include "Capture/CaptureSizePreset.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The size card: width and height fields, the ratio lock, the add and close buttons and one row per
// preset (choose it, or remove it). Presses on its own background are swallowed, so no selection
// starts under it. Created hidden. Main thread only.
class CaptureSizePopoverView : public QWidget {
    Q_OBJECT
public:
    explicit CaptureSizePopoverView(QWidget* parent = nullptr);

    void update(int pixelWidth, int pixelHeight, std::optional<double> lockedRatio,
                const std::vector<CaptureSizePreset>& presets);

    QLineEdit* widthField = nullptr;
    QLineEdit* heightField = nullptr;
    QPushButton* lockButton = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* closeButton = nullptr;
    // The preset buttons, in list order.
    std::vector<QPushButton*> presetButtons;

    std::function<void(int, int)> onApplyPixelSize;
    std::function<void(std::optional<double>)> onToggleRatioLock;
    std::function<void(CaptureSizePreset)> onSelectPreset;
    std::function<void(CaptureSizePreset)> onAddPreset;
    std::function<void(CaptureSizePreset)> onRemovePreset;
    std::function<void()> onClose;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuildPresets();
    std::optional<std::pair<int, int>> typedSize() const;

    std::optional<double> m_lockedRatio;
    std::vector<CaptureSizePreset> m_presets;
    QVBoxLayout* m_presetRows = nullptr;
    QWidget* m_presetBox = nullptr;
};
