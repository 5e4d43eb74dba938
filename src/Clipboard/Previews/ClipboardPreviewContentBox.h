#pragma once

#include <QFrame>

// The box every content section of the preview pane lies on: padded by 10 points, over the text
// colour at opacity 0.055 in a rounded rectangle of radius 8. Children go into its layout.
class ClipboardPreviewContentBox : public QFrame {
public:
    static constexpr int padding = 10;
    static constexpr double cornerRadius = 8;
    static constexpr double fillOpacity = 0.055;

    explicit ClipboardPreviewContentBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
