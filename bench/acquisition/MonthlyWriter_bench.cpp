// The monthly file writer: a drain of 5000 queued readings into an existing
// month file in WAL mode, from the start of the writer thread until its rows
// are committed and the file closed. The baseline writes the same rows into
// a file of the same schema with bare SQLite: one prepared insert, one
// transaction, opened and closed around it.

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "acquisition/DBThr.h"
#include "bench/common/PairBench.h"
#include "core/model/DevListV4.h"
#include "core/model/MonthDB.h"
#include "core/model/TypeUnitV4.h"

namespace tervane {
namespace {

constexpr int kChannels = 50;
constexpr int kSeries = 100;  // 50 × 100 = 5000 rows per round
constexpr std::int32_t kPeriodSeconds = 60;

// One device of kChannels inputs.
struct TPlant {
    TPlant() {
        for (int i = 0; i < kChannels; ++i) {
            auto def = std::make_unique<TPomRegV4>();
            def->IDReg = i + 1;
            def->Name = QStringLiteral("T%1").arg(i + 1);
            type->AddInReg(std::move(def));
        }
        root = std::make_unique<TMainDBParamsV4>(&types, nullptr);
        TUnitV4* device = root->Units()->AddNewUnit(type.get(), 1);
        for (const auto& ch : device->InUnits()) {
            ch->MIN = -1e9;
            ch->MAX = 1e9;
            channels.push_back(ch.get());
        }
    }
    TTypeListV4 types;
    std::shared_ptr<TTypeV4> type = std::make_shared<TTypeV4>(1);
    std::unique_ptr<TMainDBParamsV4> root;
    std::vector<TInUnitV4*> channels;
};

struct TRow {
    std::int32_t id, channel;
    double time, value;
};

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Bare SQLite: open, one transaction, one prepared insert, commit, close.
bool BareWrite(const QByteArray& file, const std::vector<TRow>& rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* insert = nullptr;
    bool ok = Exec(db, "BEGIN") &&
              sqlite3_prepare_v2(db,
                                 "insert into Measure (ID, IDLogDev, MesDate, Measure, Error, "
                                 "IDChannel) values (?, ?, ?, ?, ?, ?)",
                                 -1, &insert, nullptr) == SQLITE_OK;
    for (std::size_t i = 0; ok && i < rows.size(); ++i) {
        const TRow& r = rows[i];
        sqlite3_bind_int(insert, 1, r.id);
        sqlite3_bind_int(insert, 2, r.channel);
        sqlite3_bind_double(insert, 3, r.time);
        sqlite3_bind_double(insert, 4, EncodeMeasure(r.value));
        sqlite3_bind_int(insert, 5, 0);
        sqlite3_bind_int(insert, 6, CTX_LIVE);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && Exec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

void BM_MonthlyFileWriter5000RowsWal(benchmark::State& state) {
    QTemporaryDir dir;
    TPlant plant;
    const QString ours = dir.path() + QStringLiteral("/ours/");
    const QString bare = dir.path() + QStringLiteral("/bare/");
    // Rows of the current month, so the writer's connection on the month of
    // the clock takes them all, as live rows go.
    const TDateTime monthStart = MonthStartOf(NowDateTime());
    const QByteArray bareFile = QFile::encodeName(MonthFileName(bare, monthStart));
    if (!dir.isValid() ||
        AccessDatabaseOperation(DBOP_CREATE, 2, MonthFileName(ours, monthStart), QString()) != 1 ||
        AccessDatabaseOperation(DBOP_CREATE, 2, MonthFileName(bare, monthStart), QString()) != 1) {
        state.SkipWithError("cannot create the month files");
        return;
    }
    const TDateTime period = EncodeTime(0, 0, kPeriodSeconds);

    std::vector<TRow> rows;
    std::unique_ptr<TDBThr> writer;
    int round = 0;
    bool failed = false;
    // Each round the next 5000 readings on the grid, queued untimed.
    auto prepare = [&] {
        writer.reset();
        writer = std::make_unique<TDBThr>(ours, plant.root.get());
        writer->SetPeriod(kPeriodSeconds);
        writer->EnableWriting();
        rows.clear();
        for (int s = 0; s < kSeries; ++s) {
            const TDateTime t = monthStart + (round * kSeries + s) * period;
            for (int c = 0; c < kChannels; ++c) {
                TInUnitV4* ch = plant.channels[std::size_t(c)];
                const double value = c + s * 0.5;
                ch->KeepPrevious(CTX_LIVE);
                ch->StoreReading(CTX_LIVE, t, value, 0);
                writer->QueueMeasurement(ch, CTX_LIVE);
                rows.push_back({std::int32_t(rows.size()), ch->ID, t, value});
            }
        }
        ++round;
    };
    auto oursSide = [&] {
        writer->Start();
        writer->Terminate();
        writer->WaitFor();
        failed = failed || writer->Failures() != 0;
    };
    auto bareSide = [&] { failed = !BareWrite(bareFile, rows) || failed; };
    bench::RunPair(state, oursSide, bareSide, 2.0, prepare);
    writer.reset();
    if (failed) state.SkipWithError("rows were not stored");
    state.counters["rows"] = double(kChannels * kSeries);
}
BENCHMARK(BM_MonthlyFileWriter5000RowsWal)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tervane

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return tervane::bench::RunBenchmarks(argc, argv);
}
