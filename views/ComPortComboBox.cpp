/*
 * Fills three fixed-choice combo boxes and turns the chosen item back into a number. The port list
 * comes from matching the paths of COM1 to COM64 against the devices the system reports, the baud
 * rates from a constant list, and the periods from captions that carry their seconds as item data.
 * A box is empty until its fill method has run; with no usable selection the port and the rate
 * read as -1 and the period as 0.
 */
#include "views/ComPortComboBox.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSignalBlocker>

#include "core/common/commonClass.h"
#include "platform/SerialPorts.h"
#include "platform/Translate.h"

namespace tervane {

TComPortComboBox::TComPortComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
}

// Links are resolved so that an alias and its device compare equal. canonicalFilePath gives an
// empty string for a path that does not exist; the raw location is kept then.
QSet<QString> TComPortComboBox::PresentDevices() {
    QSet<QString> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices.insert(QFileInfo(info.systemLocation()).canonicalFilePath().isEmpty()
                           ? info.systemLocation()
                           : QFileInfo(info.systemLocation()).canonicalFilePath());
    return devices;
}

void TComPortComboBox::FillPorts() {
    FillPorts(PresentDevices());
}

void TComPortComboBox::FillPorts(const QSet<QString>& presentDevices) {
    // Blocked through the whole refill, so listeners hear nothing of it and have to read the
    // selection afterwards.
    const QSignalBlocker blocker(this);
    clear();
    for (int n = 1; n <= 64; ++n) {
        const QString device = ComPortDevicePath(n);
        const QString canonical = QFileInfo(device).canonicalFilePath();
        // A port in use is still present; it fails later, where it is opened.
        if (presentDevices.contains(device) ||
            (!canonical.isEmpty() && presentDevices.contains(canonical)))
            addItem(QStringLiteral("COM%1").arg(n));
    }
    if (count() == 0) addItem(Tr("[none]"));
    setCurrentIndex(0);
}

int TComPortComboBox::GetPortNumber() const {
    QString text = currentText();
    text.remove(QStringLiteral("COM"), Qt::CaseInsensitive);
    std::int32_t number = 0;
    return ParseInt32(text, number) ? number : -1;
}

TbaudRateCB::TbaudRateCB(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
}

void TbaudRateCB::FillRates() {
    const QSignalBlocker blocker(this);
    clear();
    for (int rate : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200})
        addItem(QString::number(rate));
    // Index 7 is 115200, the last of the eight rates; it has to move with the list.
    setCurrentIndex(7);
}

bool TbaudRateCB::SelectRate(int rate) {
    const int index = findText(QString::number(rate));
    // A rate outside the list leaves the selection as it was.
    if (index < 0) return false;
    setCurrentIndex(index);
    return true;
}

int TbaudRateCB::GetRate() const {
    std::int32_t rate = 0;
    return ParseInt32(currentText(), rate) ? rate : -1;
}

TperiodCB::TperiodCB(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
}

void TperiodCB::FillPeriods() {
    struct Period {
        const char* caption;
        int seconds;
    };
    // Shown as they stand: one-digit captions carry two blanks.
    static const Period periods[] = {
        {"15 min", 900},  {"30 min", 1800}, {"45 min", 2700}, {"1  h", 3600},   {"2  h", 7200},
        {"6  h", 21600},  {"12 h", 43200},  {"18 h", 64800},  {"1  d", 86400},  {"2  d", 172800},
        {"3  d", 259200}, {"4  d", 345600}, {"5  d", 432000}, {"6  d", 518400}, {"7  d", 604800},
    };
    for (const Period& p : periods) addItem(QString::fromLatin1(p.caption), p.seconds);
}

void TperiodCB::SelectSeconds(int seconds) {
    for (int i = 0; i < count(); ++i) {
        // Takes the first period at least as long as asked, which relies on ascending order: 4000
        // gives 7200, and more than 604800 selects nothing.
        if (itemData(i).toInt() >= seconds) {
            setCurrentIndex(i);
            return;
        }
    }
    setCurrentIndex(-1);
}

int TperiodCB::SelectedSeconds() const {
    return currentIndex() < 0 ? 0 : currentData().toInt();
}

}  // namespace tervane
