#include "ClipboardSync/SyncPathSanitizer.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace {

const QString sanitizerRoot = QStringLiteral("/cache/.staging/ID");

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TEST(SyncPathSanitizer, ResolvesAcceptedPathsBelowTheRoot)
{
    const std::vector<std::pair<QString, QString>> cases{
        {text("docs/a.txt"), text("docs/a.txt")},
        {text("docs/a?.txt"), text("docs/a_.txt")},
        {text("notes. "), text("notes")},
        {text("a b"), text("a b")},
        {text("1:x"), text("1_x")},
        {text("dir/C:"), text("dir/C_")},
        {text("a\u0007b"), text("a_b")},
        {text("a\u200Bb"), text("a_b")},
        {text("\u3000name\u3000"), text("name")},
        {text("a. . ./b"), text("a/b")},
        {text("照片/2024/a.jpg"), text("照片/2024/a.jpg")},
        {text("a/.hidden"), text("a/.hidden")},
        {text("..a/b.."), text("..a/b")},
    };
    for (const auto& [path, below] : cases)
        EXPECT_EQ(SyncPathSanitizer::resolveSafeURL(path, sanitizerRoot), sanitizerRoot + QLatin1Char('/') + below)
            << path.toStdString();
    // The root is taken in its cleaned form.
    EXPECT_EQ(SyncPathSanitizer::resolveSafeURL(text("x"), text("/cache//a/../b/")), text("/cache/b/x"));
    EXPECT_EQ(SyncPathSanitizer::resolveSafeURL(text("x"), text("/")), text("/x"));
}

TEST(SyncPathSanitizer, RefusesPathsThatCouldLeaveTheRootOrNameNothing)
{
    const std::vector<QString> refused{
        text(""),
        text("/x"),
        text("\\x"),
        text("a\\b"),
        text("a//b"),
        text("a/"),
        text("."),
        text(".."),
        text("a/../b"),
        text("a/./b"),
        text("C:"),
        text("C:x"),
        text("z:/y"),
        text("..."),
        text("   "),
        text("a/..."),
        text("a/ . ."),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        text("\u2003..\u2003"),  // cleans to ".."
    };
    for (const QString& path : refused)
        EXPECT_EQ(SyncPathSanitizer::resolveSafeURL(path, sanitizerRoot), std::nullopt) << path.toStdString();
    EXPECT_EQ(SyncPathSanitizer::resolveSafeURL(text("x"), QString()), std::nullopt);
}

TEST(SyncPathSanitizer, CleansSingleNames)
{
    const std::vector<std::pair<QString, QString>> cases{
        {text("???"), text("___")},
        {text("a. . ."), text("a")},
        {text("..."), text("")},
        {text("a<b>c|d*e\"f:g\\h"), text("a_b_c_d_e_f_g_h")},
        {text("tab\there"), text("tab_here")},
        {text("line\nbreak\r"), text("line_break_")},
        {text("\u00A0 padded \u2029"), text("padded")},
        {text("name.\u3000"), text("name.")},
        {text("😀 emoji.txt"), text("😀 emoji.txt")},
        {text("\U000E0001tag"), text("_tag")},  // a format character outside the first plane
        {text("a/b"), text("a/b")},  // the slash is the caller's to split at
    };
    for (const auto& [name, cleaned] : cases) EXPECT_EQ(SyncPathSanitizer::sanitizeSegment(name), cleaned) << name.toStdString();
    EXPECT_EQ(SyncPathSanitizer::sanitizeSegment(QStringLiteral("a") + QChar(0)), text("a_"));
}
