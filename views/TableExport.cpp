#include "views/TableExport.h"

#include <langinfo.h>
#include <QFile>

#include <stdexcept>

#include "platform/Translate.h"
#include "views/PrintReport.h"
#include "views/ReportThr.h"

namespace tervane {

TTableExport::TTableExport(TReportThr* thr, QString separator, std::int32_t options)
    : thr_(thr), sep_(std::move(separator)), options_(options) {}

void TTableExport::Write(const QString& fileName) {
    TReportThr* thr = thr_;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(file.errorString().toLocal8Bit().toStdString());
    const QString& sep = sep_;
    const std::int32_t options = options_;
    const bool split = (options & RO_SPLIT_DATE_TIME) != 0;
    const QString dateSep = split ? sep : QStringLiteral(" ");
    QString out;
    const auto flush = [&] {
        // The character set of the user's locale, as other programs there read it.
        const QByteArray bytes = TPrintRep::EncodeText(out, nl_langinfo(CODESET));
        if (file.write(bytes) != bytes.size())
            throw std::runtime_error(file.errorString().toLocal8Bit().toStdString());
        out.clear();
    };
    TmeasMemReader* table = thr ? &thr->TableFile() : nullptr;
    const int records = table ? table->RecordCount() : 0;
    const int columns = table ? table->ChannelCount() : 0;
    if (records > 0) {
        out += split ? Tr("Date") + sep + Tr("Time") : Tr("Date and time");
        for (int c = 0; c < columns; ++c) {
            QString header;
            thr->HeaderCellText(header, c);
            out += sep + TPrintRep::ExportField(header, false, sep);
        }
        out += QStringLiteral("\r\n");
    }
    for (int r = 0; r < records; ++r) {
        QString date;
        thr->FormatDateCell(date, r, dateSep);
        out += date;
        for (int c = 0; c < columns; ++c) {
            double value = 0;
            std::int32_t status = 0;
            TInUnitV4* channel = nullptr;
            QString plain, quoted;
            if (table->ReadSample(r, c, value, status, channel) == 0) {
                TReportThr::FormatValueCell(plain, channel, value, status, false, options);
                TReportThr::FormatValueCell(quoted, channel, value, status, true, options);
            }
            out += sep + TPrintRep::ExportField(plain, quoted != plain, sep);
        }
        out += QStringLiteral("\r\n");
        if (out.size() > 65536) flush();
    }
    flush();
    if (!file.flush()) throw std::runtime_error(file.errorString().toLocal8Bit().toStdString());
    file.close();
}

}  // namespace tervane
