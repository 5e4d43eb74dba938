// The file search's stored lists (open history, pinned folders, saved searches): any bytes under
// their keys load without harm, keeping what is readable, and what was loaded saves and loads back
// to the same lists.
#include "Base/Log.h"
#include "FileSearch/Places/OpenHistory.h"
#include "FileSearch/Places/PinnedSearchFolders.h"
#include "FileSearch/Places/SavedFileSearches.h"
#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/UserDefaults.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        Log::setSink([](const Log::Record&) {});
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    MemoryUserDefaults defaults;
    for (const QString& key : {OpenHistory::key, PinnedSearchFolders::key, SavedFileSearches::key}) defaults.setData(key, bytes);

    OpenHistory history(&defaults);
    history.save();
    const auto entries = OpenHistory(&defaults).entries();
    OpenHistory(&defaults).save();
    if (OpenHistory(&defaults).entries() != entries) std::abort();

    PinnedSearchFolders pins(&defaults);
    pins.save();
    if (PinnedSearchFolders(&defaults).folders != pins.folders) std::abort();

    SavedFileSearches saved(&defaults);
    saved.save();
    if (SavedFileSearches(&defaults).items() != saved.items()) std::abort();
    return 0;
}
