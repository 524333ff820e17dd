/*
 * Moves the general settings between the model's parameters and an editable grid, and shows the
 * about text. BuildRows lays out three groups of rows at fixed positions, and LoadValues fills
 * them from a copy of the parameters. ApplyBTClick goes the other way: it reads the row texts,
 * checks the times, updates the live parameters, writes them to the store, then notifies the main
 * window and the log hooks. Apply and Revert follow the grid's modified flag through GridChanged.
 * These three row methods share the same positions, so they have to change together.
 */
#include "config/settingsFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>
#include <cstdint>

#include "config/configCommon.h"
#include "config/propEditFrame.h"
#include "core/common/WindowMessages.h"
#include "core/common/cmdParms.h"
#include "core/common/commonClass.h"
#include "core/common/versionInfo.h"
#include "core/model/DevListV4.h"
#include "core/model/mainDBxml.h"
#include "platform/Dialogs.h"
#include "platform/Translate.h"
#include "views/ComPortComboBox.h"

namespace tervane {
namespace {

// Positions of the rows BuildRows makes.
enum : int { kGroupSerial = 0, kGroupSettings = 1, kGroupReports = 2 };
// LoadValues and ApplyBTClick index the item lists directly by these numbers, so a row added in
// BuildRows needs its number here, in the same order.
enum : int { kItemPort = 0, kItemBaud = 1, kItemTimeout = 2 };
enum : int { kItemMeasure = 0, kItemBase = 1 };
enum : int { kItemExport = 0 };

constexpr int kMinTimeout = 150;
// Shown in the grid until LoadValues has a model to read from.
constexpr int kDefaultTimeout = 500;
constexpr std::int32_t kSecondsPerDay = 86400;

// The position of a text is its bit in RepOptions: the third is bit 2, value 4. Reordering them
// would change the meaning of values already stored.
const char* const kExportOptions[] = {TrNoop("Exclude Min/Max info"), TrNoop("Exclude error name"),
                                      TrNoop("Separate date and time")};

QString SecondsToText(std::int32_t seconds) {
    // A day or more is shown as it is, not as the fallback time of day.
    if (seconds >= kSecondsPerDay) return SecondsToPropText(seconds);
    TDateTime time = 0;
    SecondsToTime(seconds, time);
    return QTime(0, 0)
        .addSecs(int(TimeOfDaySeconds(time)))
        .toString(QLatin1String(kPropTimeFormat));
}

// The suffix is added after translation, so a unit such as " [ms]" stays the same in every
// language. The value is left for the caller to set.
TpropTreeEl Item(const char* caption, TPropKind kind, const QString& suffix = {}) {
    TpropTreeEl el;
    el.kind = kind;
    el.caption = Tr(caption) + suffix;
    el.name = el.caption;
    return el;
}

// StrToIntDef: a plain decimal number, else the fallback.
std::int32_t IntOr(const QString& text, std::int32_t fallback) {
    std::int32_t value = 0;
    return ParseInt32(text, value) ? value : fallback;
}

}  // namespace

TsettingsFr::TsettingsFr(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsFr"));
    propEditFr = new TpropEditFr(this);
    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    ApplyBT = new QPushButton(Tr("Apply"), ButtonPanel);
    ApplyBT->setObjectName(QStringLiteral("ApplyBT"));
    revertBT = new QPushButton(Tr("Revert"), ButtonPanel);
    revertBT->setObjectName(QStringLiteral("revertBT"));
    btnTestEmail = new QPushButton(Tr("Test e-mail"), ButtonPanel);
    btnTestEmail->setObjectName(QStringLiteral("btnTestEmail"));
    btnTestEmail->setEnabled(false);
    btnTestGSM = new QPushButton(Tr("Test GSM1"), ButtonPanel);
    btnTestGSM->setObjectName(QStringLiteral("btnTestGSM"));
    btnTestGSM->setEnabled(false);
    auto* buttons = new QHBoxLayout(ButtonPanel);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addWidget(btnTestEmail);
    buttons->addWidget(btnTestGSM);
    buttons->addStretch(1);
    // The same order as on the device page.
    buttons->addWidget(revertBT);
    buttons->addWidget(ApplyBT);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(propEditFr, 1);
    layout->addWidget(ButtonPanel);

    {
        // The combo box lives only for this block; it is used to collect the port names, not
        // shown. "none" goes in first and stands for COMPort 0.
        TComPortComboBox ports(this);
        ports.FillPorts();
        portChoices_ << Tr("none");
        for (int i = 0; i < ports.count(); ++i) portChoices_ << ports.itemText(i);
    }
    {
        TbaudRateCB rates(this);
        rates.FillRates();
        for (int i = 0; i < rates.count(); ++i) baudChoices_ << rates.itemText(i);
    }

    // The rows are not built here: BuildRows first runs from LoadValues or SetPortChoices.
    propEditFr->SetOnChange([this](bool modified) { GridChanged(modified); });
    connect(ApplyBT, &QPushButton::clicked, this, [this] { ApplyBTClick(); });
    connect(revertBT, &QPushButton::clicked, this, [this] { revertBTClick(); });
    // The page starts read-only with its buttons hidden, until SetAdvancedMode(true).
    propEditFr->SetEditable(false);
    ButtonPanel->setVisible(false);
    GridChanged(false);
}

// The choices are copied into the row elements, so a new port list needs a rebuild. That drops the
// values, and LoadValues puts them back from the model.
void TsettingsFr::SetPortChoices(const QStringList& ports) {
    portChoices_ = QStringList{Tr("none")} + ports;
    BuildRows();
    LoadValues();
}

// Starts from an empty list, so values and check marks in the grid are lost; a caller with a model
// has to run LoadValues afterwards.
void TsettingsFr::BuildRows() {
    propEditFr->Localize();
    TarrayRootLevel& rows = propEditFr->Rows();
    rows.clear();

    TrootLevel serial{Tr("Serial Port"), {}};
    TpropTreeEl port = Item(TrNoop("Port"), pkList);
    for (const QString& p : portChoices_) port.choices.push_back({0, p});
    TpropTreeEl baud = Item(TrNoop("Baudrate"), pkList, QStringLiteral(" [bps]"));
    for (const QString& b : baudChoices_) baud.choices.push_back({0, b});
    TpropTreeEl timeout = Item(TrNoop("Timeout"), pkInteger, QStringLiteral(" [ms]"));
    timeout.value = QString::number(kDefaultTimeout);
    serial.items = {port, baud, timeout};

    TrootLevel settings{Tr("Settings"), {}};
    settings.items = {Item(TrNoop("Measure every"), pkTime), Item(TrNoop("Base time"), pkTime)};

    TrootLevel reports{Tr("Reports"), {}};
    TpropTreeEl options = Item(TrNoop("Export options"), pkCheckList);
    // Flags of 0 mean unchecked; LoadValues sets the check marks.
    for (const char* text : kExportOptions) options.choices.push_back({0, Tr(text)});
    reports.items = {options};

    // This order has to match the kGroup positions, and LoadValues and ApplyBTClick both test for
    // exactly three groups.
    rows = {serial, settings, reports};
    propEditFr->ShowData();
}

void TsettingsFr::SetParams(TMainDBParamsV4* mainDB) {
    mainDB_ = mainDB;
    LoadValues();
}

void TsettingsFr::Reload() {
    LoadValues();
}

// Reads one copy of the parameters, so the rows all come from the same moment. Without a model the
// rows keep what they hold and are just shown again.
void TsettingsFr::LoadValues() {
    if (propEditFr->Rows().size() != 3) BuildRows();
    const TParams copy = mainDB_ != nullptr ? mainDB_->ParamsCopy() : TParams();
    const TParams* params = mainDB_ != nullptr ? &copy : nullptr;
    if (params != nullptr) {
        TarrayRootLevel& rows = propEditFr->Rows();
        TpropTreeArray& serial = rows[kGroupSerial].items;
        // Port 3 is shown as "COM3" and anything below 1 as "none"; ApplyBTClick parses this same
        // form back.
        serial[kItemPort].value =
            params->COMPort < 1 ? Tr("none") : QStringLiteral("COM%1").arg(params->COMPort);
        serial[kItemBaud].value = QString::number(params->BaudRate);
        serial[kItemTimeout].value = QString::number(params->Timeout);
        TpropTreeArray& settings = rows[kGroupSettings].items;
        settings[kItemMeasure].value = SecondsToText(params->MeasTime);
        settings[kItemBase].value = SecondsToText(params->MeasBaseTime);
        TpropTreeEl& options = rows[kGroupReports].items[kItemExport];
        QStringList checked;
        for (int i = 0; i < options.choices.size(); ++i) {
            valDesc& choice = options.choices[i];
            // Only the check flag is cleared and set again, so other bits of the choice survive. A
            // RepOptions of 5 (binary 101) checks the first and third options.
            choice.value &= ~kValDescChecked;
            if (params->RepOptions & (1 << i)) {
                choice.value |= kValDescChecked;
                checked << choice.text;
            }
        }
        options.value = checked.join(QLatin1Char(','));
    }
    propEditFr->ShowData();
}

void TsettingsFr::SetAdvancedMode(bool on) {
    propEditFr->SetEditable(on);
    ButtonPanel->setVisible(on);
}

void TsettingsFr::GridChanged(bool modified) {
    ApplyBT->setEnabled(modified);
    revertBT->setEnabled(modified);
}

void TsettingsFr::UpdateButtons() {
    GridChanged(propEditFr->Modified());
}

bool TsettingsFr::GridModified() const {
    return propEditFr->Modified();
}

void TsettingsFr::SetGridModified(bool modified) {
    propEditFr->SetModified(modified);
}

// The flag is cleared before the values are reloaded, so the edits count as dropped by the time
// the grid is refilled.
void TsettingsFr::revertBTClick() {
    propEditFr->SetModified(false);
    LoadValues();
}

// Works on a copy of the parameters, so an early return for a bad time leaves both the model and
// the store as they were. Once the times are accepted nothing stops the run: a failed store write
// is only noted and reported near the end.
void TsettingsFr::ApplyBTClick() {
    if (mainDB_ == nullptr || mainDB_->Params() == nullptr) return;
    // Ends the edit in progress before the row texts are read below.
    propEditFr->EndEdit();
    TParams params = mainDB_->ParamsCopy();
    const TcmdParms* cmd = mainDB_->CmdParms();
    const TarrayRootLevel& rows = propEditFr->Rows();
    if (rows.size() != 3) return;
    const TpropTreeArray& serial = rows[kGroupSerial].items;
    const TpropTreeArray& settings = rows[kGroupSettings].items;

    // Both times are read before anything is taken over, so a bad text
    // changes nothing.
    const QTime measure = PropTextToTime(settings[kItemMeasure].value);
    // A period of a day or more is not a time of day, so it is read a second time as plain
    // seconds. 90000 (25 hours) passes here, while anything above INT32_MAX would not fit
    // MeasTime. The base time has no such second form.
    const std::int64_t longMeasure = PropTextToSeconds(settings[kItemMeasure].value);
    const bool measureIsLong = longMeasure >= kSecondsPerDay && longMeasure <= INT32_MAX;
    const QTime base = PropTextToTime(settings[kItemBase].value);
    for (const auto& [valid, text] :
         {std::pair{measure.isValid() || measureIsLong, settings[kItemMeasure].value},
          std::pair{base.isValid(), settings[kItemBase].value}}) {
        if (!valid) {
            ShowError(TrFormat("'%s' is not a valid time", text), Tr("Error"));
            return;
        }
    }

    QStringList failed;
    // Prefers the store given by SetStore to the model's own. With neither the result is -1, so
    // the name lands in the failed list like any other write error.
    auto write = [&](const char* name, std::int32_t value) {
        TmainDB* store = store_ != nullptr ? store_ : mainDB_->Store();
        const int result =
            store != nullptr ? store->SetParam(QLatin1String(name), QVariant(value)) : -1;
        if (result != 0) failed << QLatin1String(name);
    };

    const QString portText = serial[kItemPort].value;
    // "COM7" gives index 0, and the text after the three letters gives 7. "none" has no "COM" and
    // gives 0, as does a number that can't be parsed.
    const int com = portText.indexOf(QStringLiteral("COM"));
    params.COMPort = com < 0 ? 0 : IntOr(portText.mid(com + 3), 0);
    write("COMPort", params.COMPort);

    // Text that is no number, or a rate of 0 or less, keeps the previous rate, which is then
    // written again.
    const std::int32_t baud = IntOr(serial[kItemBaud].value, params.BaudRate);
    if (baud > 0) params.BaudRate = baud;
    // Below 150 ms the bus gives up too early; -BMT lifts that floor.
    const bool noFloor = cmd != nullptr && cmd->breakMinTimeout;
    // With the floor in force an entry of 100 is ignored and the old timeout stays; with
    // breakMinTimeout set it is taken. Zero and negative values are refused in both cases.
    const std::int32_t timeout = IntOr(serial[kItemTimeout].value.trimmed(), params.Timeout);
    if (timeout >= kMinTimeout || (noFloor && timeout > 0)) params.Timeout = timeout;
    write("BaudRate", params.BaudRate);
    write("TimeOut", params.Timeout);

    TDateTime measureTime = EncodeTime(measure.hour(), measure.minute(), measure.second());
    // With hiSpeedLog set the period keeps its seconds; otherwise it is cut by TruncToMinutesMin1.
    if (cmd == nullptr || !cmd->hiSpeedLog) TruncToMinutesMin1(measureTime);
    TDateTime baseTime = EncodeTime(base.hour(), base.minute(), base.second());
    TruncToMinutes(baseTime);
    std::int32_t seconds = 0;
    TimeToSeconds(seconds, measureTime);
    // A long period skips the minute rounding. In that case measure may be an invalid QTime, whose
    // parts are -1, so the seconds computed from it must not be used.
    params.MeasTime = measureIsLong ? std::int32_t(longMeasure) : seconds;
    TimeToSeconds(seconds, baseTime);
    params.MeasBaseTime = seconds;
    write("MesureTime", params.MeasTime);
    write("MesureBaseTime", params.MeasBaseTime);
    // Taken over before the time grid is set again from them.
    mainDB_->UpdateParams([&params](TParams& live) {
        // Only the edited fields are copied, so a change made elsewhere to another parameter since
        // ParamsCopy is not overwritten.
        live.COMPort = params.COMPort;
        live.BaudRate = params.BaudRate;
        live.Timeout = params.Timeout;
        live.MeasTime = params.MeasTime;
        live.MeasBaseTime = params.MeasBaseTime;
    });
    if (hooks_.resyncTime) hooks_.resyncTime();

    std::int32_t options = 0;
    const TpropTreeEl& exportOptions = rows[kGroupReports].items[kItemExport];
    // The limit of 31 keeps the shift out of the sign bit. The first and third options checked
    // give 1 | 4 = 5.
    for (int i = 0; i < exportOptions.choices.size() && i < 31; ++i)
        if (exportOptions.choices[i].value & kValDescChecked) options |= 1 << i;
    mainDB_->UpdateParams([options](TParams& live) { live.RepOptions = options; });
    write("RepOptions", options);

    // One message names all failed parameters. The live values are already in use by then, so the
    // steps below still run.
    if (!failed.isEmpty()) ReportStoreResult(-1, TrFormat("settings (%s)", failed.join(", ")));

    propEditFr->SetModified(false);
    // The model pointer travels as wParam. Both this message and the reconfigure request come
    // last, so that receivers find the new parameters in place.
    SendMessage(FindMessageTarget(this, mainWindow_), UM_SETTINGS_CHANGED,
                reinterpret_cast<std::intptr_t>(mainDB_), 0);
    if (hooks_.requestReconfigure) hooks_.requestReconfigure();
}

TInfoFr::TInfoFr(QWidget* parent)
    : QWidget(parent),
      firmName(new QLabel(this)),
      VerLabel(new QLabel(this)),
      Memo2(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("InfoFr"));
    firmName->setObjectName(QStringLiteral("firmName"));
    firmName->setTextFormat(Qt::PlainText);
    VerLabel->setObjectName(QStringLiteral("VerLabel"));
    // Plain text keeps Qt from reading markup characters in the version as rich text.
    VerLabel->setTextFormat(Qt::PlainText);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(firmName);
    layout->addWidget(VerLabel);
    layout->addWidget(Memo2, 1);
    // A virtual call in a constructor runs this class's version, so an override in a subclass has
    // to be called by that subclass.
    FillAboutInfo();
}

// Clears the memo before appending, so a repeated call replaces the text instead of adding to it.
void TInfoFr::FillAboutInfo() {
    VerLabel->setText(Tr("ver.") + FullVersionText());
    Memo2->clear();
    Memo2->appendPlainText(Tr(kAppTitle));
}

}  // namespace tervane
