#include "core/net/measMemStream.h"

#include <stdexcept>

#include "core/common/commonClass.h"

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
    fileName_ = name;
    file_ = std::move(file);
}

int TmeasMemStream::Write(const void* buffer, std::size_t count) {
    if (!file_) throw std::runtime_error("no spool file open");
    if (count == 0) return 0;
    const qint64 written = file_->write(static_cast<const char*>(buffer), qint64(count));
    if (written != qint64(count)) throw std::runtime_error(file_->errorString().toStdString());
    return 0;
}

void TmeasMemStream::Close() {
    if (!file_) return;
    file_->close();
    file_.reset();
}

void TmeasMemStream::Discard() {
    if (!file_) return;
    Close();
    QFile::remove(fileName_);
}

}  // namespace tervane
