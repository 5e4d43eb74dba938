#include "Platform/Linux/SwayWorkspace.h"

#include "Platform/RunningApplication.h"
#include <gtest/gtest.h>

namespace sway_ipc_tests {

// The focused window of sway's tree, wherever it sits (tiled deep in a workspace, floating), names
// its process and its application: a Wayland client by its app_id, an X client by its class; a
// tree with nothing focused, or a focused node with no process (a workspace), names none.
TEST(SwayIpc, FocusedApplicationOfTheTree)
{
    struct Case {
        const char* name;
        QByteArray tree;
        std::optional<int> pid;
        QString id;
    };
    const Case cases[] = {
        {"tiled Wayland client",
         R"({"nodes":[{"type":"output","nodes":[{"type":"workspace","nodes":[{"pid":40,"app_id":"foot","focused":false},
            {"pid":41,"app_id":"org.gnome.Nautilus","focused":true}]}]}]})",
         41, QStringLiteral("org.gnome.Nautilus")},
        {"floating X client",
         R"({"nodes":[{"type":"workspace","nodes":[],"floating_nodes":[{"pid":52,"app_id":null,
            "window_properties":{"class":"XTerm"},"focused":true}]}]})",
         52, QStringLiteral("XTerm")},
        {"a workspace focused", R"({"nodes":[{"type":"workspace","focused":true,"nodes":[]}]})", std::nullopt, {}},
        {"nothing focused", R"({"nodes":[{"pid":7,"app_id":"foot","focused":false}]})", std::nullopt, {}},
        {"not JSON", "i3-ipc", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto app = SwayIpc::focusedApplication(c.tree);
        ASSERT_EQ(app.has_value(), c.pid.has_value());
        if (!app) continue;
        EXPECT_EQ(app->pid, *c.pid);
        EXPECT_EQ(app->bundleIdentifier, c.id);
    }
}

}  // namespace sway_ipc_tests
