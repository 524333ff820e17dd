/*
 * Turns the version constants of the build into a struct, separate words or text, with
 * ProgramVersion as the one source for the other functions.
 */
#include "core/common/versionInfo.h"

#include "core/common/versionNumbers.h"

namespace tervane {

TVersionWords ProgramVersion() {
    return {TERVANE_VERSION_MAJOR, TERVANE_VERSION_MINOR, TERVANE_VERSION_RELEASE,
            TERVANE_VERSION_BUILD};
}

// The file name is ignored, so the result is true even for a file that does not exist.
bool GetFileVersionNumbers(const QString&, std::uint16_t& major, std::uint16_t& minor,
                           std::uint16_t& release, std::uint16_t& build) {
    const TVersionWords v = ProgramVersion();
    major = v.major;
    minor = v.minor;
    release = v.release;
    build = v.build;
    return true;
}

QString FullVersionText(const QString&) {
    const TVersionWords v = ProgramVersion();
    return QString::asprintf("%d.%d.%d.%d%s", v.major, v.minor, v.release, v.build, "");
}

QString ShortVersionText(const QString&) {
    const TVersionWords v = ProgramVersion();
    return QString::asprintf("%d.%d.%d", v.major, v.minor, v.release);
}

}  // namespace tervane
