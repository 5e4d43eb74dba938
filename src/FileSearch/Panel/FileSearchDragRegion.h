#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class FileSearchPanel;

// The area of the search panel's header that moves the panel (the grip, the search glyph): a press
// starts a move of the panel, a double click toggles the expanded presentation. It takes the first
// click also while the panel is not key. Its view is DragView; the region holds nothing else.
struct FileSearchDragRegion {
    class DragView final : public QWidget {
    public:
        static inline const QString objectNameOfView = QStringLiteral("FileSearchDragRegion");
        explicit DragView(QWidget* parent = nullptr);
        std::function<void()> toggle = [] {};
        std::function<void(bool pressed)> onPress;
        // Ends a press: the open hand while the pointer is over the view, else the arrow.
        void releaseGrip();

    protected:
        void mousePressEvent(QMouseEvent* event) override;
        void mouseDoubleClickEvent(QMouseEvent* event) override;
    };
};

// The handle at the expanded panel's bottom-right corner that resizes it.
struct FileSearchResizeRegion {
    class ResizeView final : public QWidget {
    public:
        static inline const QString objectNameOfView = QStringLiteral("FileSearchResizeRegion");
        explicit ResizeView(QWidget* parent = nullptr);

    protected:
        void mousePressEvent(QMouseEvent* event) override;
    };
};

// The panel the widget is in, if it is the search panel.
FileSearchPanel* searchPanelOf(QWidget* widget);
