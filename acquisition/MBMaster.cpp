/*
 * Loads the Modbus RTU library at run time and puts a guarded call in front of each library
 * function the program uses. Load binds the functions into a local table and keeps it only when
 * the required ones are present. Open then turns a port name into a device and has the library
 * fill in master_, the handle the later calls pass back. Until Open has succeeded, the setters do
 * nothing and the blocking requests answer as if the device had stayed silent. The library must
 * stay loaded while mb_ can still be called, so the destructor closes the port first.
 */
#include "acquisition/MBMaster.h"

#include <dlfcn.h>

#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "platform/SerialPorts.h"

namespace tervane {
namespace {

// The index is the status code itself, so the order must follow the codes; AskStatusName relies on
// there being ten entries.
constexpr const char* kAskStatusNames[] = {
    "mbASK_notExist", "mbASK_pending", "mbASK_processing", "mbASK_retry", "mbASK_done",
    "mbASK_timeout",  "mbASK_error",   "mbANS_crcError",   "mbANS_ok",    "mbANS_exception",
};

// dlsym gives null for a missing name and nothing is reported here; Load looks for the nulls
// afterwards.
template <typename F>
void Bind(void* library, const char* name, F& entry) {
    entry = reinterpret_cast<F>(dlsym(library, name));
}

}  // namespace

QString AskStatusName(int32_t code) {
    // The range check protects the array access. Code 5 gives "MBASK_TIMEOUT", while -1 and 10
    // give the unknown text.
    if (code < 0 || code > 9) return QStringLiteral("MBSTAT_UNKNOWN");
    return QString::fromLatin1(kAskStatusNames[code]).toUpper();
}

TMBMasterRTU::TMBMasterRTU(QObject* owner, const QString& libraryPath) : QObject(owner) {
    Load(libraryPath);
}

TMBMasterRTU::~TMBMasterRTU() {
    // Close calls through mb_, whose pointers lead into the library, so it has to come before
    // dlclose.
    Close();
    if (library_ != nullptr) dlclose(library_);
}

QString TMBMasterRTU::DefaultLibraryPath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("modbus.so"));
}

void TMBMasterRTU::Load(const QString& libraryPath) {
    // Only an absolute path: a bare name would search the library path.
    if (!QDir::isAbsolutePath(libraryPath)) {
        loadError_ = QStringLiteral("not an absolute path: %1").arg(libraryPath);
        return;
    }
    // RTLD_NOW resolves the library's function references here, so a missing dependency shows up
    // as a load error and not in the middle of a later call. RTLD_LOCAL keeps its symbols from
    // being used to resolve other libraries.
    void* library = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        loadError_ = QString::fromLocal8Bit(dlerror());
        return;
    }
    // Filled locally and copied to mb_ only at the end, so a rejected library leaves no pointers
    // behind into unloaded code.
    EntryPoints mb;
    Bind(library, "OpenModBusRTUMaster", mb.OpenModBusRTUMaster);
    Bind(library, "CloseModBusRTUMaster", mb.CloseModBusRTUMaster);
    Bind(library, "setCOMSpeed", mb.setCOMSpeed);
    Bind(library, "AskForHoldRegisters", mb.AskForHoldRegisters);
    Bind(library, "AskForInputRegisters", mb.AskForInputRegisters);
    Bind(library, "WriteSingleRegister", mb.WriteSingleRegister);
    Bind(library, "GetHoldRegisters", mb.GetHoldRegisters);
    Bind(library, "GetEventID", mb.GetEventID);
    Bind(library, "SetMBTimeouts", mb.SetMBTimeouts);
    Bind(library, "SetMBnoRetry", mb.SetMBnoRetry);
    Bind(library, "GetEvent", mb.GetEvent);
    Bind(library, "AskForWaitHoldRegisters", mb.AskForWaitHoldRegisters);
    Bind(library, "WriteWaitSingleRegister", mb.WriteWaitSingleRegister);
    Bind(library, "WriteWaitMultiRegisters", mb.WriteWaitMultiRegisters);
    Bind(library, "GetAskStatus", mb.GetAskStatus);
    Bind(library, "GetExceptionCode", mb.GetExceptionCode);
    Bind(library, "setCharSpace", mb.setCharSpace);
    Bind(library, "CRC_Count", mb.CRC_Count);
    // A library that lacks any entry point the program calls counts as no
    // library: a half-bound master would fail only once a call reached it.
    const std::pair<const char*, bool> used[] = {
        {"OpenModBusRTUMaster", mb.OpenModBusRTUMaster != nullptr},
        {"CloseModBusRTUMaster", mb.CloseModBusRTUMaster != nullptr},
        {"setCOMSpeed", mb.setCOMSpeed != nullptr},
        {"SetMBTimeouts", mb.SetMBTimeouts != nullptr},
        {"SetMBnoRetry", mb.SetMBnoRetry != nullptr},
        {"WriteSingleRegister", mb.WriteSingleRegister != nullptr},
        {"AskForWaitHoldRegisters", mb.AskForWaitHoldRegisters != nullptr},
        {"WriteWaitSingleRegister", mb.WriteWaitSingleRegister != nullptr},
    };
    for (const auto& [name, bound] : used) {
        if (!bound) {
            loadError_ = QStringLiteral("%1 lacks %2").arg(libraryPath, QLatin1String(name));
            dlclose(library);
            return;
        }
    }
    library_ = library;
    mb_ = mb;
}

bool TMBMasterRTU::Open(const QString& portName) {
    // An open port is kept whatever portName says; changing to another port needs Close first.
    if (opened_) return true;
    if (library_ == nullptr) return false;
    // COM names map to devices here, through the user's settings; the
    // library itself knows only its default mapping.
    const QString device = SerialDeviceFromName(portName);
    if (device.isEmpty()) return false;
    if (mb_.OpenModBusRTUMaster(&master_, QFile::encodeName(device).constData()) != 1) return false;
    opened_ = true;
    return true;
}

int32_t TMBMasterRTU::Close() {
    // The test is on the library, not on opened_, so the library's close function is called even
    // when no port was opened. opened_ falls only when the library answers 1.
    if (library_ == nullptr) return 0;
    if (mb_.CloseModBusRTUMaster(&master_) != 1) return 0;
    opened_ = false;
    return 1;
}

void TMBMasterRTU::SetCOMSpeed(int32_t baud) {
    if (opened_) mb_.setCOMSpeed(master_, baud);
}

void TMBMasterRTU::SetMBTimeouts(int32_t ms) {
    if (opened_) mb_.SetMBTimeouts(master_, ms);
}

void TMBMasterRTU::SetMBnoRetry(int32_t count) {
    if (opened_) mb_.SetMBnoRetry(master_, count);
}

void TMBMasterRTU::WriteSingleRegister(uint8_t address, uint16_t reg, uint16_t value) {
    if (opened_) mb_.WriteSingleRegister(master_, address, reg, value);
}

int32_t TMBMasterRTU::AskForWaitHoldRegisters(uint8_t address, uint16_t first, uint16_t count,
                                              uint16_t* words) {
    // A closed port looks like a device that does not answer, so callers need no separate case for
    // it.
    if (!opened_) return mbASK_timeout;
    return mb_.AskForWaitHoldRegisters(master_, address, first, count, words);
}

int32_t TMBMasterRTU::WriteWaitSingleRegister(uint8_t address, uint16_t reg, uint16_t value) {
    if (!opened_) return mbASK_timeout;
    return mb_.WriteWaitSingleRegister(master_, address, reg, value);
}

}  // namespace tervane
