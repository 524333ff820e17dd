// A report spool file as the server's reply leaves it, read record by record.
#include <QTemporaryDir>

#include "core/net/measMemStream.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tervane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("~CLfuzz.tmp"));
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    TmeasMemStream stream;
    if (stream.Open(name)) {
        QVector<TmeasSample> samples;
        // Every record and cell near both ends of the file.
        const std::int32_t records = stream.RecordCount();
        for (std::int32_t r : {0, 1, records / 2, records - 2, records - 1, records}) {
            double time = 0;
            stream.ReadTime(r, time);
            stream.ReadRecordSamples(r, time, samples);
            for (std::int32_t c : {0, stream.ChannelCount() - 1, stream.ChannelCount()}) {
                TmeasSample sample;
                stream.ReadCell(r, c, sample);
            }
        }
    }
    fuzz::ForgetStatusLines();
    return 0;
}
