#include "views/MeasRec.h"

namespace tervane {

std::int32_t ErrorCodeToStatus(std::int32_t errorCode, int context) {
    switch (errorCode) {
        case 0:
            return 0;
        case ERR_NO_ANSWER:
            return MS_NO_VALUE;
        case 255:
            // The logger marks a missing reading with 255; live, it is a
            // device code like any other.
            return context == CTX_LIVE ? 255 : MS_NO_VALUE;
        case MEAS_ERR_GAP:
            return MS_NO_VALUE | MS_BREAK;
        case ERR_ABOVE_MAX:
            return MS_ABOVE_MAX;
        case ERR_BELOW_MIN:
            return MS_BELOW_MIN;
        default:
            return errorCode;
    }
}

}  // namespace tervane
