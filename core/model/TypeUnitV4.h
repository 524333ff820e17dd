#pragma once

namespace tervane {

// The dictionary of device types, filled from the server.
class TTypeListV4 {
public:
    TTypeListV4() = default;
};

}  // namespace tervane
