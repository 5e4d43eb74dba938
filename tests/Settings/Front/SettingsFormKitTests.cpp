// The form kit's bindings: a control writes only its own field at once, is brought up to date in
// place, and a disabled section keeps its values.

#include "Settings/SearchableForm.h"
#include "SettingsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

SettingsBinding<WindowConfig> windowSection(ConfigStore& store)
{
    return {[&store] { return store.config().window; },
            [&store](const WindowConfig& value) { store.editConfig([&](AppConfig& c) { c.window = value; }); }};
}

}  // namespace

TEST(SettingsFormKit, ControlsWriteTheirOwnFieldAndFollowTheStoreInPlace)
{
    SimHost::Scope sim;
    ConfigStore store(sim->defaults());
    store.editConfig([](AppConfig& c) {
        c.window.enabled = true;
        c.window.dragToSnap = false;
        c.clipboard.maxItems = 200;
    });
    SearchableForm form;
    SettingsFormSection* section = form.addSection(QStringLiteral("分屏"), QStringLiteral("说明"));
    auto* snap = section->add(new SettingsSwitchRow(QStringLiteral("分屏"), QStringLiteral("第二行"),
                                                    windowSection(store).field(&WindowConfig::enabled)));
    auto* drag = section->add(
        new SettingsSwitchRow(QStringLiteral("拖到屏幕边缘分屏"), {}, windowSection(store).field(&WindowConfig::dragToSnap)));
    SettingsBinding<int> maxItems{[&] { return store.config().clipboard.maxItems; },
                                  [&](const int& v) { store.editConfig([&](AppConfig& c) { c.clipboard.maxItems = v; }); }};
    auto* stepper = section->add(new SettingsStepperRow(QStringLiteral("最多保存"), 10, 1000, 10, maxItems));
    auto* picker = section->add(new SettingsPickerRow(
        QStringLiteral("键盘模式"), {QStringLiteral("Windows"), QStringLiteral("Mac")}, {[] { return 0; }, [](const int&) {}}));
    form.resize(600, 400);
    form.show();
    EXPECT_TRUE(snap->toggle()->isChecked());
    EXPECT_FALSE(drag->toggle()->isChecked());
    EXPECT_EQ(stepper->stepper()->value(), 200);

    QTest::mouseClick(drag->toggle(), Qt::LeftButton);
    EXPECT_TRUE(store.config().window.dragToSnap);
    EXPECT_TRUE(store.config().window.enabled) << "only its own field";
    EXPECT_EQ(store.config().clipboard.maxItems, 200);

    // A change made elsewhere reaches the controls in place: the same widgets, a focused one kept.
    stepper->stepper()->setFocus();
    store.editConfig([](AppConfig& c) {
        c.window.enabled = false;
        c.clipboard.maxItems = 300;
    });
    form.refresh();
    EXPECT_FALSE(snap->toggle()->isChecked());
    EXPECT_EQ(stepper->stepper()->value(), 300);
    EXPECT_EQ(section->findChildren<SettingsFormRow*>().size(), 4u);

    // Disabled as a whole: no input, values kept.
    section->setEnabled(false);
    QTest::mouseClick(drag->toggle(), Qt::LeftButton);
    EXPECT_TRUE(store.config().window.dragToSnap);
    EXPECT_TRUE(drag->toggle()->isChecked());
    EXPECT_FALSE(picker->picker()->isEnabled());
    EXPECT_EQ(section->footerLabel()->text(), QStringLiteral("说明"));
}
