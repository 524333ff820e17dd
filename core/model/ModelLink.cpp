/*
 * Loads type and main definitions from byte payloads, logging a failed load and returning false,
 * and stores server readings in a channel's CTX_LIVE state. A reading takes one of two paths. The
 * four-argument store leaves the previous reading in place until FinishCurrentValue; the
 * six-argument store does both steps under one lock.
 */
#include "core/model/ModelLink.h"

#include <limits>

#include "core/common/statusLog.h"
#include "core/model/DevListV4.h"
#include "core/model/mainDBxml.h"
#include "core/model/typeXMLstor.h"
#include "platform/Translate.h"

namespace tervane {

bool LoadTypeDictionary(TTypeListV4* typeList, const QByteArray& payload) {
    TtypeXMLstor reader;
    if (reader.Load(payload, typeList) == 0) return true;
    AddAlarmLog(TrFormat("Type's definitions not loaded: %s", reader.LastError()), false);
    return false;
}

bool LoadMainDefinitions(TMainDBParamsV4* root, const QByteArray& payload) {
    // A store of its own, so the document does not outlive the load.
    TmainDB store;
    store.Start();
    if (store.LoadDefinitions(root, payload) == 0) return true;
    AddAlarmLog(TrFormat("Main definitions not loaded: %s", store.LastError()), false);
    return false;
}

TInUnitV4* StoreCurrentValue(TMainDBParamsV4* root, std::uint32_t channelNumber, double time,
                             double value, std::int32_t status) {
    // Numbers above 2147483647 would turn negative in the cast below, so they are refused before
    // the look-up.
    if (!root ||
        channelNumber > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return nullptr;
    // This shared pointer keeps the list alive through the look-up and the store.
    const std::shared_ptr<TUnitListV4> units = root->Units();
    TInUnitV4* channel = units->FindInUnit(static_cast<std::int32_t>(channelNumber), false);
    return StoreChannelValue(channel, time, value, status) ? channel : nullptr;
}

bool StoreChannelValue(TInUnitV4* channel, double time, double value, std::int32_t status) {
    if (!channel) return false;
    return channel->StoreCheckedReading(CTX_LIVE, time, value, status) == 0;
}

// If 5 was kept and an in-limits 7 arrives, current gets 7 and previous 5, though the channel then
// holds 7 as both.
bool StoreChannelValue(TInUnitV4* channel, double time, double value, std::int32_t status,
                       TReading& current, TReading& previous) {
    if (!channel) return false;
    return channel->StoreLiveReading(CTX_LIVE, time, value, status, current, previous) == 0;
}

// Call it after comparing the two readings, since afterwards they are equal.
void FinishCurrentValue(TInUnitV4* channel) {
    if (channel) channel->KeepPrevious(CTX_LIVE);
}

}  // namespace tervane
