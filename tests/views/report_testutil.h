/*
 * Builds spool files in memory and stands in for the server that delivers them. MakeSpool lays out
 * a header, the channel numbers and fixed-size records, all little-endian. FakeQuerySource takes a
 * report query, gets the bytes from a test's callback, writes them to a temporary file and then
 * sets the caller's event. Its mutex covers the request and the accessor methods, as the worker
 * thread and the test both use it.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QVector>
#include <QtEndian>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "core/net/TcpClientIface.h"
#include "core/net/measMemStream.h"
#include "platform/Events.h"

namespace tervane::test {

struct SpoolCell {
    std::uint8_t valid = 1;
    double value = 0;
    std::int32_t status = 0;
};
struct SpoolRecord {
    double time = 0;
    std::vector<SpoolCell> cells;
};

// Does not grow the array: four bytes from the given position must already exist.
inline void PutInt(QByteArray& b, qsizetype at, std::int32_t v) {
    qToLittleEndian<std::int32_t>(v, b.data() + at);
}
inline void PutDouble(QByteArray& b, qsizetype at, double v) {
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    qToLittleEndian<quint64>(bits, b.data() + at);
}

// The bytes of a spool file; pad widens the header and every record, as a
// server may.
inline QByteArray MakeSpool(const QVector<std::int32_t>& channels,
                            const std::vector<SpoolRecord>& records, int pad = 0) {
    // For two channels without pad the records start at 12 + 8 = 20 and each takes 8 + 48 = 56
    // bytes: the time, then 24 bytes per channel.
    const int n = int(channels.size());
    const int offset = 12 + 4 * n + pad;
    const int size = 8 + 24 * n + pad;
    // The zero fill makes a cell that the caller leaves out read as one without a sample.
    QByteArray b(offset + size * qsizetype(records.size()), '\0');
    PutInt(b, 0, n);
    PutInt(b, 4, offset);
    PutInt(b, 8, size);
    for (int c = 0; c < n; ++c) PutInt(b, 12 + 4 * c, channels[c]);
    for (std::size_t r = 0; r < records.size(); ++r) {
        const qsizetype at = offset + qsizetype(r) * size;
        PutDouble(b, at, records[r].time);
        // Cells beyond the channel count are dropped, as they would run into the next record.
        for (std::size_t c = 0; c < records[r].cells.size() && int(c) < n; ++c) {
            const SpoolCell& cell = records[r].cells[c];
            // Within a cell the valid byte is at 0, the value at 8 and the status at 16.
            const qsizetype s = at + 8 + 24 * qsizetype(c);
            b[s] = char(cell.valid);
            b[s + 1] = char(0x5A);  // spare bytes are not read
            PutDouble(b, s + 8, cell.value);
            PutInt(b, s + 16, cell.status);
        }
    }
    return b;
}

// A server that answers report queries from a callback, writing the reply
// as the link thread does: a fresh spool file, then the reply event.
class FakeQuerySource : public ITcpClient {
  public:
    int Connect(const QString&, int) override { return 0; }
    void StartLink() override {}
    bool Connected() const override { return true; }

    // Runs wholly on the caller's thread, so the reply is complete before the call returns.
    void RequestQuery(const QVector<std::int32_t>& channels, std::uint8_t flag, TDateTime start,
                      TDateTime end, TEvent* replyEvent) override {
        std::lock_guard lock(mutex);
        ++queries;
        lastChannels = channels;
        lastFlag = flag;
        lastStart = start;
        lastEnd = end;
        if (!answer) return;  // a server that never finishes its reply
        TmeasMemStream out;
        out.CreateTemp();
        const QByteArray bytes = answer(channels);
        out.Write(bytes.constData(), std::size_t(bytes.size()));
        out.Close();
        fileName = out.FileName();
        files.push_back(fileName);
        // Set last, because the waiting side may ask for the file name and open the file as soon
        // as it wakes.
        replyEvent->Set();
    }
    QString ReplyFileName() const override {
        std::lock_guard lock(mutex);
        return fileName;
    }
    int Queries() const {
        std::lock_guard lock(mutex);
        return queries;
    }

    mutable std::mutex mutex;
    // Tests assign this without the mutex, so it has to be in place before a request can arrive.
    // Left empty, queries are counted but never answered.
    std::function<QByteArray(const QVector<std::int32_t>&)> answer;
    int queries = 0;
    QVector<std::int32_t> lastChannels;
    std::uint8_t lastFlag = 0xFF;
    TDateTime lastStart = 0, lastEnd = 0;
    QString fileName;
    // Every reply file handed out, so that a test can check afterwards that the worker deleted
    // them.
    std::vector<QString> files;
};

}  // namespace tervane::test
