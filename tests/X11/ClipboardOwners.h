#pragma once

#include "XServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <memory>

namespace x11tests {

// Programs that own the X clipboard for a test.
struct ClipboardOwners {
    static bool haveXclip() { return !QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty(); }

    // xclip serving `bytes` as text on `display` until another client takes the clipboard or it is
    // ended (the process dies with the returned object).
    // With `target`, xclip offers the bytes as that target alone.
    static std::unique_ptr<QProcess> copy(const QString& display, const QByteArray& bytes, const QString& target = {})
    {
        auto copier = start(display, target.isEmpty() ? QStringList{} : QStringList{QStringLiteral("-t"), target});
        if (!copier) return nullptr;
        copier->write(bytes);
        copier->closeWriteChannel();
        return copier;
    }
    // The same with the text of a file (a large text never passes through the test's memory).
    static std::unique_ptr<QProcess> copyFile(const QString& display, const QString& path)
    {
        auto copier = start(display, {path});
        if (copier) copier->closeWriteChannel();
        return copier;
    }
    // The tests' Qt program serving a file's text through Qt's clipboard.
    static std::unique_ptr<QProcess> copyWithQt(const QString& display, const QString& path)
    {
        auto copier = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        copier->setProcessEnvironment(env);
        copier->start(QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_x11_qt_client"),
                      {QStringLiteral("--copy"), path});
        if (!copier->waitForStarted()) return nullptr;
        return copier;
    }
    // A file of `size` bytes of text (lines of letters), written a megabyte at a time.
    static bool writeText(const QString& path, qint64 size)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return false;
        QByteArray block(1 << 20, 'z');
        for (qsizetype i = 63; i < block.size(); i += 64) block[i] = '\n';
        for (qint64 written = 0; written < size; written += block.size())
            if (file.write(block.constData(), std::min<qint64>(block.size(), size - written)) < 0) return false;
        return true;
    }

    static std::unique_ptr<QProcess> start(const QString& display, const QStringList& arguments)
    {
        auto copier = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        copier->setProcessEnvironment(env);
        copier->start(QStringLiteral("xclip"),
                      QStringList{QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")}
                          + arguments);
        if (!copier->waitForStarted()) return nullptr;
        return copier;
    }

    // The test's client that takes the clipboard and never answers for its content.
    static QString silentOwner() { return QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_x11_silent_owner"); }
    // The test's client that copies `first`, and `second` the moment `first` has been read.
    static QStringList relayOwner(const QString& first, const QString& second)
    {
        return {QCoreApplication::applicationDirPath() + QStringLiteral("/tovrane_x11_relay_owner"), first, second};
    }
};

}  // namespace x11tests
