#pragma once

#include <QString>
#include <cstdint>

namespace tervane {

// The program's version words (major, minor, release, build), sent in the
// log-on request and shown in the about frame and the splash.
struct TVersionWords {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t release = 0;
    std::uint16_t build = 0;
};

// The version this build carries; the file name is kept for the callers that
// name a program file, every program file here carries the build's version.
TVersionWords ProgramVersion();
bool GetFileVersionNumbers(const QString& fileName, std::uint16_t& major, std::uint16_t& minor,
                           std::uint16_t& release, std::uint16_t& build);
QString FullVersionText(const QString& fileName = {});
QString ShortVersionText(const QString& fileName = {});

}  // namespace tervane
