// How event flags become folder and file changes.

#include "FileSearch/Index/FileIndexChanges.h"
#include "Platform/FileSystemEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using E = FileSystemEvents;
using FileChange = FileIndexChanges::FileChange;

struct PostedChange {
    const char* path;
    std::uint32_t flags;
};

struct RecordCase {
    const char* name;
    std::vector<PostedChange> events;
    QHash<QString, bool> directories;
    QHash<QString, FileChange> files;
};

TEST(FileIndexChanges, EventsFoldIntoTheRecord)
{
    const std::vector<RecordCase> cases = {
        {"trailing slash dropped", {{"/a/b/", 0}}, {{"/a/b", false}}, {}},
        {"the root stays the root", {{"/", 0}}, {{"/", false}}, {}},
        {"must-scan after a plain event is recursive", {{"/a", 0}, {"/a", E::mustScanSubDirs}}, {{"/a", true}}, {}},
        {"a plain event after must-scan keeps it recursive", {{"/a", E::mustScanSubDirs}, {"/a", 0}}, {{"/a", true}}, {}},
        {"a file's data changed",
         {{"/a/f", E::itemIsFile | E::itemModified | E::itemInodeMetaMod}},
         {},
         {{"/a/f", FileChange::contents}}},
        {"created first keeps checkName",
         {{"/a/f", E::itemIsFile | E::itemCreated}, {"/a/f", E::itemIsFile | E::itemModified}},
         {},
         {{"/a/f", FileChange::checkName}}},
        {"root changed on a file marks its folder", {{"/a/f", E::itemIsFile | E::rootChanged}}, {{"/a", true}}, {}},
        {"must-scan on a link marks its folder", {{"/a/l", E::itemIsSymlink | E::mustScanSubDirs}}, {{"/a", true}}, {}},
        {"unmount changes nothing", {{"/a", E::unmount}}, {}, {}},
        {"history done changes nothing", {{"/a", E::historyDone}}, {}, {}},
        {"an empty path changes nothing", {{"", 0}}, {}, {}},
        {"a created folder marks it and its parent",
         {{"/a/new", E::itemIsDir | E::itemCreated}},
         {{"/a", false}, {"/a/new", false}},
         {}},
        {"a removed link marks only its parent", {{"/a/l", E::itemIsSymlink | E::itemRemoved}}, {{"/a", false}}, {}},
        {"a kind-less rename marks both", {{"/a/x", E::itemRenamed}}, {{"/a", false}, {"/a/x", false}}, {}},
        {"a later plain event never downgrades",
         {{"/a/x", E::mustScanSubDirs}, {"/a/x/y", E::itemIsDir | E::itemCreated}},
         {{"/a/x", true}, {"/a/x/y", false}},
         {}},
    };
    for (const RecordCase& c : cases) {
        FileIndexChanges record;
        for (const PostedChange& e : c.events) record.record(QString::fromUtf8(e.path), e.flags);
        EXPECT_EQ(record.directories, c.directories) << c.name;
        EXPECT_EQ(record.files, c.files) << c.name;
    }
}

}  // namespace
