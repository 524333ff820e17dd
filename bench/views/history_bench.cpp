// Chart history: the rows of 20 channels over one hour, one day and 30 days
// read from a full month file through the chart's reader, against bare
// SQLite selecting the same rows by date.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/common/PairBench.h"
#include "core/model/MonthDB.h"
#include "views/DBReadManODBC.h"

namespace tervane {
namespace {

constexpr int kChannels = 40;   // in the file
constexpr int kRequested = 20;  // on the chart
constexpr int kStepSeconds = 120;
constexpr double kDay = 1.0;
const double kMonthStart = MonthStartOf(46174.0);  // a 30-day month (June)

// One month file, every channel every kStepSeconds for the whole month,
// written once for all the benchmarks.
class TFullMonth {
  public:
    TFullMonth() {
        folder_ = dir_.path() + QLatin1Char('/');
        path_ = MonthFileName(folder_, kMonthStart);
        AccessDatabaseOperation(DBOP_CREATE, 0, path_, QString());
        sqlite3* db = nullptr;
        sqlite3_open(path_.toUtf8().constData(), &db);
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "insert into Measure(ID, IDLogDev, MesDate, Measure, Error, IDChannel) "
                           "values (?, ?, ?, ?, ?, 1)",
                           -1, &insert, nullptr);
        const int steps = int(30 * 86400 / kStepSeconds);
        std::int64_t id = 0;
        for (int k = 0; k < steps; ++k) {
            const double t = kMonthStart + double(k) * kStepSeconds / 86400.0;
            for (int c = 1; c <= kChannels; ++c) {
                sqlite3_bind_int64(insert, 1, ++id);
                sqlite3_bind_int(insert, 2, c);
                sqlite3_bind_double(insert, 3, t);
                sqlite3_bind_double(insert, 4, EncodeMeasure(10 * c + std::sin(0.01 * k)));
                sqlite3_bind_int(insert, 5, 0);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const QString& Folder() const { return folder_; }
    const QString& Path() const { return path_; }

  private:
    QTemporaryDir dir_;
    QString folder_;
    QString path_;
};

TFullMonth& Month() {
    static TFullMonth month;  // built on first use, kept for every benchmark
    return month;
}

// The chart's way: the reader's query, one time slice at a time.
std::size_t ReadAsChart(TDBReadManODBC& reader, const std::vector<std::int32_t>& ids,
                        TDateTime from, TDateTime to) {
    TmeasRecArray slice(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) slice[i].channelNumber = ids[i];
    reader.PrepareMeasures(ids, from, to);
    std::size_t values = 0;
    if (reader.FirstMeasure() == 0) {
        int r;
        do {
            r = reader.ReadTimeSlice(slice, int(slice.size()) - 1);
            for (const TmeasRec& slot : slice) values += slot.valid;
        } while (r == 0);
    }
    return values;
}

// Bare SQLite: the rows of the period by date, the channels picked while
// stepping, every column read.
std::size_t ReadBare(const QString& path, TDateTime from, TDateTime to) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db,
                       "select ID, IDLogDev, MesDate, Measure, Error, IDChannel from Measure "
                       "where MesDate >= ? and MesDate <= ? order by MesDate",
                       -1, &q, nullptr);
    sqlite3_bind_double(q, 1, from);
    sqlite3_bind_double(q, 2, to);
    std::size_t values = 0;
    double sum = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
        const int channel = sqlite3_column_int(q, 1);
        if (channel > kRequested) continue;
        sum += sqlite3_column_int64(q, 0) + sqlite3_column_double(q, 2) +
               sqlite3_column_double(q, 3) + sqlite3_column_int(q, 4) + sqlite3_column_int(q, 5);
        ++values;
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(q);
    sqlite3_close(db);
    return values;
}

void BM_ChartHistory(benchmark::State& state) {
    const double days = double(state.range(0)) / 24.0;
    TFullMonth& month = Month();
    std::vector<std::int32_t> ids;
    for (int c = 1; c <= kRequested; ++c) ids.push_back(c);
    // The period ends in the middle of the month, so 30 days reach back to
    // its start whatever the range.
    const TDateTime to = kMonthStart + (days >= 29 ? 29.99 : 15.0);
    const TDateTime from = to - days;
    TDBReadManODBC reader(month.Folder());
    std::size_t ours = 0, bare = 0;
    bench::RunPair(
        state, [&] { ours = ReadAsChart(reader, ids, from, to); },
        [&] { bare = ReadBare(month.Path(), from, to); }, 2.0);
    if (ours != bare) state.SkipWithError("the reader and the baseline read different rows");
    state.counters["values"] = double(ours);
}
BENCHMARK(BM_ChartHistory)
    ->ArgName("hours")
    ->Arg(1)
    ->Arg(24)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// A round of 30 days takes about a second: without a count of its own the
// ratio would come from a single round.
BENCHMARK(BM_ChartHistory)
    ->ArgName("hours")
    ->Arg(30 * 24)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tervane

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tervane::bench::RunBenchmarks(argc, argv);
}
