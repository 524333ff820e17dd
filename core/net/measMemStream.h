#pragma once

#include <QFile>
#include <QString>
#include <QVector>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tervane {

// One cell of a spool file record as stored.
struct TmeasSample {
    std::uint8_t valid = 0;
    double value = 0;
    std::int32_t status = 0;
};

// A run of whole records of a spool file, read in one go. A sample without
// a value (valid 0) and every sample of a record without a time (a gap) is
// all zeros, as ReadCell gives them.
struct TmeasBlock {
    std::int32_t first = 0;
    std::int32_t count = 0;
    std::vector<double> times;         // per record; 0 for a gap
    std::vector<std::uint8_t> gaps;    // per record
    std::vector<TmeasSample> samples;  // count * channels, record by record
};

// A report spool file: the bytes of one query's reply, written as they come
// (CreateTemp, Write, Close), and read back record by record (Open, Read*).
// Layout, little-endian: int32 channel count N, int32 data offset, int32
// record size, N int32 channel numbers; each record a double time and N
// 24-byte samples (byte valid, 7 spare, double value, int32 status, 4 spare).
//
// The reading side has one lock (readMutex_): a seek and its read go
// together, so the report thread and the GUI thread may both read.
class TmeasMemStream {
  public:
    TmeasMemStream() = default;
    ~TmeasMemStream();
    TmeasMemStream(const TmeasMemStream&) = delete;
    TmeasMemStream& operator=(const TmeasMemStream&) = delete;

    // A new "~CL" file in the temporary folder (exclusive, mode 0600), open
    // for writing. Throws std::runtime_error when it cannot be made. An open
    // file must be closed first.
    void CreateTemp();
    // Appends at the end of the open file; throws std::runtime_error when
    // nothing is open or the bytes cannot be written. Returns 0.
    int Write(const void* buffer, std::size_t count);
    // Closes the open file, which stays on disk; without one, nothing.
    void Close();
    // Closes and deletes the open file: a reply that will not be completed.
    void Discard();
    bool IsOpen() const { return file_ != nullptr; }
    // Bytes written to the open file so far.
    qint64 Written() const { return written_; }
    // What the folder of the open file can still take, or -1 when unknown.
    qint64 FreeSpace() const;
    // The file last created or opened, also after it was closed.
    const QString& FileName() const { return fileName_; }

    // The most channels a file may name; a larger count is a broken header.
    static constexpr std::int32_t kMaxChannels = 65536;

    // Opens a spool file read-only and reads its header. False (and nothing
    // open, no records, no channels) when the file cannot be opened or its
    // header is short or inconsistent. Only whole records are counted.
    bool Open(const QString& fileName);
    std::int32_t RecordCount() const { return recordCount_; }
    std::int32_t ChannelCount() const { return channelCount_; }
    std::int32_t DataOffset() const { return dataOffset_; }
    std::int32_t RecordSize() const { return recordSize_; }
    const QVector<std::int32_t>& ChannelNumbers() const { return channelNumbers_; }
    // A record whose time is no date (not finite, out of range) is a gap:
    // time 0 and no samples; the first one of a file says so in the status log.
    // 0, 1 for a gap, or -1 for a record outside the file.
    int ReadTime(std::int32_t record, double& time);
    // A whole record: its time and one sample per channel. 0, or -1 for a
    // record outside the file.
    int ReadRecordSamples(std::int32_t record, double& time, QVector<TmeasSample>& samples);
    // One cell: 0 valid, 1 no sample (zeros; also in a gap), -1 outside the file.
    int ReadCell(std::int32_t record, std::int32_t column, TmeasSample& sample);
    // Up to `count` records from `first` on, with one seek and one read: the
    // way to go through a whole file. The number read, or -1 for a first
    // record outside the file.
    int ReadBlock(std::int32_t first, std::int32_t count, TmeasBlock& block);

  private:
    void ResetHeader();
    // Reads at an offset; bytes past the end are zero. False when nothing
    // could be read at all.
    bool ReadAt(qint64 offset, char* buffer, qint64 count);
    // False for a time that is no date; notes the first one of the file.
    bool CheckTime(double& time);

    std::unique_ptr<QFile> file_;
    QString fileName_;
    bool reading_ = false;
    qint64 written_ = 0;
    bool badTimeReported_ = false;
    std::mutex readMutex_;
    QByteArray blockBytes_;  // ReadBlock's buffer, under readMutex_
    qint64 fileSize_ = 0;
    std::int32_t recordCount_ = 0;
    std::int32_t channelCount_ = 0;
    std::int32_t dataOffset_ = 0;
    std::int32_t recordSize_ = 0;
    QVector<std::int32_t> channelNumbers_;
};

}  // namespace tervane
