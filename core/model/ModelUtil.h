#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace tervane {

// The item at a walk's index, nullptr outside the list.
template <typename T>
T* ItemAt(const std::vector<std::unique_ptr<T>>& items, int index) {
    if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
    return items[static_cast<std::size_t>(index)].get();
}

}  // namespace tervane
