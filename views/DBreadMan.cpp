/*
 * Takes file names and month bounds from the month database helpers, and gives the empty answers
 * of the reader without files, which also resets the caller's records, so old values don't pass
 * for new ones when the -1 is ignored.
 */
#include "views/DBreadMan.h"

#include "core/model/MonthDB.h"

namespace tervane {
QString TDBreadManBase::FileNameFor(TDateTime date) const {
    return MonthFileName(folder_, date);
}

TDateTime TDBreadManBase::MonthStart(TDateTime date) {
    return MonthStartOf(date);
}

TDateTime TDBreadManBase::NextMonthStart(TDateTime date) {
    return NextMonthStartOf(date);
}

int TDBReadManNone::ReadMeasure(TmeasRec& rec) {
    rec.valid = 0;
    return -1;
}

int TDBReadManNone::ReadError(TErrorTableRow& row) {
    row.active = 0;
    return -1;
}

int TDBReadManNone::ReadTimeSlice(TmeasRecArray& slice, int highestIndex) {
    // Bounded by the slice too: highestIndex 4 with three records resets 0 to 2.
    for (int i = 0; i <= highestIndex && i < int(slice.size()); ++i) {
        slice[std::size_t(i)].valid = 0;
        slice[std::size_t(i)].status = 0;
    }
    return -1;
}

void TDBReadManNone::GetStatistics(std::int32_t, TDateTime, TDateTime, TDBStatistics& out) {
    out = TDBStatistics{};
}

}  // namespace tervane
