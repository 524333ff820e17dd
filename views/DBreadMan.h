#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "core/common/DateTimeCodec.h"
#include "views/MeasRec.h"

namespace tervane {

// Statistics of one channel over a period of the monthly files. Only
// readings with the error codes 0, -3 and -4 count.
struct TDBStatistics {
    double minimum = 1.7e308;
    double maximum = -1.7e308;
    double average = 0;
    double sum = 0;
    std::int32_t count = 0;
};

// Reader of the monthly measurement database files ("<folder>yyyy-mm.mdb"):
// file naming and month arithmetic here, the walks in a descendant. One
// reader is used by one thread only.
class TDBreadManBase {
  public:
    // folder: the databases folder with its trailing separator.
    explicit TDBreadManBase(QString folder) : folder_(std::move(folder)) {}
    virtual ~TDBreadManBase() = default;
    TDBreadManBase(const TDBreadManBase&) = delete;
    TDBreadManBase& operator=(const TDBreadManBase&) = delete;

    const QString& Folder() const { return folder_; }
    QString FileNameFor(TDateTime date) const;
    static TDateTime MonthStart(TDateTime date);
    static TDateTime NextMonthStart(TDateTime date);

    // 0 on a row, -1 at the end or on a failure.
    virtual int OpenQuery() = 0;
    virtual int NextRow() = 0;
    // An entry -1 stands for an empty chart entry; no entries: every channel.
    virtual int PrepareMeasures(const std::vector<std::int32_t>& channelNumbers, TDateTime from,
                                TDateTime to) = 0;
    virtual int PrepareErrors(TDateTime from, TDateTime to) = 0;
    // The row id, or -1 without a row ready; the record's channel reference
    // is left as it is.
    virtual int ReadMeasure(TmeasRec& rec) = 0;
    virtual int FirstMeasure() = 0;
    virtual int NextMeasure() = 0;
    // 0, or -1 without a row ready (row.active stays 0).
    virtual int ReadError(TErrorTableRow& row) = 0;
    // 0 also when the period has no error row.
    virtual int FirstError() = 0;
    virtual int NextError() = 0;
    // Fills the slots of one time stamp; -1 when the rows ran out (the slice
    // holds what was read).
    virtual int ReadTimeSlice(TmeasRecArray& slice, int highestIndex) = 0;
    virtual void GetStatistics(std::int32_t channelNumber, TDateTime from, TDateTime to,
                               TDBStatistics& out) = 0;

  private:
    QString folder_;
};

// A reader that finds no files: no history, no error rows, statistics with
// count 0. Stands in until the files can be read.
class TDBReadManNone : public TDBreadManBase {
  public:
    using TDBreadManBase::TDBreadManBase;

    int OpenQuery() override { return -1; }
    int NextRow() override { return -1; }
    int PrepareMeasures(const std::vector<std::int32_t>&, TDateTime, TDateTime) override {
        return 0;
    }
    int PrepareErrors(TDateTime, TDateTime) override { return 0; }
    int ReadMeasure(TmeasRec& rec) override;
    int FirstMeasure() override { return -1; }
    int NextMeasure() override { return -1; }
    int ReadError(TErrorTableRow& row) override;
    int FirstError() override { return 0; }
    int NextError() override { return -1; }
    int ReadTimeSlice(TmeasRecArray& slice, int highestIndex) override;
    void GetStatistics(std::int32_t, TDateTime, TDateTime, TDBStatistics& out) override;
};

}  // namespace tervane
