// Report export: a generated table of 10 channels to CSV through the
// report's exporter, against a bare sequential read of the same spool file
// printing the same CSV with stdio.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/PairBench.h"
#include "bench/common/PeakMemory.h"
#include "tests/views/LiveTestUtil.h"
#include "views/ReportThr.h"
#include "views/TableExport.h"

namespace tervane {
namespace {

constexpr int kChannels = 10;
// 248 bytes: an 8-byte time, then 24 bytes per channel holding the valid flag at 0, the value at 8
// and the status at 16. WriteSpool and BareExport both rely on these offsets.
constexpr int kRecordSize = 8 + 24 * kChannels;
// Three 4-byte head fields and one 4-byte number per channel: 12 + 40 = 52, where the first record
// starts.
constexpr int kDataOffset = 12 + 4 * kChannels;
constexpr double kStart = 46000.5;  // 2025-12-09 12:00, one record a second
constexpr int kGapEvery = 5000;     // a record without a time now and then

// The status of a cell: mostly plain, now and then above its range, an
// unknown reading or no sample at all (valid 0).
struct TCell {
    std::uint8_t valid;
    std::int32_t status;
};
// Depends on the indices alone, so every run writes the same cells. The first matching test wins:
// record 0, column 0 has no sample, while record 14, column 3 gives 14 * 7 + 3 = 101 and is above
// its range.
TCell CellOf(int record, int column) {
    if ((record + column) % 97 == 0) return {0, 0};
    if ((record * 7 + column) % 101 == 0) return {1, 0x20000000};
    if ((record + 3 * column) % 211 == 0) return {1, -1};
    return {1, 0};
}
double ValueOf(int record, int column) {
    return 10.0 * column + 5.0 * std::sin(0.001 * record);
}
double TimeOf(int record) {
    // Record 4999 is the first gap. NaN marks it, and BareExport then leaves the time and all
    // cells of that line empty.
    return record % kGapEvery == kGapEvery - 1 ? std::nan("") : kStart + record / 86400.0;
}

// A plant of one device with kChannels two-decimal channels, named as the
// bare side prints them.
struct TPlant : test::TestInstallation {
    std::vector<std::int32_t> numbers;
    TPlant() : TestInstallation(1, kChannels) {
        for (TInUnitV4* ch : channels) {
            // The size is read before the push below, so names start at Ch1 and match the header
            // BareExport prints.
            ch->Name = QStringLiteral("Ch%1").arg(numbers.size() + 1);
            numbers.push_back(ch->ID);
        }
    }
};

// Writes head, channel numbers and records without padding between them, in the machine's byte
// order. `numbers` must hold kChannels entries, or the records would not start at kDataOffset.
void WriteSpool(const QString& path, const std::vector<std::int32_t>& numbers, int records) {
    std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    const std::int32_t head[3] = {kChannels, kDataOffset, kRecordSize};
    std::fwrite(head, 4, 3, f);
    std::fwrite(numbers.data(), 4, numbers.size(), f);
    // Zeroed once and reused: the bytes between the fields are never written again, so they stay
    // zero in every record.
    std::vector<char> rec(kRecordSize, 0);
    for (int r = 0; r < records; ++r) {
        const double t = TimeOf(r);
        std::memcpy(rec.data(), &t, 8);
        for (int c = 0; c < kChannels; ++c) {
            char* p = rec.data() + 8 + 24 * c;
            const TCell cell = CellOf(r, c);
            const double v = ValueOf(r, c);
            p[0] = char(cell.valid);
            std::memcpy(p + 8, &v, 8);
            std::memcpy(p + 16, &cell.status, 4);
        }
        std::fwrite(rec.data(), 1, rec.size(), f);
    }
    std::fclose(f);
}

// Days since 1899-12-30 to a civil date (proleptic Gregorian).
void CivilFromDays(long long z, int& y, unsigned& m, unsigned& d) {
    // Years are counted from 1 March, which puts the leap day last. Day 46000 becomes 739899: era
    // 5, day 9414 of it, year 25, day 283, hence 2025-12-09.
    z += 719468 - 25569;  // days since 0000-03-01
    // Division truncates toward zero, so a negative day is shifted first to land in the earlier
    // 400-year era.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // From March on, every five months have 153 days, which lets one division find the month; 0 is
    // March.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next civil year.
    y = int(yy + (m <= 2));
}

// The bare side: the spool file read front to back in large blocks, each
// line printed with stdio.
void BareExport(const QString& spool, const QString& out, int records) {
    std::FILE* in = std::fopen(spool.toLocal8Bit().constData(), "rb");
    std::FILE* f = std::fopen(out.toLocal8Bit().constData(), "wb");
    std::vector<char> head(kDataOffset);
    // Only moves the file position to the first record; the layout itself comes from the
    // constants.
    if (std::fread(head.data(), 1, head.size(), in) != head.size()) return;
    std::fputs("Date and time", f);
    for (int c = 0; c < kChannels; ++c) std::fprintf(f, ",Ch%d [C]", c + 1);
    std::fputs("\r\n", f);
    constexpr int kBlock = 4096;
    std::vector<char> block(std::size_t(kBlock) * kRecordSize);
    for (int first = 0; first < records; first += kBlock) {
        // The last block may be short: 100,000 records make 24 full blocks and one of 1,696.
        const int n = std::min(kBlock, records - first);
        if (std::fread(block.data(), kRecordSize, std::size_t(n), in) != std::size_t(n)) break;
        for (int i = 0; i < n; ++i) {
            const char* rec = block.data() + std::size_t(i) * kRecordSize;
            double t;
            std::memcpy(&t, rec, 8);
            const bool gap = !std::isfinite(t);
            if (!gap) {
                const long long days = (long long)std::trunc(t);
                // Rounded to milliseconds before the seconds are cut off, since a second is no
                // exact fraction of a day and could otherwise print one too low.
                const long long ms = std::llround((t - std::trunc(t)) * 86400000.0);
                int y;
                unsigned m, d;
                CivilFromDays(days, y, m, d);
                const long long s = ms / 1000;
                std::fprintf(f, "%04d-%02u-%02u %02lld:%02lld:%02lld", y, m, d, s / 3600,
                             s / 60 % 60, s % 60);
            }
            for (int c = 0; c < kChannels; ++c) {
                const char* p = rec + 8 + 24 * c;
                double v;
                std::int32_t status;
                std::memcpy(&v, p + 8, 8);
                std::memcpy(&status, p + 16, 4);
                // Each case writes its own comma, so a missing cell still keeps its column. Record
                // 14, column 3 prints as "30.07 [>!]" in quotes; a status of -1 prints as question
                // marks.
                if (gap || p[0] == 0)
                    std::fputs(",", f);
                else if (status == 0)
                    std::fprintf(f, ",%.2f", v);
                else if (status == 0x20000000)
                    std::fprintf(f, ",\"%.2f [>!]\"", v);
                else
                    std::fputs(",\"???\"", f);
            }
            std::fputs("\r\n", f);
        }
    }
    std::fclose(f);
    std::fclose(in);
}

void BM_ReportExportCsv(benchmark::State& state) {
    const int records = int(state.range(0));
    TPlant plant;
    QTemporaryDir dir;
    const QString spool = dir.filePath(QStringLiteral("table.spool"));
    // Written once before the rounds, so both sides read the same file and its creation is not
    // timed.
    WriteSpool(spool, plant.numbers, records);
    const QString oursOut = dir.filePath(QStringLiteral("ours.csv"));
    const QString bareOut = dir.filePath(QStringLiteral("bare.csv"));
    // The thread is never started; its table file is the generated spool.
    TReportThr thr(plant.root.get(), nullptr, [] { return nullptr; });
    if (!thr.TableFile().Open(spool)) {
        state.SkipWithError("the spool file does not open");
        return;
    }
    long growthKb = 0;
    bench::RunPair(
        state,
        [&] {
            const long before = bench::ProcStatusKb("VmRSS:");
            // The peak restarts in each round of our side, so memory the baseline used earlier
            // does not count as growth. The largest growth of the rounds is kept.
            bench::ResetPeakMemory();
            TTableExport(&thr, QStringLiteral(","), 0).Write(oursOut);
            growthKb = std::max(growthKb, bench::ProcStatusKb("VmHWM:") - before);
        },
        [&] { BareExport(spool, bareOut, records); }, 2.0);
    QFile a(oursOut), b(bareOut);
    a.open(QIODevice::ReadOnly);
    b.open(QIODevice::ReadOnly);
    const QList<QByteArray> oursLines = a.readAll().split('\n');
    const QList<QByteArray> bareLines = b.readAll().split('\n');
    // Runs to the longer file; value() gives an empty line past the end, so surplus text on either
    // side shows up as a difference.
    for (qsizetype i = 0; i < std::max(oursLines.size(), bareLines.size()); ++i) {
        if (oursLines.value(i) == bareLines.value(i)) continue;
        // Static, so the text outlives this function for whoever holds the pointer.
        static std::string why;
        why = "the two sides wrote different files, line " + std::to_string(i + 1) + ": " +
              oursLines.value(i).toStdString() + " | " + bareLines.value(i).toStdString();
        state.SkipWithError(why.c_str());
        break;
    }
    state.counters["records"] = records;
    state.counters["rss_growth_MB"] = double(growthKb) / 1024.0;
}
// Manual time is needed because RunPair reports the time of our side itself. With three
// iterations, each median is the middle one of three rounds.
BENCHMARK(BM_ReportExportCsv)
    ->ArgName("records")
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tervane

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tervane::bench::RunBenchmarks(argc, argv);
}
