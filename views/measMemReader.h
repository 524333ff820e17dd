#pragma once

#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/net/measMemStream.h"
#include "views/MeasRec.h"

namespace tervane {

class TInUnitV4;
class TMainDBParamsV4;
class TUnitListV4;

// One record's worth of samples of a spool file, one item per column, with
// the channels the column numbers name. It keeps the device list it looked
// the channels up in alive, so its channel references stay valid while it
// lives even when a definitions load replaces the live list.
class TmeasSerie {
  public:
    explicit TmeasSerie(TMainDBParamsV4* root) : root_(root) {}

    // One item per number, looked up over all devices (deleted ones too);
    // an unknown number gives -1 and no channel. Returns 0.
    int SetIDs(const QVector<std::int32_t>& numbers);
    // One item per channel; a null entry gives -1 and no channel. Returns 0.
    int SetUnits(const std::vector<TInUnitV4*>& channels);
    // Per item its channel's number, -1 for no channel.
    QVector<std::int32_t> GetIDs() const;
    void Clear();

    TmeasRecArray& Items() { return items_; }
    const TmeasRecArray& Items() const { return items_; }
    TInUnitV4* ChannelAt(int column) const;

  private:
    TMainDBParamsV4* root_;  // not owned; may be null (no channel is known)
    std::shared_ptr<TUnitListV4> units_;
    TmeasRecArray items_;
};

// The reading side of a report spool file with the model's channels behind
// its columns. The file itself has one lock (in TmeasMemStream); the serie
// is written by Open and ReadRecord and belongs to the thread that builds
// the view, while cell reads (ReadTime, ReadSample) touch only the file.
class TmeasMemReader {
  public:
    explicit TmeasMemReader(TMainDBParamsV4* root) : serie_(root) {}

    // False (and an empty view: no records, no channels) when the file cannot
    // be read as a spool file.
    bool Open(const QString& fileName);
    void Close() { stream_.Close(); }
    // Closes and deletes the file last opened; the name is forgotten.
    void CloseAndDelete();
    // Forgets the header and channels as well (a view with no data).
    void Reset();

    // The record into the serie's items (time, valid, value, status); -1 for
    // a record outside the file, 0 otherwise.
    int ReadRecord(std::int32_t record);
    int ReadTime(std::int32_t record, double& time);
    // 0 valid, 1 no sample (value and status 0), -1 outside the file. The
    // channel of the column (null when unknown) is returned unless -1.
    int ReadSample(std::int32_t record, std::int32_t column, double& value, std::int32_t& status,
                   TInUnitV4*& channel);

    // Records in blocks, for going through the whole file (see
    // TmeasMemStream::ReadBlock).
    int ReadBlock(std::int32_t first, std::int32_t count, TmeasBlock& block) {
        return valid_ ? stream_.ReadBlock(first, count, block) : -1;
    }

    std::int32_t RecordCount() const { return valid_ ? stream_.RecordCount() : 0; }
    std::int32_t ChannelCount() const { return valid_ ? stream_.ChannelCount() : 0; }
    TInUnitV4* ChannelAt(int column) const { return serie_.ChannelAt(column); }
    const QString& FileName() const { return stream_.FileName(); }
    TmeasSerie& Serie() { return serie_; }
    const TmeasSerie& Serie() const { return serie_; }

  private:
    TmeasMemStream stream_;
    TmeasSerie serie_;
    bool valid_ = false;
    QVector<TmeasSample> samples_;
};

}  // namespace tervane
