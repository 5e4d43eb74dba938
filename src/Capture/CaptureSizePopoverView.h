#pragma once

#include "Capture/CaptureSizePreset.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;

// The size card: width and height fields, the ratio lock, the add and close buttons and one row per
// preset (choose it, or remove it). A plain child of the canvas, created hidden, laid out in its
// own top-left coordinates. Presses on its own background are swallowed, so no selection starts
// under it. It only reports: the canvas acts on every callback. Main thread only.
class CaptureSizePopoverView : public QWidget {
    Q_OBJECT
public:
    explicit CaptureSizePopoverView(QWidget* parent = nullptr);

    // Shows a pixel size (0: an empty field), the canvas's locked ratio and its presets.
    void update(int pixelWidth, int pixelHeight, std::optional<double> lockedRatio,
                const std::vector<CaptureSizePreset>& presets);

    // A field's whole number from 1 to 99999, or none.
    static std::optional<int> parsedInt(const QLineEdit* field);

    void toggleLock();
    void saveCurrentPreset();
    void closeTapped();
    // The preset rows' actions by row tag; a tag outside the list does nothing.
    void pickPreset(int tag);
    void removePreset(int tag);

    QLineEdit* widthField = nullptr;
    QLineEdit* heightField = nullptr;
    QLabel* timesLabel = nullptr;
    QToolButton* lockButton = nullptr;
    QToolButton* addButton = nullptr;
    QToolButton* closeButton = nullptr;
    QWidget* presetsContainer = nullptr;
    std::vector<QWidget*> presetRows;

    const std::vector<CaptureSizePreset>& presets() const { return m_presets; }
    bool ratioLocked() const { return m_ratioLocked; }
    double lockedRatio() const { return m_lockedRatio; }
    bool leadWidth() const { return m_leadWidth; }

    std::function<void(int, int)> onApplyPixelSize;
    std::function<void(std::optional<double>)> onToggleRatioLock;
    std::function<void(CaptureSizePreset)> onSelectPreset;
    std::function<void(CaptureSizePreset)> onAddPreset;
    std::function<void(CaptureSizePreset)> onRemovePreset;
    std::function<void()> onClose;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void controlTextDidChange(QLineEdit* field);
    void commitFields(bool closeAfter);
    void step(QLineEdit* field, int delta);
    void updateAddButtonState();
    void rebuildPresetRows();
    void refreshLockAppearance();
    void layoutContent();

    std::vector<CaptureSizePreset> m_presets;
    bool m_ratioLocked = false;
    double m_lockedRatio = 1.0;
    bool m_leadWidth = true;
    bool m_suppressFieldChange = false;
};
