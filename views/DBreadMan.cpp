#include "views/DBreadMan.h"

#include <QDate>
#include <cmath>

namespace tervane {
namespace {
const QDate kEpoch(1899, 12, 30);

QDate DateOf(TDateTime value) {
    return kEpoch.addDays(qint64(std::floor(value)));
}
TDateTime FromDate(const QDate& date) {
    return double(kEpoch.daysTo(date));
}
}  // namespace

QString TDBreadManBase::FileNameFor(TDateTime date) const {
    return folder_ + DateOf(date).toString(QStringLiteral("yyyy-MM")) + QStringLiteral(".mdb");
}

TDateTime TDBreadManBase::MonthStart(TDateTime date) {
    const QDate d = DateOf(date);
    return FromDate(QDate(d.year(), d.month(), 1));
}

TDateTime TDBreadManBase::NextMonthStart(TDateTime date) {
    const QDate d = DateOf(date);
    return FromDate(QDate(d.year(), d.month(), 1).addMonths(1));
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
