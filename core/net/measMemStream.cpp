/*
 * Writes the bytes of a report reply to a temporary file and reads such a file back as timed
 * records of channel samples. An object has one role at a time: CreateTemp and Write fill a file,
 * Close leaves it on disk, and Open checks a header and keeps the offsets that the read methods
 * use. Record r starts at dataOffset_ + r * recordSize_. Open, Close and the reads share
 * readMutex_, since they use one file position; CreateTemp and Write take no lock and belong to a
 * single writing thread.
 */
#include "core/net/measMemStream.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <QtEndian>
#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "core/common/DateTimeCodec.h"
#include "core/common/commonClass.h"
#include "core/common/statusLog.h"
#include "platform/Translate.h"

namespace tervane {

TmeasMemStream::~TmeasMemStream() {
    Close();
}

void TmeasMemStream::CreateTemp() {
    if (file_) throw std::logic_error("spool file still open");
    const QString name = MakeTempFileName();
    auto file = std::make_unique<QFile>(name);
    // Unbuffered, so a full disk shows at the write that hit it.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        const QString reason = file->errorString();
        QFile::remove(name);
        throw std::runtime_error(reason.toStdString());
    }
    // Set only once the file is open, so a throw above leaves the previous name and byte count in
    // place.
    fileName_ = name;
    file_ = std::move(file);
    written_ = 0;
}

int TmeasMemStream::Write(const void* buffer, std::size_t count) {
    if (!file_ || reading_) throw std::runtime_error("no spool file open for writing");
    if (count == 0) return 0;
    const qint64 written = file_->write(static_cast<const char*>(buffer), qint64(count));
    // A short write counts as a failure and is not added to written_, though part of its bytes may
    // already be in the file.
    if (written != qint64(count)) throw std::runtime_error(file_->errorString().toStdString());
    written_ += written;
    return 0;
}

