#pragma once

#include <QString>

namespace tervane {

// Serial ports keep the platform's COM numbers: COM n is the device named by
// the user setting "COMPorts/COM<n>", by default /dev/ttyS<n-1>.
QString ComPortDevicePath(int comNumber);
// "\\.\COM3" or "COM3" -> 3; 0 when the name is no COM name.
int ComNumberFromName(const QString& name);
// A COM name becomes its device; any other name is taken as a device path.
QString SerialDeviceFromName(const QString& name);

}  // namespace tervane
