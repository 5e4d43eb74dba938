#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMenu;

// An image for the status bar: a bitmap whose device pixel ratio gives its size in points, and
// whether it is a template (drawn in black, tinted by the status bar for its appearance).
struct StatusImage {
    QImage image;
    bool isTemplate = false;
    QString accessibilityDescription;
    // The same picture drawn for square slots of other sizes, each at its size in pixels; a host
    // whose slots are square shows the one of its slot's size (none: `image`, scaled).
    std::vector<QImage> sizes;

    // Width and height in points.
    double width() const { return image.isNull() ? 0 : image.width() / image.devicePixelRatio(); }
    double height() const { return image.isNull() ? 0 : image.height() / image.devicePixelRatio(); }
    bool operator==(const StatusImage&) const = default;
};

// One item in the system status bar: its button shows an image, carries accessibility texts and a
// tool tip, and a click with either mouse button opens the item's menu. Main thread.
class StatusItem {
public:
    // Lengths: a square item as wide as the bar is high, or one as wide as its content.
    static constexpr double squareLength = -2;
    static constexpr double variableLength = -1;

    virtual ~StatusItem();

    // Whether the item has a button (an item always has one here; kept for callers that check).
    virtual bool hasButton() const { return true; }

    virtual void setLength(double length) = 0;
    virtual double length() const = 0;
    virtual void setImage(const StatusImage& image) = 0;
    // The width of the item's button in points, as laid out for the current length and image.
    virtual double buttonWidth() const = 0;
    virtual void setAccessibilityLabel(const QString& label) = 0;
    virtual void setAccessibilityValue(const QString& value) = 0;

    // A tool-tip area over the whole button whose text is asked of `provider` when it is wanted;
    // returns its tag.
    using ToolTipProvider = std::function<QString()>;
    virtual int addToolTipRect(ToolTipProvider provider) = 0;
    virtual void removeToolTip(int tag) = 0;
    // Hosts that take only a fixed tool-tip text read the provider again here; the others ask it
    // when the pointer rests on the button and do nothing.
    virtual void refreshToolTip() { }

    virtual void setVisible(bool visible) = 0;
    // The menu that a click on the item opens (not owned; none: no menu).
    virtual void setMenu(QMenu* menu) = 0;
};

// The system status bar. Main thread.
class StatusBar {
public:
    // The installed host's, as Host::current().statusBar() is, for code that uses this facility only.
    static StatusBar& current();

    virtual ~StatusBar();

    // A new item of that length, shown at once.
    virtual std::unique_ptr<StatusItem> makeItem(double length) = 0;
    // Whether a screen reader is running.
    virtual bool isVoiceOverRunning() const = 0;
    // Whether every item is shown in a square slot of the bar's own size, whatever its length (a
    // system tray's); a menu bar gives an item the width it asks for.
    virtual bool squareItems() const { return false; }
};
