// One configuration change as the main thread pays for it: the store's encoding and the user
// defaults taking the new document. Writing the file happens later on the defaults' own queue,
// so the figure should not grow with the size of the defaults table (target: under 0.2 ms).
#include "Base/Json.h"
#include "Platform/Linux/FileUserDefaults.h"
#include "Platform/UserDefaults.h"
#include "Shared/Config/ConfigStore.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

namespace {

// Other keys of the table, each a small dictionary such as a window position or a list.
void fillTable(UserDefaults& defaults, std::int64_t keys)
{
    for (int i = 0; i < keys; ++i)
        defaults.set(QStringLiteral("other.%1").arg(i),
                     Json::object({{"x", i}, {"name", "window position"}, {"list", Json::array({1, 2, 3})}}));
    defaults.flush();
}

// One change of one field; `after` runs after each.
void changeRepeatedly(benchmark::State& state, const std::function<void(UserDefaults&)>& after)
{
    QTemporaryDir folder;
    FileUserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    fillTable(defaults, state.range(0));
    ConfigStore store(defaults);
    int maxItems = 10;
    for (auto _ : state) {
        maxItems = maxItems == 1000 ? 10 : maxItems + 1;
        store.editConfig([&](AppConfig& c) { c.clipboard.maxItems = maxItems; });
        after(defaults);
    }
}

}  // namespace

static void BM_ConfigChangeOnTheCallingThread(benchmark::State& state)
{
    changeRepeatedly(state, [](UserDefaults&) {});
}
BENCHMARK(BM_ConfigChangeOnTheCallingThread)->Arg(0)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// The same change written through at once, as every change was before writes were gathered on the
// defaults' queue: the encoding of the whole table, the write and the fsyncs.
static void BM_ConfigChangeWrittenThrough(benchmark::State& state)
{
    changeRepeatedly(state, [](UserDefaults& defaults) { defaults.flush(); });
}
BENCHMARK(BM_ConfigChangeWrittenThrough)->Arg(0)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);
