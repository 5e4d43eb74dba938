#pragma once

#include <QString>

// Folders the tests read. The build hands them over in the environment (CTest sets them; an
// executable started by hand reads them from the <executable>.env file the build wrote beside it),
// never as compiled-in paths, so that a checkout in any folder builds the same objects.
namespace TestPaths {

// The value of the environment variable `name`; a test failure when it is not set.
QString required(const char* name);

inline QString sourceTree() { return required("TOVRANE_TEST_SOURCE_DIR"); }
inline QString fixtures() { return required("TOVRANE_TEST_FIXTURES_DIR"); }
// The assembled Tovrane.app of the build.
inline QString bundle() { return required("TOVRANE_TEST_BUNDLE_DIR"); }
// Compiled translations made for the tests (Shared tests only).
inline QString testTranslations() { return required("TOVRANE_TEST_I18N_DIR"); }

// Sets every NAME=value line of `file` that the environment does not set yet (of a name given twice,
// the later line), and refines a plain "offscreen" platform with the file's offscreen screen. Read
// before the QApplication is made, so that the platform it names is the one the tests run on.
void loadEnvironmentFile(const QString& file);

// Gives the test process a desktop of its own before anything reads the machine's: empty user and
// system configuration folders; data folders that hold only the shared MIME database, the icon
// themes (the X cursor path too), the widget themes and GLib's settings schemas (which GLib programs
// need to start); no desktop, theme or cursor named; no display; and no session bus (an address
// where none listens, so that none is started for it either). A test that needs more sets it up
// itself. The programs a test starts inherit the same; a test executable started by a test keeps
// what that test gave it.
void useOwnDesktop();

}  // namespace TestPaths
