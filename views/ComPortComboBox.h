#pragma once

#include <QComboBox>
#include <QSet>

namespace tervane {

// The serial ports present on the machine, as "COM<n>" items.
class TComPortComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit TComPortComboBox(QWidget* parent = nullptr);
    void FillPorts();
    // The same from a given set of present devices (the machine's by default).
    void FillPorts(const QSet<QString>& presentDevices);
    int GetPortNumber() const;

    static QSet<QString> PresentDevices();
};

// Baud rates from 1200 to 115200.
class TbaudRateCB : public QComboBox {
    Q_OBJECT
  public:
    explicit TbaudRateCB(QWidget* parent = nullptr);
    void FillRates();
    bool SelectRate(int rate);
    int GetRate() const;
};

// Chart periods from 15 minutes to 7 days; each item holds its seconds.
class TperiodCB : public QComboBox {
    Q_OBJECT
  public:
    explicit TperiodCB(QWidget* parent = nullptr);
    void FillPeriods();
    void SelectSeconds(int seconds);
    // The selected period's seconds, 0 when none is selected.
    int SelectedSeconds() const;
};

}  // namespace tervane
