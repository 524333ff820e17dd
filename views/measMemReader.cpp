/*
 * Reads a report spool file record by record and ties its columns to the model's channels. Opening
 * takes the channel numbers from the stream and looks each one up; reading a record then copies
 * its samples into one item per column. Time and cell reads go straight to the stream and leave
 * those items alone. The validity flag set by opening gates the reads, so nothing is read before
 * an open has succeeded.
 */
#include "views/measMemReader.h"

#include <QFile>

#include "core/model/DevListV4.h"
#include "core/model/DevUnitV4.h"

namespace tervane {

int TmeasSerie::SetIDs(const QVector<std::int32_t>& numbers) {
    units_ = root_ ? root_->Units() : nullptr;
    items_.assign(std::size_t(numbers.size()), TmeasRec{});
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        TInUnitV4* channel = units_ ? units_->FindInUnit(numbers[i], true) : nullptr;
        items_[std::size_t(i)].channel = channel;
        items_[std::size_t(i)].channelNumber = channel ? channel->ID : -1;
    }
    return 0;
}

int TmeasSerie::SetUnits(const std::vector<TInUnitV4*>& channels) {
    // The caller keeps the channels' list alive; hold the live one too.
    units_ = root_ ? root_->Units() : nullptr;
    items_.assign(channels.size(), TmeasRec{});
    for (std::size_t i = 0; i < channels.size(); ++i) {
        items_[i].channel = channels[i];
        items_[i].channelNumber = channels[i] ? channels[i]->ID : -1;
    }
    return 0;
}

QVector<std::int32_t> TmeasSerie::GetIDs() const {
    QVector<std::int32_t> ids;
    ids.reserve(qsizetype(items_.size()));
    for (const TmeasRec& item : items_) ids.push_back(item.channel ? item.channel->ID : -1);
    return ids;
}

void TmeasSerie::Clear() {
    items_.clear();
    units_.reset();
}

TInUnitV4* TmeasSerie::ChannelAt(int column) const {
    if (column < 0 || std::size_t(column) >= items_.size()) return nullptr;
    return items_[std::size_t(column)].channel;
}

bool TmeasMemReader::Open(const QString& fileName) {
    valid_ = stream_.Open(fileName);
    // A failed open also drops the channels of the file before, so a column lookup cannot answer
    // for a file that is no longer on view.
    if (!valid_) {
        serie_.Clear();
        return false;
    }
    serie_.SetIDs(stream_.ChannelNumbers());
    return true;
}

void TmeasMemReader::CloseAndDelete() {
    // Closed before the removal, since Windows refuses to delete an open file.
    stream_.Close();
    const QString name = stream_.FileName();
    if (!name.isEmpty()) QFile::remove(name);
    Reset();
}

void TmeasMemReader::Reset() {
    stream_.Close();
    valid_ = false;
    serie_.Clear();
}

int TmeasMemReader::ReadRecord(std::int32_t record) {
    if (!valid_) return -1;
    double time = 0;
    // On failure the items keep the record read before, so callers have to check the result.
    if (stream_.ReadRecordSamples(record, time, samples_) != 0) return -1;
    TmeasRecArray& items = serie_.Items();
    // The items can be replaced through Serie(), so the shorter side sets the limit: with 5 items
    // and 3 samples, items 3 and 4 keep their old values.
    const std::size_t n = std::min(items.size(), std::size_t(samples_.size()));
    for (std::size_t c = 0; c < n; ++c) {
        items[c].time = time;
        items[c].valid = samples_[qsizetype(c)].valid;
        items[c].value = samples_[qsizetype(c)].value;
        items[c].status = samples_[qsizetype(c)].status;
    }
    return 0;
}

int TmeasMemReader::ReadTime(std::int32_t record, double& time) {
    if (!valid_) return -1;
    return stream_.ReadTime(record, time);
}

int TmeasMemReader::ReadSample(std::int32_t record, std::int32_t column, double& value,
                               std::int32_t& status, TInUnitV4*& channel) {
    if (!valid_) return -1;
    TmeasSample sample;
    const int result = stream_.ReadCell(record, column, sample);
    // A result of 1 goes on to fill the outputs as well; only a negative one leaves the caller's
    // variables untouched.
    if (result < 0) return -1;
    channel = serie_.ChannelAt(column);
    value = sample.value;
    status = sample.status;
    return result;
}

}  // namespace tervane
