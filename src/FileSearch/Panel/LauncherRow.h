#pragma once

#include "FileSearch/Panel/DialogFolderSource.h"
#include "FileSearch/Panel/PinnedSearchFolder.h"
#include "FileSearch/Panel/SystemFeature.h"
#include "FileSearch/Query/FileSearchResult.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <variant>

// One row of the search panel's result list: a file or folder, a system feature, a pinned folder,
// a folder suggested for another application's file dialog, or a file manager window whose folder
// is not known.
class LauncherRow {
public:
    enum class Case { file = 0, feature = 1, project = 2, dialogFolder = 3, finderWindow = 4 };

    struct DialogFolder {
        PinnedSearchFolder folder;
        DialogFolderSource source;
        bool operator==(const DialogFolder&) const = default;
    };
    struct FinderWindow {
        std::uint32_t number = 0;  // the window number
        QString title;
        bool operator==(const FinderWindow&) const = default;
    };

    // The identity of a row, which keeps the selection, the scroll target and the return points of
    // folder navigation across updates of the list. Same case and equal payloads: a file by its
    // path, a feature by its destination, a project or a dialog folder by its path (the source is
    // not part of it), a window by its number (the title is not part of it).
    class ID {
    public:
        static ID file(QString path) { return ID(Payload(std::in_place_index<0>, std::move(path))); }
        static ID feature(SystemFeature::Destination destination)
        {
            return ID(Payload(std::in_place_index<1>, std::move(destination)));
        }
        static ID project(QString path) { return ID(Payload(std::in_place_index<2>, std::move(path))); }
        static ID dialogFolder(QString path) { return ID(Payload(std::in_place_index<3>, std::move(path))); }
        static ID finderWindow(std::uint32_t number) { return ID(Payload(std::in_place_index<4>, number)); }

        Case value() const { return Case(m_payload.index()); }
        bool operator==(const ID&) const = default;

        // The case's ordinal, then the payload.
        std::size_t hash(std::size_t seed = 0) const noexcept;

    private:
        using Payload = std::variant<QString, SystemFeature::Destination, QString, QString, std::uint32_t>;
        explicit ID(Payload payload) : m_payload(std::move(payload)) { }
        Payload m_payload;
    };

    static LauncherRow file(FileSearchResult result) { return LauncherRow(Value(std::in_place_index<0>, std::move(result))); }
    static LauncherRow feature(SystemFeature feature) { return LauncherRow(Value(std::in_place_index<1>, std::move(feature))); }
    static LauncherRow project(PinnedSearchFolder folder)
    {
        return LauncherRow(Value(std::in_place_index<2>, std::move(folder)));
    }
    static LauncherRow dialogFolder(PinnedSearchFolder folder, DialogFolderSource source)
    {
        return LauncherRow(Value(std::in_place_index<3>, DialogFolder{std::move(folder), source}));
    }
    static LauncherRow finderWindow(std::uint32_t number, QString title)
    {
        return LauncherRow(Value(std::in_place_index<4>, FinderWindow{number, std::move(title)}));
    }

    Case value() const { return Case(m_value.index()); }
    // The payload of the row's case; null for any other case.
    const FileSearchResult* fileResult() const { return std::get_if<0>(&m_value); }
    const SystemFeature* featureValue() const { return std::get_if<1>(&m_value); }
    const PinnedSearchFolder* projectFolder() const { return std::get_if<2>(&m_value); }
    const DialogFolder* dialogFolderValue() const { return std::get_if<3>(&m_value); }
    const FinderWindow* finderWindowValue() const { return std::get_if<4>(&m_value); }

    ID id() const;

    bool operator==(const LauncherRow&) const = default;

private:
    using Value = std::variant<FileSearchResult, SystemFeature, PinnedSearchFolder, DialogFolder, FinderWindow>;
    explicit LauncherRow(Value value) : m_value(std::move(value)) { }
    Value m_value;
};

template <>
struct std::hash<LauncherRow::ID> {
    std::size_t operator()(const LauncherRow::ID& id) const noexcept { return id.hash(); }
};
inline std::size_t qHash(const LauncherRow::ID& id, std::size_t seed = 0) noexcept { return id.hash(seed); }
