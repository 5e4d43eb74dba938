#pragma once

#include "Clipboard/Panel/ClipboardPanelModel.h"
#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Sim/SimHost.h"
#include "StoreTestSupport.h"
#include "support/FakeClipboardSync.h"
#include "support/TempFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// A history store in a temporary folder on a simulated host, with helpers to fill it and to let
// the main queue deliver what was posted to it.
class FrontTest : public ::testing::Test {
protected:
    FrontTest() : store(std::make_unique<ClipboardStore>(temp.path() + QStringLiteral("/Clipboard"))), history(store.get()) { }

    // Runs what was posted to the main queue (the model's deliveries).
    static void deliver()
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    WallTime now() { return sim->clock().wallNow(); }

    static ClipboardCapture textCapture(const QString& text, std::optional<QString> sourceApp = std::nullopt)
    {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::text;
        capture.text = text;
        capture.sourceApp = std::move(sourceApp);
        capture.fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("text"), text.toUtf8()});
        return capture;
    }
    // Adds texts in order: the last one is the newest (the first row).
    void addTexts(std::initializer_list<const char*> texts)
    {
        for (const char* text : texts) {
            sim->clock().advance(1);
            history->add(textCapture(QString::fromUtf8(text)), 200, 0, false, now());
        }
    }
    QUuid idOf(const QString& text) const
    {
        for (const ClipboardItem& item : history->items())
            if (item.text == text) return item.id;
        return {};
    }
    // A store's list or a search's.
    template <typename Items>
    static QStringList texts(const Items& items)
    {
        QStringList list;
        for (const ClipboardItem& item : items) list.append(item.text.value_or(QString()));
        return list;
    }

    SimHost::Scope sim;
    TempFolder temp;
    std::unique_ptr<ClipboardStore> store;
    // The store, also once a controller owns it.
    ClipboardStore* history;
};
