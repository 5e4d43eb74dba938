// What the clipboard panel pays to find the caret of another application: the focused element
// through the accessibility bus, its role, its selected range and the bounds of the character
// range at the caret. Runs against a Qt window of the tests' own on an X server, a session bus
// and an accessibility bus of its own (Xvfb, openbox, dbus-daemon, at-spi-bus-launcher).
#include "AccessibilityBus.h"
#include "BenchWords.h"
#include "XServer.h"

#include "NoOwnAccessibility.h"
#include "Platform/Accessibility.h"
#include "Platform/Linux/AtSpiClient.h"
#include "Platform/Linux/X11Desktop.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

struct Desktop {
    std::unique_ptr<XServer> server;
    QTemporaryDir folder;
    std::unique_ptr<AccessibilityBus> bus;
    NoOwnAccessibility own;
    std::unique_ptr<Accessibility> ax;
    AXUIElement line;
    QString why;
    QString text, firstWord;  // the line's text and its first word

    bool start()
    {
        server = XServer::start(&why);
        if (!server) return false;
        bus = std::make_unique<AccessibilityBus>(folder.path(), server->display());
        if (bus->accessibilityAddress().isEmpty()) {
            why = bus->why();
            return false;
        }
        std::shared_ptr<AtSpiClient> client = AtSpiClient::connectTo(bus->accessibilityAddress(), &why);
        auto connection = X11Connection::open(server->display());
        if (!client || !connection) return false;
        auto desktop = std::make_shared<X11Desktop>(std::move(connection), DesktopEntries({folder.path()}));
        ax = makeX11Accessibility(desktop, own, {}, {}, client);
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/X11/tovrane_x11_qt_client");
        server->spawn({program, QStringLiteral("--form"), folder.filePath(QStringLiteral("form.txt"))}, bus->clientEnvironment());
        if (!waitUntil([&] { return focused() && role(line) == QLatin1String("AXTextField"); })) {
            why = QStringLiteral("the test window's line edit never had the focus");
            return false;
        }
        // The line's text: two words of letters from a seed of this run.
        std::mt19937 random(benchWords::seed("TOVRANE_ACCESSIBILITY_BENCH_SEED", "line text"));
        firstWord = benchWords::latin(random, 3, 8);
        text = firstWord + u' ' + benchWords::latin(random, 3, 8);
        return ax->setAttributeValue(line, QStringLiteral("AXValue"), text) == AXError::success;
    }

    bool focused()
    {
        AXUIElement system = ax->systemWide();
        system.setMessagingTimeout(0.1);
        AXAnyValue v;
        if (ax->copyAttributeValue(system, QStringLiteral("AXFocusedUIElement"), v) != AXError::success || !v.element())
            return false;
        line = *v.element();
        line.setMessagingTimeout(0.08);
        return true;
    }
    QString role(const AXUIElement& e)
    {
        AXAnyValue v;
        ax->copyAttributeValue(e, QStringLiteral("AXRole"), v);
        return v.string() ? *v.string() : QString();
    }
    std::optional<Rect> bounds(TextRange range)
    {
        AXAnyValue v;
        Rect r;
        if (ax->copyParameterizedAttributeValue(line, QStringLiteral("AXBoundsForRange"), AXValue::range(range), v)
                != AXError::success
            || !v.value() || !v.value()->get(r))
            return std::nullopt;
        return r;
    }
    // The caret locator's steps: the focused element, its kind, its selected range, then the
    // empty range at the caret, the character after it, or the one before it.
    std::optional<Rect> caret()
    {
        if (!focused() || role(line) != QLatin1String("AXTextField")) return std::nullopt;
        AXAnyValue v;
        TextRange selected;
        if (ax->copyAttributeValue(line, QStringLiteral("AXSelectedTextRange"), v) != AXError::success || !v.value()
            || !v.value()->get(selected))
            return std::nullopt;
        const long i = selected.location + selected.length;
        if (auto r = bounds({i, 0})) return r;
        if (auto r = bounds({i, 1})) return r;
        if (i > 0) return bounds({i - 1, 1});
        return std::nullopt;
    }
};

Desktop* desktop = nullptr;

void caretQuery(benchmark::State& state, long caret)
{
    if (!desktop) {
        state.SkipWithError("no X server or accessibility bus");
        return;
    }
    desktop->ax->setAttributeValue(desktop->line, QStringLiteral("AXSelectedTextRange"), AXValue::range({caret, 0}));
    for (auto _ : state) {
        const auto rect = desktop->caret();
        if (!rect) {
            state.SkipWithError("no caret rectangle");
            return;
        }
        benchmark::DoNotOptimize(rect);
    }
}

// The caret inside the text: the empty range at it has bounds.
void FocusedElementAndCaretInsideText(benchmark::State& state)
{
    caretQuery(state, desktop ? long(desktop->firstWord.size()) : 0);
}
// The caret after the last character: three ranges are asked before one has bounds.
void FocusedElementAndCaretAtEnd(benchmark::State& state) { caretQuery(state, desktop ? long(desktop->text.size()) : 0); }

}  // namespace

BENCHMARK(FocusedElementAndCaretInsideText)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(FocusedElementAndCaretAtEnd)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Desktop d;
    if (d.start())
        desktop = &d;
    else
        std::fprintf(stderr, "accessibility bench: %s\n", qPrintable(d.why));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    desktop = nullptr;
    return 0;
}
