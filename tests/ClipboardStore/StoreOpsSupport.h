#pragma once

#include "ClipboardStore/ClipboardStore.h"
#include "Platform/Sim/SimHost.h"
#include "StoreTestSupport.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// A store over a temporary folder on the simulated host's fake clock, with helpers to build
// captures and items and to look at the payload folder.
class StoreOpsTest : public ::testing::Test {
protected:
    using Access = ClipboardStoreTestAccess;

    QString dir() const { return temp.path() + QStringLiteral("/Clipboard"); }
    QString blob(const QString& name) const { return dir() + QStringLiteral("/blobs/") + name; }
    QStringList blobNames() const { return QDir(dir() + QStringLiteral("/blobs")).entryList(QDir::Files | QDir::Hidden); }
    QByteArray blobBytes(const QString& name) const
    {
        QFile file(blob(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::unique_ptr<ClipboardStore> open()
    {
        return std::make_unique<ClipboardStore>(dir(), ClipboardStore::ReadImageText(), files);
    }

    WallTime now() { return sim.host().clock().wallNow(); }
    // Runs the scheduled save (if any) and waits for it.
    void settle()
    {
        sim.host().clock().advance(1);
        Access::drain(*store);
    }
    int historyWrites() const { return files->writes(QStringLiteral("history.json")); }

    static ClipboardCapture textCapture(const QString& text)
    {
        ClipboardCapture capture;
        capture.kind = ClipboardItem::Kind::text;
        capture.text = text;
        capture.fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("text"), text.toUtf8()});
        return capture;
    }
    static ClipboardItem textItem(const QString& text, WallTime lastUsed)
    {
        ClipboardItem item;
        item.id = QUuid::createUuid();
        item.kind = ClipboardItem::Kind::text;
        item.text = text;
        item.fingerprint = ClipboardStore::fingerprint({QByteArrayLiteral("text"), text.toUtf8()});
        item.created = item.lastUsed = lastUsed;
        return item;
    }
    // Adds with the usual limits and no duplicates kept.
    void add(const ClipboardCapture& capture, bool keepDuplicates = false) { store->add(capture, 200, 0, keepDuplicates, now()); }
    const ClipboardItem* find(const QUuid& id) const
    {
        for (const ClipboardItem& item : store->items())
            if (item.id == id) return &item;
        return nullptr;
    }
    const ClipboardItem* findText(const QString& text) const
    {
        for (const ClipboardItem& item : store->items())
            if (item.text == text) return &item;
        return nullptr;
    }
    QStringList texts() const
    {
        QStringList list;
        for (const ClipboardItem& item : store->items()) list.append(item.text.value_or(QString()));
        return list;
    }

    SimHost::Scope sim;
    TempFolder temp;
    std::shared_ptr<TestStoreFiles> files = std::make_shared<TestStoreFiles>();
    std::unique_ptr<ClipboardStore> store = open();
};
