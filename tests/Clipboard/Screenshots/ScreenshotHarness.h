#pragma once

#include "ControllerTestSupport.h"

#include "Clipboard/Panel/ClipboardRow.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <vector>

// The real clipboard panel opened through the controller on the simulated desktop, over a fixture
// history: Chinese texts, a note with a colour, a colour text, a masked text, a picture, image
// files, a files list, two pinned items and a files item still on another device. The simulated
// display is the Qt screen the test runs on (the offscreen one, or the X server's), so the panel
// and the windows beside it stand where they are drawn.
class ScreenshotHarness : public ControllerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // build/screenshots/clipboard/, or its x11/ folder under the xcb platform.
    static QString folder();
    static bool onX11();

    // Opens the panel for a text field near the top of the screen (the panel below the caret) or
    // near its bottom (above it).
    void openPanel(bool aboveCaret);
    // The live row of an item; none while the item is scrolled out of the list's band.
    ClipboardRow* rowOf(const QUuid& id) const;
    // Moves the pointer onto an item's row (selected first when it is out of view), as the mouse does: the list
    // hovers it by itself. The simulated pointer follows (the hover card stands at its height).
    // True when the model hovers that row then.
    bool hoverRow(const QUuid& id);
    // The picture of `windows` where they stand on the screen with `margin` around them: under xcb
    // grabbed from the X server (one window without margin by its id, else from the root window),
    // offscreen drawn from each window on a desktop-grey ground.
    QImage shoot(const std::vector<QWidget*>& windows, int margin = 0);
    // Saves `image` as <name>.png and checks that it is not blank and of a sensible size.
    void save(const QImage& image, const QString& name);
    // Expects every Chinese character of the labels under `widget` to be drawn by a CJK font with a
    // real glyph (not the missing-glyph box); true when at least one label held Chinese.
    static bool expectChineseDrawn(QWidget* widget, const QString& where);
    // Lets the panel settle: queued work, the list's layout, and under xcb the X server's expose.
    void settle();

    QUuid chineseID, noteID, colourID, maskedID, pictureID, imageFilesID, filesID, pendingID, pinnedID, pinnedNoteID;
};
