// The main definitions document as the server sends it, over a known dictionary.
#include "core/common/cmdParms.h"
#include "core/model/DevListV4.h"
#include "core/model/ModelLink.h"
#include "core/model/TypeUnitV4.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tervane;

// The dictionary is loaded once and shared by all inputs, which spares parsing it on each run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TTypeListV4 types;
    static TcmdParms cmd;
    static bool typesLoaded = [] {
        return LoadTypeDictionary(
            &types,
            QByteArray(
                "<Devices><Device id=\"8\"><MBusID>2049</MBusID><MBusIDM_ORA>-1</MBusIDM_ORA>"
                "<Name>TH</Name></Device></Devices>"));
    }();
    (void)typesLoaded;
    // Built anew for each input, so definitions read from one document cannot affect the next; it
    // is given pointers to the statics, which outlive it.
    TMainDBParamsV4 root(&types, &cmd);
    LoadMainDefinitions(&root, fuzz::Bytes(data, size));
    fuzz::ForgetStatusLines();
    return 0;
}