qint64 TmeasMemStream::FreeSpace() const {
    if (!file_) return -1;
    const QStorageInfo storage(QFileInfo(fileName_).absolutePath());
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

void TmeasMemStream::Close() {
    if (!file_) return;
    std::lock_guard lock(readMutex_);
    file_->close();
    file_.reset();
    reading_ = false;
}

void TmeasMemStream::Discard() {
    if (!file_) return;
    Close();
    // Close keeps fileName_, which is why the file can still be removed here; FileName goes on
    // returning the name of the deleted file.
    QFile::remove(fileName_);
}

namespace {

constexpr qint64 kHeaderSize = 12;
constexpr qint64 kSampleSize = 24;
constexpr qint64 kTimeSize = 8;

std::int32_t Int32At(const char* p) {
    return qFromLittleEndian<std::int32_t>(p);
}
double DoubleAt(const char* p) {
    // The byte order is settled on the integer and the bits are then copied, as a cast between the
    // pointer types would break the aliasing rules.
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

void TmeasMemStream::ResetHeader() {
    fileSize_ = 0;
    recordCount_ = 0;
    channelCount_ = 0;
    dataOffset_ = 0;
    recordSize_ = 0;
    channelNumbers_.clear();
}

bool TmeasMemStream::Open(const QString& fileName) {
    // Close locks readMutex_ itself, so it has to run before the lock below: one thread cannot
    // take a std::mutex twice.
    Close();
    std::lock_guard lock(readMutex_);
    fileName_ = fileName;
    // Done before the first check, so a refused file leaves no counts from the one opened earlier.
    ResetHeader();
    badTimeReported_ = false;
    auto file = std::make_unique<QFile>(fileName);
    if (fileName.isEmpty() || !file->open(QIODevice::ReadOnly)) return false;
    char header[kHeaderSize];
    if (file->read(header, kHeaderSize) != kHeaderSize) return false;
    const std::int32_t n = Int32At(header);
    const std::int32_t offset = Int32At(header + 4);
    const std::int32_t size = Int32At(header + 8);
    // A header that cannot describe its own records is refused whole, so a
    // broken reply never reads past its channel block or its samples.
    if (n < 0 || n > kMaxChannels) return false;
    // For n = 2 the offset must be at least 12 + 4 * 2 = 20 and the record size at least 8 + 24 *
    // 2 = 56. Larger values pass, and the extra bytes are skipped. The lower bound on the size
    // also keeps the division below from dividing by zero.
    if (qint64(offset) < kHeaderSize + 4 * qint64(n)) return false;
    if (qint64(size) < kTimeSize + kSampleSize * qint64(n)) return false;
    QByteArray numbers = file->read(4 * qint64(n));
    if (numbers.size() != 4 * qint64(n)) return false;
    const qint64 fileSize = file->size();
    channelNumbers_.resize(n);
    for (std::int32_t c = 0; c < n; ++c) channelNumbers_[c] = Int32At(numbers.constData() + 4 * c);
    fileSize_ = fileSize;
    channelCount_ = n;
    dataOffset_ = offset;
    recordSize_ = size;
    // Whole records behind the data offset; a cut last record is not shown.
    const qint64 records = fileSize > offset ? (fileSize - offset) / size : 0;
    // A file of 200 bytes with offset 20 and record size 56 gives 180 / 56 = 3 records, and the
    // last 12 bytes are ignored. The cap keeps the count within the 32-bit record index.
    recordCount_ = std::int32_t(std::min<qint64>(records, INT32_MAX));
    file_ = std::move(file);
    reading_ = true;
    return true;
}

bool TmeasMemStream::ReadAt(qint64 offset, char* buffer, qint64 count) {
    // Cleared first, so whatever a short or failed read does not fill is decoded as zeros. The
    // read methods rely on this and do not look at the result. The caller must hold readMutex_.
    std::memset(buffer, 0, std::size_t(count));
    if (!file_ || !file_->seek(offset)) return false;
    return file_->read(buffer, count) > 0;
}

bool TmeasMemStream::CheckTime(double& time) {
    if (IsDateTimeInRange(time)) return true;
    // The caller's time is overwritten, so a value out of range does not get past this point. Open
    // resets the flag, which limits the message to one per opened file.
    time = 0;
    if (!badTimeReported_)
        AddAlarmLog(Tr("Report data hold records with an invalid time; shown as gaps."), false);
    badTimeReported_ = true;
    return false;
}

int TmeasMemStream::ReadTime(std::int32_t record, double& time) {
    std::lock_guard lock(readMutex_);
    if (!reading_ || record < 0 || record >= recordCount_) return -1;
    char bytes[kTimeSize];
    // The product needs 64 bits: record 50000000 of 56 bytes lies 2800000000 bytes in, beyond the
    // 32-bit range.
    ReadAt(dataOffset_ + qint64(record) * recordSize_, bytes, kTimeSize);
    time = DoubleAt(bytes);
    return CheckTime(time) ? 0 : 1;
}

int TmeasMemStream::ReadRecordSamples(std::int32_t record, double& time,
                                      QVector<TmeasSample>& samples) {
    std::lock_guard lock(readMutex_);
    if (!reading_ || record < 0 || record >= recordCount_) return -1;
    const qint64 length = kTimeSize + kSampleSize * channelCount_;
    QByteArray bytes(length, '\0');
    ReadAt(dataOffset_ + qint64(record) * recordSize_, bytes.data(), length);
    time = DoubleAt(bytes.constData());
    samples.resize(channelCount_);
    if (!CheckTime(time)) {
        // A gap returns 0 here, unlike in ReadTime, so the caller recognises it by the zero time
        // and the empty samples.
        samples.fill(TmeasSample{});
        return 0;
    }
    for (std::int32_t c = 0; c < channelCount_; ++c) {
        const char* p = bytes.constData() + kTimeSize + kSampleSize * c;
        // Value and status are passed on as stored even when valid is 0; ReadCell and ReadBlock
        // give zeros in that case.
        samples[c].valid = std::uint8_t(p[0]);
        samples[c].value = DoubleAt(p + 8);
        samples[c].status = Int32At(p + 16);
    }
    return 0;
}

int TmeasMemStream::ReadCell(std::int32_t record, std::int32_t column, TmeasSample& sample) {
    std::lock_guard lock(readMutex_);
    if (!reading_ || record < 0 || record >= recordCount_) return -1;
    if (column < 0 || column >= channelCount_) return -1;
    const qint64 at = dataOffset_ + qint64(record) * recordSize_ + kTimeSize + kSampleSize * column;
    if (at >= fileSize_) return -1;
    char timeBytes[kTimeSize];
    ReadAt(dataOffset_ + qint64(record) * recordSize_, timeBytes, kTimeSize);
    double time = DoubleAt(timeBytes);
    char bytes[kSampleSize];
    ReadAt(at, bytes, kSampleSize);
    // An empty cell is settled before its time is checked, so it does not set off the message
    // about invalid times.
    if (bytes[0] == 0 || !CheckTime(time)) {
        sample = TmeasSample{};
        return 1;
    }
    sample.valid = std::uint8_t(bytes[0]);
    sample.value = DoubleAt(bytes + 8);
    sample.status = Int32At(bytes + 16);
    return 0;
}

int TmeasMemStream::ReadBlock(std::int32_t first, std::int32_t count, TmeasBlock& block) {
    std::lock_guard lock(readMutex_);
    block.first = first;
    // Set before the range check, so after -1 the block counts as empty even though its vectors
    // keep their old contents.
    block.count = 0;
    if (!reading_ || first < 0 || first >= recordCount_) return -1;
    // With 100 records, first 95 and count 20 this gives 5. A count of zero or less gives 0, which
    // is not an error.
    const std::int32_t n = std::max(0, std::min(count, recordCount_ - first));
    blockBytes_.resize(qsizetype(n) * recordSize_);
    ReadAt(dataOffset_ + qint64(first) * recordSize_, blockBytes_.data(), blockBytes_.size());
    const std::size_t channels = std::size_t(channelCount_);
    block.times.resize(std::size_t(n));
    block.gaps.resize(std::size_t(n));
    block.samples.resize(std::size_t(n) * channels);
    for (std::int32_t r = 0; r < n; ++r) {
        const char* record = blockBytes_.constData() + qsizetype(r) * recordSize_;
        double time = DoubleAt(record);
        const bool gap = !CheckTime(time);
        block.times[std::size_t(r)] = time;
        block.gaps[std::size_t(r)] = gap;
        // The two sides have different strides: with 2 channels and 56-byte records, record 3
        // starts at sample 6 here and at byte 168 in the buffer.
        TmeasSample* out = block.samples.data() + std::size_t(r) * channels;
        for (std::size_t c = 0; c < channels; ++c) {
            const char* p = record + kTimeSize + kSampleSize * qint64(c);
            if (gap || p[0] == 0) {
                out[c] = TmeasSample{};
                continue;
            }
            out[c].valid = std::uint8_t(p[0]);
            out[c].value = DoubleAt(p + 8);
            out[c].status = Int32At(p + 16);
        }
    }
    block.count = n;
    // Adding this to first gives the start of the next block; once that reaches the record count,
    // the next call returns -1, which can end a loop.
    return n;
}

}  // namespace tervane
