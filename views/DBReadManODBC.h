#pragma once

#include <QSet>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/model/MonthDB.h"
#include "views/DBreadMan.h"

class QSqlQuery;

namespace tervane {

// Reads the monthly files month by month over a period: measurement rows,
// time slices for the history chart, error rows and statistics. Missing
// files are skipped; a file that exists but cannot be read is skipped too
// and named once in the status log. Used by one thread only.
class TDBReadManODBC : public TDBreadManBase {
  public:
    explicit TDBReadManODBC(QString folder);
    ~TDBReadManODBC() override;

    int OpenQuery() override;
    int NextRow() override;
    int PrepareMeasures(const std::vector<std::int32_t>& channelNumbers, TDateTime from,
                        TDateTime to) override;
    int PrepareErrors(TDateTime from, TDateTime to) override;
    int ReadMeasure(TmeasRec& rec) override;
    int FirstMeasure() override;
    int NextMeasure() override;
    int ReadError(TErrorTableRow& row) override;
    int FirstError() override;
    int NextError() override;
    int ReadTimeSlice(TmeasRecArray& slice, int highestIndex) override;
    void GetStatistics(std::int32_t channelNumber, TDateTime from, TDateTime to,
                       TDBStatistics& out) override;

    // 0 when the month's file is connected (kept when it already was), -1
    // when it is missing or cannot be read.
    int OpenMonthFile(TDateTime date);
    // Files that existed but could not be read, since creation.
    int UnreadableFiles() const { return unreadableFiles_; }

  private:
    int FirstInPeriod();
    int NextInPeriod();
    void Disconnect();
    // Reads the current row, passing over rows that cannot be read.
    int ReadReadable(TmeasRec& row);
    int IndexOfNumber(const TmeasRecArray& slice, int highestIndex, std::int32_t number) const;

    TDateTime openMonth_ = 0;
    TDateTime periodStart_ = 0;
    TDateTime periodEnd_ = 0;
    TDateTime monthCursor_ = 0;
    TMonthDB db_;
    std::unique_ptr<QSqlQuery> query_;  // positioned on the current row
    QString sqlText_;
    std::vector<QVariant> binds_;  // by position
    QString openFileName_;
    std::vector<std::int32_t> ids_;
    std::uint8_t rowReady_ = 0;
    int unreadableFiles_ = 0;
    QSet<QString> reportedFiles_;
};

}  // namespace tervane
