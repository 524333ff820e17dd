// Alarm schedule texts, and the next event after a few moments.
#include "config/CronSchedule.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(fuzz::Bytes(data, size));
    TCronSchedule::Validate(text);
    TCronSchedule schedule;
    if (!schedule.SetText(text)) return 0;
    TDateTime next = 0;
    for (TDateTime from : {45000.0, 45000.999, 46387.5}) schedule.NextEvent(from, next);
    return 0;
}
