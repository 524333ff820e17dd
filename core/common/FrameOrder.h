#pragma once

#include <cstddef>
#include <cstdint>

namespace tervane {

// Position of `number` in a list that every frame walks in the same order:
// the entry after the last one found (`hint`) is tried before the map, which
// spares the hash for nearly every reading. -1 when the number is not listed;
// `hint` moves to the position found.
template <typename NumberAt, typename Index>
std::ptrdiff_t FindInFrameOrder(std::size_t& hint, std::size_t size, NumberAt numberAt,
                                const Index& index, std::int32_t number) {
    std::size_t position = hint + 1;
    if (position >= size || numberAt(position) != number) {
        const auto it = index.find(number);
        if (it == index.end()) return -1;
        position = std::size_t(it->second);
    }
    hint = position;
    return std::ptrdiff_t(position);
}

}  // namespace tervane
