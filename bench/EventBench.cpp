#include "Platform/EventSystem.h"

#include <benchmark/benchmark.h>

// The simulated event path copies each event several times (into the stream, to each tap, to the
// recorder): what one copy of a scroll event with its eight fields costs.
static void EventCopy(benchmark::State& state)
{
    Event event(EventType::scrollWheel);
    for (int field : {11, 12, 42, 88, 93, 94, 96, 97}) event.setIntegerValueField(field, field);
    for (auto _ : state) {
        Event copy = event;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(EventCopy);

static void EventFieldRead(benchmark::State& state)
{
    Event event(EventType::keyDown);
    for (int field : {8, 9, 10, 42}) event.setIntegerValueField(field, field);
    for (auto _ : state) benchmark::DoNotOptimize(event.integerValueField(9));
}
BENCHMARK(EventFieldRead);
