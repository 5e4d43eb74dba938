#include "FileSearch/Panel/LauncherRow.h"

#include <QHashFunctions>

#include <type_traits>
#include <variant>

std::size_t LauncherRow::ID::hash(std::size_t seed) const noexcept
{
    seed = qHashMulti(seed, int(m_payload.index()));
    switch (m_payload.index()) {
    case 1: return qHash(std::get<1>(m_payload), seed);
    case 4: return qHashMulti(seed, std::get<4>(m_payload));
    default: break;
    }
    // A path: file, project or dialog folder.
    return std::visit(
        [seed](const auto& payload) -> std::size_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(payload)>, QString>)
                return qHashMulti(seed, payload);
            else
                return seed;
        },
        m_payload);
}

LauncherRow::ID LauncherRow::id() const
{
    switch (value()) {
    case Case::file: return ID::file(std::get<0>(m_value).path);
    case Case::feature: return ID::feature(std::get<1>(m_value).destination());
    case Case::project: return ID::project(std::get<2>(m_value).path);
    case Case::dialogFolder: return ID::dialogFolder(std::get<3>(m_value).folder.path);
    case Case::finderWindow: return ID::finderWindow(std::get<4>(m_value).number);
    }
    return ID::file({});
}
