#include "core/model/DevListV4.h"

namespace tervane {

TMainDBParamsV4::TMainDBParamsV4(TTypeListV4* typeList, TcmdParms* cmdParms)
    : typeList_(typeList), cmdParms_(cmdParms) {}

}  // namespace tervane
