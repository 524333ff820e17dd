#pragma once

#include <QByteArray>
#include <cstdint>

namespace tervane {

class TTypeListV4;
class TMainDBParamsV4;
class TInUnitV4;
struct TReading;

// The calls the server link makes into the model. All run on the link
// thread. A failed load writes its own error line to the status log and
// leaves the model as it was; the caller writes the success lines and sends
// UM_CONFIG_CHANGED / UM_SETTINGS_CHANGED.

// Loads a type dictionary payload; on success its types replace the list's.
bool LoadTypeDictionary(TTypeListV4* typeList, const QByteArray& payload);

// Loads a main definitions payload; on success fresh devices, groups and
// settings are swapped into the root under its lock.
bool LoadMainDefinitions(TMainDBParamsV4* root, const QByteArray& payload);

// Stores one current value into the live reading of its channel and
// re-checks the channel's limits. Returns the channel (nullptr for an
// unknown number); it stays valid until the next definitions load, which
// the link thread itself runs. After handing the channel on, call
// FinishCurrentValue.
TInUnitV4* StoreCurrentValue(TMainDBParamsV4* root, std::uint32_t channelNumber, double time,
                             double value, std::int32_t status);
// The same for a channel the caller has found (false: not stored).
bool StoreChannelValue(TInUnitV4* channel, double time, double value, std::int32_t status);
// The whole live store under one lock: also gives the channel's live
// readings as stored, for the consumers, and keeps the new reading as the
// previous one at once (no FinishCurrentValue).
bool StoreChannelValue(TInUnitV4* channel, double time, double value, std::int32_t status,
                       TReading& current, TReading& previous);

// The current reading becomes the previous one (after the consumers).
void FinishCurrentValue(TInUnitV4* channel);

}  // namespace tervane
