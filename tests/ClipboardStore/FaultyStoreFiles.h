#pragma once

#include "ClipboardStore/ClipboardStoreFiles.h"

#include <QString>

#include <memory>

// The real file system, where a subclass decides which operations fail. `fails` is asked once per
// operation, before it runs, so a subclass may also count or hold operations there.
class FaultyStoreFiles : public ClipboardStoreFiles {
public:
    enum class Op { read, write, rename, remove, list, createFolder };

    ReadResult read(const QString& path) override
    {
        if (fails(Op::read, path, {})) return ReadResult{std::nullopt, false, QStringLiteral("读取失败（测试）")};
        return real()->read(path);
    }
    Status write(const QString& path, const QByteArray& data) override
    {
        if (fails(Op::write, path, {})) return Status::failure(QStringLiteral("写入失败（测试）：") + path);
        return real()->write(path, data);
    }
    Status writeStreamed(const QString& path, const Producer& produce) override
    {
        if (fails(Op::write, path, {})) return Status::failure(QStringLiteral("写入失败（测试）：") + path);
        return real()->writeStreamed(path, produce);
    }
    // A copy reads `from` and writes `to`: either can be made to fail.
    Status copy(const QString& from, const QString& to) override
    {
        if (fails(Op::read, from, {})) return Status::failure(QStringLiteral("读取失败（测试）：") + from);
        if (fails(Op::write, to, {})) return Status::failure(QStringLiteral("写入失败（测试）：") + to);
        return real()->copy(from, to);
    }
    Status append(const QString& path, qint64 keep, const QByteArray& data) override
    {
        if (fails(Op::write, path, {})) return Status::failure(QStringLiteral("写入失败（测试）：") + path);
        return real()->append(path, keep, data);
    }
    Status rename(const QString& from, const QString& to) override
    {
        if (fails(Op::rename, from, to)) return Status::failure(QStringLiteral("重命名失败（测试）：") + from);
        return real()->rename(from, to);
    }
    Status remove(const QString& path) override
    {
        if (fails(Op::remove, path, {})) return Status::failure(QStringLiteral("删除失败（测试）"));
        return real()->remove(path);
    }
    std::optional<QStringList> list(const QString& folder) override
    {
        if (fails(Op::list, folder, {})) return std::nullopt;
        return real()->list(folder);
    }
    Status createFolder(const QString& path) override
    {
        if (fails(Op::createFolder, path, {})) return Status::failure(QStringLiteral("创建文件夹失败（测试）"));
        return real()->createFolder(path);
    }

protected:
    // Whether the operation on `path` (and `to` for a rename) fails.
    virtual bool fails(Op op, const QString& path, const QString& to) = 0;

private:
    static std::shared_ptr<ClipboardStoreFiles> real() { return ClipboardStoreFiles::posix(); }
};
