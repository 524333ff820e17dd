#include "views/TableExport.h"

#include <langinfo.h>
#include <QFile>
#include <QLocale>

#include <limits>
#include <stdexcept>
#include <vector>

#include "core/common/DateTimeCodec.h"
#include "platform/Translate.h"
#include "views/PrintReport.h"
#include "views/ReportThr.h"

namespace tervane {
namespace {

// Records read at a time: about a megabyte of a ten-channel table.
constexpr std::int32_t kBlockRecords = 4096;
// Characters gathered before they are encoded and written.
constexpr qsizetype kFlushChars = 65536;

// The date and time texts of record times. The local-time conversion (which
// looks at the zone file each time) runs once a day: on a day whose clock
// does not change, the date text is kept and the time of day written as it
// is. On a day with a change every time goes through the conversion, so a
// time in a skipped hour comes out as the conversion gives it.
class TDateTexts {
  public:
    explicit TDateTexts(QString separator) : sep_(std::move(separator)) {}

    // A checked time (not a gap).
    void Append(QString& out, TDateTime time) {
        qint64 days = 0, msecs = 0;
        SplitDateTime(time, days, msecs);
        if (days != day_) NewDay(days);
        if (!plain_) {
            const QDateTime local = FromDateTime(time);
            out += local.toString(QStringLiteral("yyyy-MM-dd"));
            out += sep_;
            out += local.toString(QStringLiteral("hh:mm:ss"));
            return;
        }
        out += dayText_;
        const int s = int(msecs / 1000);
        const char text[8] = {char('0' + s / 36000),   char('0' + s / 3600 % 10), ':',
                              char('0' + s / 600 % 6), char('0' + s / 60 % 10),   ':',
                              char('0' + s % 60 / 10), char('0' + s % 10)};
        out += QLatin1StringView(text, 8);
    }

  private:
    void NewDay(qint64 days) {
        day_ = days;
        const QDate date = QDate(1899, 12, 30).addDays(days);
        const QTime last(23, 59, 59, 999);
        const QDateTime start(date, QTime(0, 0));
        const QDateTime end(date, last);
        plain_ = start.isValid() && end.isValid() && start.date() == date &&
                 start.time() == QTime(0, 0) && end.date() == date && end.time() == last &&
                 start.msecsTo(end) == last.msecsSinceStartOfDay();
        dayText_ = date.toString(QStringLiteral("yyyy-MM-dd")) + sep_;
    }

    QString sep_;
    qint64 day_ = std::numeric_limits<qint64>::min();
    bool plain_ = false;
    QString dayText_;  // with the separator
};

}  // namespace

TTableExport::TTableExport(TReportThr* thr, QString separator, std::int32_t options)
    : thr_(thr), sep_(std::move(separator)), options_(options) {}

void TTableExport::Write(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(file.errorString().toLocal8Bit().toStdString());
    const bool split = (options_ & RO_SPLIT_DATE_TIME) != 0;
    QString out;
    out.reserve(kFlushChars + 4096);
    const auto flush = [&] {
        // The character set of the user's locale, as other programs there read it.
        const QByteArray bytes = TPrintRep::EncodeText(out, nl_langinfo(CODESET));
        if (file.write(bytes) != bytes.size())
            throw std::runtime_error(file.errorString().toLocal8Bit().toStdString());
        out.clear();
    };
    TmeasMemReader* table = thr_ ? &thr_->TableFile() : nullptr;
    const int records = table ? table->RecordCount() : 0;
    const int columns = table ? table->ChannelCount() : 0;
    if (records > 0) {
        out += split ? Tr("Date") + sep_ + Tr("Time") : Tr("Date and time");
        for (int c = 0; c < columns; ++c) {
            QString header;
            thr_->HeaderCellText(header, c);
            out += sep_;
            TPrintRep::AppendExportField(out, header, false, sep_);
        }
        out += QStringLiteral("\r\n");
    }
    // What every cell of a column shares, looked up once.
    std::vector<const TInUnitV4*> channels;
    std::vector<int> decimals;
    for (int c = 0; c < columns; ++c) {
        channels.push_back(table->ChannelAt(c));
        decimals.push_back(TReportThr::CellDecimals(channels.back()));
    }
    const QString point = QLocale().decimalPoint();
    TDateTexts dates(split ? sep_ : QStringLiteral(" "));
    TmeasBlock block;
    QString cell;
    for (std::int32_t first = 0; first < records; first += block.count) {
        if (table->ReadBlock(first, kBlockRecords, block) <= 0) break;
        for (std::int32_t r = 0; r < block.count; ++r) {
            // A record without a time has an empty date and empty cells.
            if (!block.gaps[std::size_t(r)]) dates.Append(out, block.times[std::size_t(r)]);
            const TmeasSample* samples = block.samples.data() + std::size_t(r) * columns;
            for (int c = 0; c < columns; ++c) {
                out += sep_;
                if (samples[c].valid == 0) continue;
                bool quoted = false;
                TReportThr::FormatValueCellParts(cell, quoted, channels[std::size_t(c)],
                                                 decimals[std::size_t(c)], point, samples[c].value,
                                                 samples[c].status, options_);
                TPrintRep::AppendExportField(out, cell, quoted, sep_);
            }
            out += QStringLiteral("\r\n");
            if (out.size() > kFlushChars) flush();
        }
    }
    flush();
    if (!file.flush()) throw std::runtime_error(file.errorString().toLocal8Bit().toStdString());
    file.close();
}

}  // namespace tervane
