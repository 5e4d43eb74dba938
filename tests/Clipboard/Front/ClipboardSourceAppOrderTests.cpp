#include "FrontTestSupport.h"

#include "Clipboard/Panel/ClipboardSourceAppOrder.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/SimWorkspace.h"

class ClipboardSourceAppOrderTest : public FrontTest {
protected:
    void install(const QString& id, const QString& name)
    {
        sim->simWorkspace().installApplication(id, {QStringLiteral("/Applications/") + name + QStringLiteral(".app"), name, {}});
    }
};

TEST_F(ClipboardSourceAppOrderTest, AppsAreListedByNameAsAFileBrowserSortsThem)
{
    install(QStringLiteral("com.example.ten"), QStringLiteral("App 10"));
    install(QStringLiteral("com.example.two"), QStringLiteral("App 2"));
    install(QStringLiteral("com.example.lower"), QStringLiteral("app 3"));
    install(QStringLiteral("com.zeta.notes"), QStringLiteral("Notes"));
    install(QStringLiteral("com.alpha.notes"), QStringLiteral("Notes"));
    install(QStringLiteral("com.Alpha.notes"), QStringLiteral("Notes"));
    // "org.unknown.tool" sorts under its own name: no application has it.
    const std::vector<QString> ids = {QStringLiteral("com.zeta.notes"),   QStringLiteral("com.example.ten"),
                                      QStringLiteral("org.unknown.tool"), QStringLiteral("com.example.lower"),
                                      QStringLiteral("com.alpha.notes"),  QStringLiteral("com.example.two"),
                                      QStringLiteral("com.Alpha.notes")};
    const std::vector<QString> expected = {QStringLiteral("com.example.two"), QStringLiteral("com.example.lower"),
                                           QStringLiteral("com.example.ten"), QStringLiteral("com.Alpha.notes"),
                                           QStringLiteral("com.alpha.notes"), QStringLiteral("com.zeta.notes"),
                                           QStringLiteral("org.unknown.tool")};
    EXPECT_EQ(ClipboardSourceAppOrder::sorted(ids), expected);
    EXPECT_FALSE(ClipboardSourceAppOrder::precedes(QStringLiteral("com.zeta.notes"), QStringLiteral("com.zeta.notes")));
    EXPECT_TRUE(ClipboardSourceAppOrder::precedes(QStringLiteral("com.example.two"), QStringLiteral("com.example.ten")));
}

TEST_F(ClipboardSourceAppOrderTest, TheModelListsEverySourceOnceAndPublishesOnlyChanges)
{
    install(QStringLiteral("com.example.b"), QStringLiteral("Bravo"));
    install(QStringLiteral("com.example.a"), QStringLiteral("Alpha"));
    for (const auto& [text, app] : {std::pair{"one", "com.example.b"}, {"two", "com.example.a"}, {"three", "com.example.b"}}) {
        sim->clock().advance(1);
        store->add(textCapture(QString::fromUtf8(text), QString::fromUtf8(app)), 200, 0, false, now());
    }
    store->add(textCapture(QStringLiteral("no source")), 200, 0, false, now());
    ClipboardPanelModel model(*store, sim->sharedPasteboard());
    model.isActive = true;
    model.prepareForShow(false, false, false, false, std::nullopt);
    const std::vector<QString> expected = {QStringLiteral("com.example.a"), QStringLiteral("com.example.b")};
    EXPECT_EQ(model.sourceApps(), expected);

    int published = 0;
    Subscription counting = model.subscribeWillChange([&](ClipboardPanelModel::Field field) {
        if (field == ClipboardPanelModel::Field::sourceApps) ++published;
    });
    // A query that hides one application's records keeps it in the menu, unpublished.
    model.setQuery(QStringLiteral("two"));
    model.refresh(true);
    EXPECT_EQ(model.sourceApps(), expected);
    EXPECT_EQ(published, 0);
    // A record of another application copied meanwhile joins the menu at the next refresh, once.
    install(QStringLiteral("com.example.c"), QStringLiteral("Charlie"));
    sim->clock().advance(1);
    store->add(textCapture(QStringLiteral("four"), QStringLiteral("com.example.c")), 200, 0, false, now());
    model.refresh(true);
    model.refresh(true);
    EXPECT_EQ(model.sourceApps(), (std::vector<QString>{QStringLiteral("com.example.a"), QStringLiteral("com.example.b"),
                                                        QStringLiteral("com.example.c")}));
    EXPECT_EQ(published, 1);
}
