#pragma once

#include <QString>
#include <cstdint>

namespace tervane {

class TReportThr;

// Writes the built report table to a file: a header line, then one line per
// record, fields apart by the separator, lines ending in CR LF, in the
// character set of the user's locale. Runs on the thread that may read the
// table file (the GUI while the table is shown ready).
class TTableExport {
  public:
    TTableExport(TReportThr* thr, QString separator, std::int32_t options);
    // Throws std::runtime_error when the file cannot be written; without a
    // thread or records the file is empty.
    void Write(const QString& fileName);

  private:
    TReportThr* thr_;  // not owned; may be null
    QString sep_;
    std::int32_t options_;
};

}  // namespace tervane
