#pragma once

#include "Shared/UI/Symbol.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdio>

// For a test program that runs outside the bundle (so that the main bundle's Resources are not
// its own): reads the symbols from the build's bundle, whose folder the tests that start these
// programs hand down in TOVRANE_TEST_BUNDLE_DIR, as the running program reads them from its own.
// Says so on stderr when there is none: the toolbars would show buttons without their icons.
inline bool useBundleSymbols()
{
    const QString bundle = qEnvironmentVariable("TOVRANE_TEST_BUNDLE_DIR");
    const QString folder = QDir::cleanPath(bundle + QStringLiteral("/Contents/Resources/symbols"));
    if (bundle.isEmpty() || !QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "no symbols: TOVRANE_TEST_BUNDLE_DIR names no bundle with Contents/Resources/symbols\n");
        return false;
    }
    Symbol::setFolder(folder);
    return true;
}
