// Resident memory of the benchmark process, from /proc/self.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <cstring>

namespace tervane::bench {

// A size line of /proc/self/status in kB ("VmRSS:" now, "VmHWM:" the peak).
inline long ProcStatusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(std::strlen(key))).trimmed().split(' ')[0].toLong();
    return 0;
}

// Starts the peak over from the present size (the kernel's clear_refs 5), so
// the peak of one piece of work can be read alone.
inline void ResetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

}  // namespace tervane::bench
