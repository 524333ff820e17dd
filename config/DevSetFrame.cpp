/*
 * Fills a property grid with the settings of one device, input channel, output or alarm output,
 * and carries edits back to the model and its store. The frame owns one binder per kind and picks
 * the current one by builtKind_. A Show call first settles unsaved edits, then Prepare rebuilds
 * the rows if the kind changed, and Load copies model values into them. Applying runs the other
 * way: the binder's Apply writes the model, Save stores the owning device, Load refreshes the
 * rows, and the main window gets a message. Binders address rows by group and position, so
 * BuildRows, Load and Apply must agree on the order.
 */
#include "config/DevSetFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "config/alarms.h"
#include "config/configCommon.h"
#include "config/propEditFrame.h"
#include "core/common/WindowMessages.h"
#include "core/common/dispFormat.h"
#include "core/model/DevListV4.h"
#include "core/model/DevUnitV4.h"
#include "platform/Dialogs.h"
#include "platform/Translate.h"

namespace tervane {
namespace {

// The position in this array is the number of decimals the mask shows, from 0 to 6.
const char* const kDecimalMasks[] = {"0", "0.0", "0.00", "0.000", "0.0000", "0.00000", "0.000000"};

// Captions arrive marked with TrNoop and are translated here, when the row is built. The name
// takes the translated caption too.
TpropTreeEl Row(const char* caption, TPropKind kind) {
    TpropTreeEl el;
    el.kind = kind;
    el.caption = Tr(caption);
    el.name = el.caption;
    return el;
}

// Points into the grid's own rows, so writing through it changes the grid's data. Don't keep the
// pointer after rows are added or replaced. A position past the end gives nullptr; negative
// positions are not checked.
TpropTreeEl* Item(TpropEditFr* grid, int group, int item) {
    TarrayRootLevel& rows = grid->Rows();
    if (group >= rows.size() || item >= rows[group].items.size()) return nullptr;
    return &rows[group].items[item];
}

// A missing row reads as an empty text, the same as a row left empty.
QString ValueOf(TpropEditFr* grid, int group, int item) {
    const TpropTreeEl* el = Item(grid, group, item);
    return el ? el->value : QString();
}

// A missing row is skipped silently. This changes row data only, so the Load methods finish with
// ShowData.
void SetValue(TpropEditFr* grid, int group, int item, const QString& value) {
    if (TpropTreeEl* el = Item(grid, group, item)) el->value = value;
}

// The shortest text that reads back as the value, in plain decimals: the
// float editor takes no exponent form the user did not type.
QString FloatText(TExtended value) {
    // The 'f' format gives 0.00001 as "0.00001" where a general format could give "1e-05". The
    // cast limits the precision to that of a double.
    return QLocale::c().toString(double(value), 'f', QLocale::FloatingPointShortest);
}

// The text with its blanks removed, read as a number with a decimal point.
bool ReadFloat(const QString& text, double& value) {
    // "1 250.5" becomes "1250.5" and reads as 1250.5. An empty text fails. The value is written
    // even on failure, so callers must test the result first.
    QString t = text;
    t.remove(QLatin1Char(' '));
    bool ok = false;
    value = QLocale::c().toDouble(t, &ok);
    return ok;
}

// Name "Inlet", unit "bar" and ID 12 give "Inlet [bar] (12)". The ID keeps channels with equal
// names and units apart, which matters because TOutUnitItem::Apply finds the chosen source by this
// text.
QString ChannelChoiceText(const TInUnitV4* channel) {
    return QStringLiteral("%1 [%2] (%3)").arg(channel->Name, channel->PhUnit).arg(channel->ID);
}

// Every channel not deleted of every device not deleted, as output sources.
TvalDescArray SourceChoices(TMainDBParamsV4* root) {
    // The entry with value 0 must stay first: TOutUnitItem::Load starts its search at position 1
    // and uses this text when nothing matches.
    TvalDescArray choices{{0, Tr("(No device)")}};
    if (root == nullptr) return choices;
    // Holding the shared pointer keeps the list alive during the walk. The choices copy ids and
    // texts, so they don't depend on it afterwards.
    const std::shared_ptr<TUnitListV4> units = root->Units();
    int cursor = -1;
    for (TUnitV4* device = units->FirstUnit(cursor, false); device != nullptr;
         device = units->NextUnit(cursor, false)) {
        int c = -1;
        for (TInUnitV4* ch = device->FirstInUnit(c, false, true); ch != nullptr;
             ch = device->NextInUnit(c, false, true))
            choices.push_back({ch->ID, ChannelChoiceText(ch)});
    }
    return choices;
}

// Stores the whole device, also when only one channel or output was edited. Without a device it
// returns -1 and reports nothing.
int SaveDevice(TUnitV4* device) {
    if (device == nullptr) return -1;
    const int result = device->Save();
    ReportStoreResult(result, TrFormat("device \"%s\"", device->Name));
    return result;
}

// Positions of the root groups as the BuildRows methods order them. The second group holds values,
// settings or alarm actions depending on the kind; only the input channel page has a third.
enum : int { kGroupDescription = 0, kGroupSecond = 1, kGroupAlarms = 2 };

}  // namespace

// --- TcommonItem ------------------------------------------------------------

void TcommonItem::Prepare() {
    // The binders are created before the grid exists, so the pointer is fetched here and not in
    // their constructor. Show must therefore call Prepare before anything that uses grid_.
    grid_ = frame_->propEditFr;
    // Going from one item to another of the same kind keeps the rows. Anything that differs
    // between such items has to be refreshed by Show or Load.
    if (frame_->BuiltKind() == Kind()) return;
    // An edit in progress belongs to a row that is about to be removed, so it is ended before the
    // rows are cleared.
    grid_->EndEdit();
    frame_->NameLabel->setText(Title());
    grid_->Rows().clear();
    BuildRows();
    frame_->SetBuiltKind(Kind());
}

// --- TDevUnitItem -----------------------------------------------------------

QString TDevUnitItem::Title() const {
    return Tr("Physical device properties");
}

// Load fills these four rows by position, and Apply reads the name from position 1. Moving a row
// means changing both.
void TDevUnitItem::BuildRows() {
    TrootLevel description{Tr("Description"), {}};
    description.items = {Row(TrNoop("Device type"), pkReadOnly), Row(TrNoop("Name"), pkText),
                         Row(TrNoop("Inst. date"), pkReadOnly), Row(TrNoop("Address"), pkReadOnly)};
    grid_->Rows() = {description};
}

void TDevUnitItem::Show(TUnitV4* device) {
    Prepare();
    device_ = device;
    Load();
}

void TDevUnitItem::Load() {
    if (device_ == nullptr) return;
    SetValue(grid_, kGroupDescription, 0, device_->GetTypeName());
    SetValue(grid_, kGroupDescription, 1, device_->Name);
    SetValue(grid_, kGroupDescription, 2,
             FromDateTime(device_->AddDate).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // An address with every bit set would otherwise read 4294967295.
    SetValue(grid_, kGroupDescription, 3,
             device_->MBaddr == 0xFFFFFFFFu ? Tr("none") : QString::number(device_->MBaddr));
    grid_->ShowData();
}

// Only the name row is editable here, and any text is accepted, so this never fails.
bool TDevUnitItem::Apply() {
    if (device_ == nullptr) return true;
    device_->Name = ValueOf(grid_, kGroupDescription, 1);
    return true;
}

int TDevUnitItem::Save() {
    return SaveDevice(device_);
}

// --- TInUnitItem ------------------------------------------------------------

QString TInUnitItem::Title() const {
    return Tr("Input device properties");
}

void TInUnitItem::BuildRows() {
    TrootLevel description{Tr("Description"), {}};
    description.items = {Row(TrNoop("Device type"), pkReadOnly), Row(TrNoop("Name"), pkText),
                         Row(TrNoop("Unit"), pkText)};
    TrootLevel values{Tr("Values"), {}};
    TpropTreeEl point = Row(TrNoop("Decimal point"), pkList);
    // The masks all carry the value 0, because Load and Apply identify a mask by its text through
    // DivisorToMask and MaskToDivisor.
    for (const char* mask : kDecimalMasks) point.choices.push_back({0, QLatin1String(mask)});
    values.items = {Row(TrNoop("Min value"), pkFloat), Row(TrNoop("Max value"), pkFloat), point};
    // Left empty here: the error rows depend on the channel's device type, so Show fills them for
    // each channel.
    TrootLevel alarms{Tr("Device message -> Event"), {}};
    grid_->Rows() = {description, values, alarms};
}

void TInUnitItem::Show(TInUnitV4* channel) {
    Prepare();
    // Prepare leaves these rows alone when another channel was shown before, so the rows and the
    // code map are emptied together. Without a channel, device or type the group stays empty.
    TpropTreeArray& rows = grid_->Rows()[kGroupAlarms].items;
    rows.clear();
    errorCodes_.clear();
    channel_ = channel;
    const TTypeV4* type =
        channel != nullptr && channel->Device() != nullptr ? channel->Device()->Type() : nullptr;
    if (type != nullptr) {
        const TvalDescArray alarms = frame_->AlarmList();
        for (const auto& error : type->Errors()) {
            // Definitions sharing a description are shown once, with the first code.
            if (errorCodes_.contains(error->Desc)) continue;
            TpropTreeEl row;
            row.kind = pkCheckList;
            row.caption = error->Desc;
            row.choices = alarms;
            rows.push_back(row);
            // The description is both the row's caption and the key here, which is how Load and
            // Apply get from a row back to its error code.
            errorCodes_.insert(error->Desc, error->ErrCode);
        }
    }
    Load();
}

void TInUnitItem::Load() {
    if (channel_ == nullptr) return;
    SetValue(grid_, kGroupDescription, 0,
             channel_->Device() ? channel_->Device()->GetTypeName() : QString());
    SetValue(grid_, kGroupDescription, 1, channel_->Name);
    SetValue(grid_, kGroupDescription, 2, channel_->PhUnit);
    SetValue(grid_, kGroupSecond, 0, FloatText(channel_->MIN));
    SetValue(grid_, kGroupSecond, 1, FloatText(channel_->MAX));
    if (TpropTreeEl* point = Item(grid_, kGroupSecond, 2)) {
        // A channel that does not allow the change gets a read-only row; Apply also leaves its
        // PointValue alone.
        point->kind = channel_->CanChange ? pkList : pkReadOnly;
        point->value = DivisorToMask(channel_->PointValue);
    }
    // The check marks come from the channel's alarm table every time, so a
    // revert also undoes unapplied checks.
    const auto& table = channel_->Alarms().Table();
    for (TpropTreeEl& row : grid_->Rows()[kGroupAlarms].items) {
        const auto entry = table.find(errorCodes_.value(row.caption));
        QStringList checked;
        for (valDesc& choice : row.choices) {
            // A choice's value packs the alarm id and the check flag. The flag is stripped before
            // the lookup and set again from the table: id 5, once checked but no longer in the
            // table, goes back to plain 5.
            const std::int32_t id = choice.value & ~kValDescChecked;
            const bool on =
                entry != table.end() &&
                std::find(entry->second.begin(), entry->second.end(), id) != entry->second.end();
            choice.value = on ? (id | kValDescChecked) : id;
            if (on) checked << choice.text;
        }
        // The joined names are for display only. Apply reads the flags in the choices, not this
        // text.
        row.value = checked.join(QLatin1Char(','));
    }
    grid_->ShowData();
}

bool TInUnitItem::Apply() {
    if (channel_ == nullptr) return true;
    // Both limits are parsed into locals before the first write to the channel. If the maximum is
    // unreadable, a valid minimum and a new name are not written either.
    double minimum = 0, maximum = 0;
    for (const auto& [item, target] : {std::pair{0, &minimum}, std::pair{1, &maximum}}) {
        const QString text = ValueOf(grid_, kGroupSecond, item);
        if (!ReadFloat(text, *target)) {
            ShowError(TrFormat("'%s' is not a valid floating point value", text), Tr("Error"));
            return false;
        }
    }
    channel_->Name = ValueOf(grid_, kGroupDescription, 1);
    channel_->PhUnit = ValueOf(grid_, kGroupDescription, 2);
    channel_->MIN = minimum;
    channel_->MAX = maximum;
    if (channel_->CanChange) channel_->PointValue = MaskToDivisor(ValueOf(grid_, kGroupSecond, 2));

    // Alarms attach by id from the check flags: names may hold commas or
    // repeat. Codes without a row of their own (sharing a description with
    // an earlier definition) keep the alarms they have.
    TAlarmMaker& alarms = channel_->Alarms();
    // Suppose codes 3 and 7 share a description and 3 came first, so only 3 has a row. The alarms
    // of 7 are copied here, survive ClearAlarms and are added back, while those of 3 are rebuilt
    // from the checks. The copy must come before the clearing.
    std::map<std::int32_t, std::vector<std::int32_t>> kept;
    for (const auto& [code, ids] : alarms.Table())
        if (!std::count(errorCodes_.cbegin(), errorCodes_.cend(), code)) kept.emplace(code, ids);
    alarms.ClearAlarms();
    for (const auto& [code, ids] : kept)
        for (const std::int32_t id : ids) alarms.AddAlarm(code, id);
    for (const TpropTreeEl& row : grid_->Rows()[kGroupAlarms].items) {
        const auto code = errorCodes_.constFind(row.caption);
        if (code == errorCodes_.cend()) continue;
        // A row without checks adds nothing, so the alarms its code had before are gone.
        for (const valDesc& choice : row.choices)
            if (choice.value & kValDescChecked)
                alarms.AddAlarm(code.value(), choice.value & ~kValDescChecked);
    }
    return true;
}

// A channel is not stored by itself; its device is stored with it.
int TInUnitItem::Save() {
    return SaveDevice(channel_ ? channel_->Device() : nullptr);
}

// --- TOutUnitItem -----------------------------------------------------------

QString TOutUnitItem::Title() const {
    return Tr("Output device properties");
}

void TOutUnitItem::BuildRows() {
    TrootLevel description{Tr("Description"), {}};
    description.items = {Row(TrNoop("Device type"), pkReadOnly), Row(TrNoop("Name"), pkText)};
    TrootLevel settings{Tr("Settings"), {}};
    // The choices are not set here because they depend on the devices present when an output is
    // shown.
    settings.items = {Row(TrNoop("Measurement device"), pkList)};
    grid_->Rows() = {description, settings};
}

void TOutUnitItem::Show(TOutUnitV4* output) {
    Prepare();
    // The sources follow the devices as they are now.
    if (TpropTreeEl* source = Item(grid_, kGroupSecond, 0))
        source->choices = SourceChoices(frame_->Params());
    output_ = output;
    Load();
}

void TOutUnitItem::Load() {
    if (output_ == nullptr) return;
    SetValue(grid_, kGroupDescription, 0,
             output_->Device() ? output_->Device()->GetTypeName() : QString());
    SetValue(grid_, kGroupDescription, 1, output_->Name);
    if (TpropTreeEl* source = Item(grid_, kGroupSecond, 0)) {
        // Stays in place when the output has no link or its channel is no longer offered. Applying
        // the page then sets LinkedInput to 0.
        source->value = Tr("(No device)");
        for (int i = 1; i < source->choices.size(); ++i)
            if (source->choices[i].value == output_->LinkedInput) {
                source->value = source->choices[i].text;
                break;
            }
    }
    grid_->ShowData();
}

bool TOutUnitItem::Apply() {
    if (output_ == nullptr) return true;
    output_->Name = ValueOf(grid_, kGroupDescription, 1);
    // The text is turned back into a channel id by searching the choices. If no choice matches,
    // the old link is kept.
    if (const TpropTreeEl* source = Item(grid_, kGroupSecond, 0))
        for (const valDesc& choice : source->choices)
            if (choice.text == source->value) {
                output_->LinkedInput = choice.value;
                break;
            }
    return true;
}

int TOutUnitItem::Save() {
    return SaveDevice(output_ ? output_->Device() : nullptr);
}

// --- TAlarmUnitItem ---------------------------------------------------------

QString TAlarmUnitItem::Title() const {
    return Tr("Alarm device properties");
}

void TAlarmUnitItem::BuildRows() {
    TrootLevel description{Tr("Description"), {}};
    description.items = {Row(TrNoop("Device type"), pkReadOnly), Row(TrNoop("Name"), pkText)};
    // Show adds one row per alarm of the installation.
    TrootLevel actions{Tr("Event -> Action"), {}};
    grid_->Rows() = {description, actions};
}

// The result is never empty, so Load may use position 0 and Apply may use first() without a check.
TvalDescArray TAlarmUnitItem::Values() const {
    if (alarmUnit_ != nullptr && !alarmUnit_->ValueList.isEmpty()) return alarmUnit_->ValueList;
    return {{0, Tr("none")}};
}

void TAlarmUnitItem::Show(TAlarmUnitV4* alarmUnit) {
    Prepare();
    alarmUnit_ = alarmUnit;
    valuePositions_.clear();
    alarmIds_.clear();
    const TvalDescArray values = Values();
    // With values {0, "none"} and {5, "On"} the map holds 0 -> 0 and 5 -> 1. If a value repeats,
    // emplace keeps its first position.
    for (int i = 0; i < values.size(); ++i) valuePositions_.emplace(values[i].value, i);
    TpropTreeArray& rows = grid_->Rows()[kGroupSecond].items;
    rows.clear();
    for (const valDesc& alarm : frame_->AlarmList()) {
        TpropTreeEl row;
        row.kind = pkList;
        row.caption = alarm.text;
        row.choices = values;
        rows.push_back(row);
        // Entry r belongs to row r, so both lists are cleared and filled together. Matching by
        // position keeps alarms with the same name apart.
        alarmIds_.push_back(alarm.value & ~kValDescChecked);
    }
    Load();
}

void TAlarmUnitItem::Load() {
    if (alarmUnit_ == nullptr) return;
    SetValue(grid_, kGroupDescription, 0,
             alarmUnit_->Device() ? alarmUnit_->Device()->GetTypeName() : QString());
    SetValue(grid_, kGroupDescription, 1, alarmUnit_->Name);
    const TvalDescArray values = Values();
    TpropTreeArray& rows = grid_->Rows()[kGroupSecond].items;
    for (int r = 0; r < rows.size() && r < int(alarmIds_.size()); ++r) {
        // Position 0 serves alarms without an assignment and those whose assigned value is not in
        // the list. With the values above, an alarm assigned 5 finds position 1 and shows "On".
        int position = 0;
        // Uses find and not the index operator, so that merely showing the page adds no
        // assignments.
        const auto assigned = alarmUnit_->Assignments.find(alarmIds_[std::size_t(r)]);
        if (assigned != alarmUnit_->Assignments.end()) {
            const auto at = valuePositions_.find(assigned->second);
            if (at != valuePositions_.end()) position = at->second;
        }
        rows[r].value = values[position].text;
    }
    grid_->ShowData();
}

bool TAlarmUnitItem::Apply() {
    if (alarmUnit_ == nullptr) return true;
    alarmUnit_->Name = ValueOf(grid_, kGroupDescription, 1);
    const TvalDescArray values = Values();
    const TpropTreeArray& rows = grid_->Rows()[kGroupSecond].items;
    for (int r = 0; r < rows.size() && r < int(alarmIds_.size()); ++r) {
        // A text that matches no entry falls back to the first value. If two entries share a text,
        // the first one wins.
        std::int64_t value = values.first().value;
        for (const valDesc& entry : values)
            if (entry.text == rows[r].value) {
                value = entry.value;
                break;
            }
        // Each alarm with a row gets an explicit assignment, even for the first value. Assignments
        // of alarms without a row are left as they are.
        alarmUnit_->Assignments[alarmIds_[std::size_t(r)]] = value;
    }
    return true;
}

int TAlarmUnitItem::Save() {
    return SaveDevice(alarmUnit_ ? alarmUnit_->Device() : nullptr);
}

// --- TDevSetFr --------------------------------------------------------------

TDevSetFr::TDevSetFr(QWidget* parent)
    : QWidget(parent),
      devItem_(std::make_unique<TDevUnitItem>(this)),
      inItem_(std::make_unique<TInUnitItem>(this)),
      outItem_(std::make_unique<TOutUnitItem>(this)),
      alarmItem_(std::make_unique<TAlarmUnitItem>(this)) {
    setObjectName(QStringLiteral("DevSetFr"));
    NameLabel = new QLabel(Tr("Properties"), this);
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    NameLabel->setAlignment(Qt::AlignCenter);
    NameLabel->setTextFormat(Qt::PlainText);
    NameLabel->setAutoFillBackground(true);
    QPalette palette = NameLabel->palette();
    // The colours come from the active group but are set for every group, so the title looks the
    // same when the window loses focus.
    palette.setColor(QPalette::Window, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::WindowText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    NameLabel->setPalette(palette);
    propEditFr = new TpropEditFr(this);
    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    RevertBT = new QPushButton(Tr("Revert"), ButtonPanel);
    RevertBT->setObjectName(QStringLiteral("RevertBT"));
    ApplyBT = new QPushButton(Tr("Apply"), ButtonPanel);
    ApplyBT->setObjectName(QStringLiteral("ApplyBT"));
    auto* buttons = new QHBoxLayout(ButtonPanel);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addStretch(1);
    buttons->addWidget(RevertBT);
    buttons->addWidget(ApplyBT);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(NameLabel);
    layout->addWidget(propEditFr, 1);
    layout->addWidget(ButtonPanel);

    // Connected only after the buttons exist, because settingsChanged enables and disables them.
    propEditFr->SetOnChange([this](bool modified) { settingsChanged(modified); });
    connect(ApplyBT, &QPushButton::clicked, this, [this] { ApplyBTClick(); });
    connect(RevertBT, &QPushButton::clicked, this, [this] { RevertBTClick(); });
    // A virtual call in a constructor runs this class's version, not an override in a derived
    // class.
    settingsChanged(false);
}

TDevSetFr::~TDevSetFr() = default;

// Only stores the pointer; rows already on the page are not reloaded.
void TDevSetFr::SetParams(TMainDBParamsV4* mainDB) {
    mainDB_ = mainDB;
}

void TDevSetFr::Localize() {
    propEditFr->Localize();
}

// A source set with SetAlarmListSource takes precedence, even without a model root. Otherwise the
// list is empty when there is no root or its alarm states are not a TAlarmStates.
TvalDescArray TDevSetFr::AlarmList() const {
    if (alarmList_) return alarmList_(mainDB_);
    TvalDescArray alarms;
    const auto* states =
        mainDB_ != nullptr ? dynamic_cast<const TAlarmStates*>(mainDB_->AlarmStates()) : nullptr;
    if (states == nullptr) return alarms;
    for (int i = 0; i < states->Count(); ++i)
        if (const TAlarmState* alarm = states->At(i)) alarms.push_back({alarm->ID, alarm->Name});
    return alarms;
}

// Each binder remembers its own last object, so after a change of kind several may hold one. Only
// the binder of the built kind describes the rows.
const void* TDevSetFr::ShownObject() const {
    switch (builtKind_) {
        case kDevSetInput:
            return inItem_->Channel();
        case kDevSetDevice:
            return devItem_->Device();
        case kDevSetOutput:
            return outItem_->Output();
        case kDevSetAlarmOutput:
            return alarmItem_->AlarmUnit();
        default:
            return nullptr;
    }
}

TMessageTarget* TDevSetFr::MainWindow() const {
    return FindMessageTarget(this, mainWindow_);
}

TcommonItem* TDevSetFr::Current() const {
    switch (builtKind_) {
        case kDevSetInput:
            return inItem_.get();
        case kDevSetDevice:
            return devItem_.get();
        case kDevSetOutput:
            return outItem_.get();
        case kDevSetAlarmOutput:
            return alarmItem_.get();
        default:
            return nullptr;
    }
}

bool TDevSetFr::ShowDevice(TUnitV4* device) {
    // Must come before Show, which overwrites the rows that still hold the previous item's edits.
    // The other three Show methods follow the same order.
    if (!AskSaveChanges()) return false;
    devItem_->Show(device);
    return true;
}

bool TDevSetFr::ShowInput(TInUnitV4* channel) {
    if (!AskSaveChanges()) return false;
    inItem_->Show(channel);
    return true;
}

bool TDevSetFr::ShowOutput(TOutUnitV4* output) {
    if (!AskSaveChanges()) return false;
    outItem_->Show(output);
    return true;
}

bool TDevSetFr::ShowAlarmOutput(TAlarmUnitV4* alarmUnit) {
    if (!AskSaveChanges()) return false;
    alarmItem_->Show(alarmUnit);
    return true;
}

void TDevSetFr::Clear() {
    propEditFr->Clear();
    // Makes the next Show rebuild its rows, even for the kind that was just on the page. Clear
    // itself asks nothing, so unsaved edits are dropped.
    builtKind_ = kDevSetNone;
    // The shown objects may go with the next device list.
    for (TcommonItem* item : std::initializer_list<TcommonItem*>{devItem_.get(), inItem_.get(),
                                                                 outItem_.get(), alarmItem_.get()})
        item->Forget();
    settingsChanged(false);
    UpdateButtons();
}

void TDevSetFr::UpdateButtons() {
    const bool modified = propEditFr->Modified();
    ApplyBT->setEnabled(modified);
    RevertBT->setEnabled(modified);
    // With no kind built there is no binder to supply a title, so the general one is put back
    // here.
    if (builtKind_ == kDevSetNone) NameLabel->setText(Tr("Properties"));
}

void TDevSetFr::EndEdit() {
    propEditFr->EndEdit();
}

// Overwrites the rows with the model's values, so edits not yet applied are lost.
void TDevSetFr::ReloadCurrent() {
    if (TcommonItem* item = Current()) item->Load();
}

// An empty page counts as success and returns 0.
int TDevSetFr::SaveCurrent() {
    TcommonItem* item = Current();
    return item != nullptr ? item->Save() : 0;
}

// Changes the model in memory and tells the main window, but stores nothing. It resets only the
// frame's own flag; ApplyBTClick also resets the grid's.
bool TDevSetFr::ApplyCurrent() {
    if (TcommonItem* item = Current())
        if (!item->Apply()) return false;
    modified_ = false;
    ApplyBT->setEnabled(false);
    RevertBT->setEnabled(false);
    if (mainDB_ != nullptr) {
        // Done before the message, so that its receiver finds the groups already updated.
        mainDB_->Groups()->RemoveDeletedChannels();
        SendMessage(MainWindow(), UM_CONFIG_CHANGED, reinterpret_cast<std::intptr_t>(mainDB_), 0);
    }
    return true;
}

bool TDevSetFr::AskSaveChanges() {
    if (!Modified()) return true;
    return AskToSaveChanges(
        Tr("Device settings have been changed. Do you want to save changes?"),
        [this] { ApplyBTClick(); }, [this] { RevertBTClick(); });
}

void TDevSetFr::ApplyBTClick() {
    // Ends the open cell edit first, so that the text being typed is in the rows when Apply reads
    // them.
    EndEdit();
    // A text that cannot be read keeps the page as it is, with its edits.
    if (!ApplyCurrent()) return;
    if (saveAfterApply_) SaveCurrent();
    propEditFr->SetModified(false);
    settingsChanged(false);
    // Shows the values as the model now holds them: a limit typed as "1 250.50" comes back as
    // "1250.5".
    ReloadCurrent();
    if (mainDB_ != nullptr) {
        mainDB_->Groups()->RemoveDeletedChannels();
        // Second message of a successful apply: UM_CONFIG_CHANGED goes out from ApplyCurrent
        // before the save, this one after it.
        SendMessage(MainWindow(), UM_INSTALL_LIST_CHANGED, reinterpret_cast<std::intptr_t>(mainDB_),
                    0);
    }
}

void TDevSetFr::RevertBTClick() {
    // The open edit is ended before the reload, so its text is overwritten along with the other
    // edits. The model is not touched.
    EndEdit();
    propEditFr->SetModified(false);
    ReloadCurrent();
    settingsChanged(false);
}

// Keeps the frame's flag and both buttons in step. The grid has a flag of its own, which callers
// reset separately through SetModified.
void TDevSetFr::settingsChanged(bool modified) {
    modified_ = modified;
    ApplyBT->setEnabled(modified);
    RevertBT->setEnabled(modified);
}

bool TDevSetFr::Modified() const {
    return modified_;
}

}  // namespace tervane
