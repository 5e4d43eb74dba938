#include "Base/LoadableModule.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(LoadableModule, AnswersTheSymbolOrTheLoadersReason)
{
    const struct {
        const char* module;
        const char* symbol;
        bool found;
        const char* reasonHolds;  // with `found` false
    } cases[] = {
        {"libm.so.6", "cos", true, ""},
        {"libm.so.6", "tovrane_no_such_symbol", false, "tovrane_no_such_symbol"},
        {"libtovrane_no_such_module.so", "cos", false, "libtovrane_no_such_module.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.symbol);
        QString error;
        const std::optional<void*> address = LoadableModule::symbol(c.module, c.symbol, &error);
        ASSERT_EQ(address.has_value(), c.found) << error.toStdString();
        if (c.found) {
            EXPECT_EQ(reinterpret_cast<double (*)(double)>(*address)(0.0), 1.0);
        } else {
            EXPECT_TRUE(error.contains(QLatin1String(c.reasonHolds))) << error.toStdString();
        }
    }
    // Asked again, a module that was found is the same module.
    EXPECT_EQ(LoadableModule::symbol("libm.so.6", "cos"), LoadableModule::symbol("libm.so.6", "cos"));
}
