#include "FileSearch/Panel/FileRowButton.h"

#include <QHashFunctions>

std::size_t std::hash<FileRowButton::Slot>::operator()(const FileRowButton::Slot& slot) const noexcept { return qHash(slot); }

std::size_t qHash(const FileRowButton::Slot& slot, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, slot.path);
    return qHashMulti(seed, int(slot.button.value()));
}
