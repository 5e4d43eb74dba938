#pragma once

#include <QString>

#include <optional>

// The interface's words for the desktop's places and programs, phrased from what the host's
// DesktopPlaces answers: on the Mac the texts as written ("在访达中显示", "活动监视器"), on a Linux
// desktop the names of its own programs ("在 PCManFM 中显示") and only the hints that are true
// there. Main thread (the texts are in the interface language).
namespace DesktopWords {

// The file manager: "访达" on the Mac; on Linux the name of the default application for folders,
// "文件管理器" when the desktop has none.
QString fileManager();
// "在访达中显示", "在 PCManFM 中显示".
QString revealInFileManager();
// The same on the clipboard settings' button, which on the Mac writes the Finder in Latin letters
// ("在 Finder 中显示").
QString revealInFileManagerButton();
// The file manager as the self-test's lines name it: "Finder" on the Mac (in Latin letters, as
// those lines write it), the desktop's file manager elsewhere (fileManager()).
QString fileManagerInLines();
// What the keyboard page's file-manager row says of its keys: on the Mac the Finder's remaps; on a
// Linux desktop that its file manager has those keys already and keeps them.
QString fileManagerKeys();
// A text that names the Trash the Mac's way ("移到废纸篓"): unchanged on the Mac; on a Linux desktop
// with the name its file managers give it ("移到回收站").
QString trashText(const QString& macText);
// Whether the places are the Mac's (the Mac, or the simulated Mac a scripted run drives).
bool placesAreTheMacs();
// A text that names the Mac's places and programs (the Finder, 访达, the menu bar, Spotlight, the
// Trash): unchanged on the Mac; on a Linux desktop with the names of its own (its file manager,
// the tray, the desktop's search, 回收站), set apart by spaces from Chinese.
QString desktopText(const QString& macText);
// What the mouse page says the cursor size is.
QString cursorSizeNote();
// The programs the keyboard page gives as examples of remote desktops and virtual machines.
QString remoteDesktopExamples();
// What the content index leaves unread, in the file search page's words.
QString contentIndexLimits();
// The program's line on the works page.
QString tagline();

// The system monitor's name ("活动监视器"); none when the desktop has none, and whatever would open
// it is not offered.
std::optional<QString> systemMonitor();
// Whether the system's settings hold the switches that allow the program its permissions, so
// that a hint may send the user there.
bool hasPrivacySettings();

// The performance page's note under the readings it samples: on the Mac that Low Power Mode slows
// the refresh; on Linux that the power profiles daemon's power-saver profile does, and nothing of
// it where the system has no such setting.
QString performanceSamplingNote();

// What the memory reading is made of: "应用、联动和压缩内存" on the Mac, the kernel's categories on
// Linux.
QString memoryCategories();

// What the display page says of the sharp choices when a display offers only 100% (and 200%).
QString sharpModesFooter();
// What the display page says a change of mode is and how long it lasts: a title and a detail.
struct Note {
    QString title;
    QString detail;
};
Note modeChangeNote();

// `text` with a space between a Chinese character and a Latin letter or digit next to it, as the
// interface writes a name of another script inside a Chinese sentence ("在 PCManFM 中显示").
QString spaced(const QString& text);

}  // namespace DesktopWords
