#pragma once

#include <QFile>
#include <QString>
#include <cstddef>
#include <memory>

namespace tervane {

// A report spool file: the bytes of one query's reply, written as they come.
// The writer side only: a new temporary file, appended chunks, close.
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
    // The file last created, also after it was closed.
    const QString& FileName() const { return fileName_; }

  private:
    std::unique_ptr<QFile> file_;
    QString fileName_;
};

}  // namespace tervane
