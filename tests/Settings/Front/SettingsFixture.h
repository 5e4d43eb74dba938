#pragma once

#include "Platform/Sim/MemoryUserDefaults.h"
#include "Platform/Sim/SimHost.h"
#include "Settings/NativeTilingStatus.h"
#include "Settings/SearchableForm.h"
#include "Settings/SettingsView.h"
#include "Shared/AppState.h"
#include "Shared/Config/ConfigStore.h"
#include "Shared/UI/SettingsAnchor.h"
#include "Shared/UI/SettingsSelection.h"

#include <QCoreApplication>
#include <QLabel>

#include <memory>

// A page of many anchored rows, tall enough that most of them start out of view.
inline QWidget* anchoredTestPage(SettingsTab tab, std::initializer_list<SettingsItem::ID> anchors)
{
    auto* form = new SearchableForm;
    form->setObjectName(QStringLiteral("TestPage"));
    SettingsFormSection* section = form->addSection(QStringLiteral("Rows"), QStringLiteral("footer"));
    int filler = 0;
    for (SettingsItem::ID id : anchors) {
        for (int i = 0; i < 6; ++i) section->add(new QLabel(QStringLiteral("filler %1").arg(++filler)))->setMinimumHeight(30);
        auto* row = section->add(new QLabel(SettingsItem::rawValue(id)));
        row->setMinimumHeight(30);
        settingsAnchor(row, id);
    }
    (void)tab;
    return form;
}

// The settings view over a simulated host, with test pages on the keyboard and general tabs.
class SettingsViewFixture {
public:
    SettingsViewFixture()
        : config(sim->defaults()), state(std::make_unique<AppState>()), selection(std::make_unique<SettingsSelection>())
    {
        SettingsView::Services services;
        services.configStore = &config;
        services.state = state.get();
        services.selection = selection.get();
        services.tiling = NativeTilingStatus::shared().get();
        services.availableUpdate = [this] { return available; };
        services.versionDisplay = [this] { return version; };
        services.pages[SettingsTab::keyboard] = [](SettingsView&) {
            return anchoredTestPage(SettingsTab::keyboard, {SettingsItem::ID::keyboardEnabled, SettingsItem::ID::terminal,
                                                            SettingsItem::ID::excludedApps});
        };
        services.pages[SettingsTab::general] = [](SettingsView&) {
            return anchoredTestPage(SettingsTab::general, {SettingsItem::ID::grantAll, SettingsItem::ID::stats,
                                                           SettingsItem::ID::version, SettingsItem::ID::autoUpdate});
        };
        view = std::make_unique<SettingsView>(std::move(services));
        view->resize(SettingsView::idealContentSize);
        view->show();
        settle();
    }

    // Lets the view take in what was published.
    void settle()
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    SimHost::Scope sim;
    ConfigStore config;
    std::unique_ptr<AppState> state;
    std::unique_ptr<SettingsSelection> selection;
    std::optional<QString> available;
    QString version = QStringLiteral("1.4");
    std::unique_ptr<SettingsView> view;
};
