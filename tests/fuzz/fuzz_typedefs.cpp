// The type dictionary document as the server sends it.
#include "core/model/ModelLink.h"
#include "core/model/TypeUnitV4.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TTypeListV4 types;
    LoadTypeDictionary(&types, fuzz::Bytes(data, size));
    fuzz::ForgetStatusLines();
    return 0;
}
