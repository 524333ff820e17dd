/*
 * Loads an installation's definitions from XML into a new unit list, group list and parameter
 * copy, hands them to the model in one step, and saves single records to an SQL database. Load
 * order matters: channels and outputs need their devices, and groups need the final channel
 * numbers. When the row of a device, channel or output cannot be written, an element in the
 * loader's shape is added to the loaded document, and the save still returns -1. That fall-back
 * needs loadedRoot_, which points into doc_ and is set only by a successful load.
 */
#include "core/model/mainDBxml.h"

#include <QSqlQuery>
#include <set>
#include <stdexcept>

#include "core/common/statusLog.h"
#include "core/model/DefsValues.h"
#include "core/model/DevListV4.h"
#include "platform/Translate.h"

namespace tervane {

namespace {

// The store's thread sleeps in steps of this.
constexpr int kSleepStepMs = 1000;

// A value of the definitions document that cannot be read; it ends the load.
class EConvertError : public std::runtime_error {
  public:
    explicit EConvertError(const QString& what) : std::runtime_error(what.toStdString()) {}
};

// True is stored as -1, not 1, so a query must not test for 1. BoolText gives the same pair for
// the document.
QVariant BoolValue(bool value) {
    return QVariant(value ? -1 : 0);
}
QString BoolText(bool value) {
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// Values of one element of the definitions document; attribute names are
// found regardless of letter case.
class TDefsElement {
  public:
    explicit TDefsElement(const TXmlElement* element) : e_(element) {}

    const QString* Find(const char* name) const { return e_->FindAttribute(QLatin1String(name)); }
    // A missing attribute gives -1 and the load goes on; MandatoryInt throws for it instead.
    std::int32_t Int(const char* name) const {
        const QString* value = Find(name);
        return value ? IntOrMinusOne(*value) : -1;
    }
    std::int32_t MandatoryInt(const char* name) const { return IntOrMinusOne(Mandatory(name)); }
    // A missing or empty attribute counts as true: a Phdev without delFlag is loaded as deleted.
    bool Bool(const char* name) const {
        const QString* value = Find(name);
        if (!value || value->isEmpty()) return true;
        return TextToBool(*value);
    }
    QString Text(const char* name) const {
        const QString* value = Find(name);
        return value ? *value : QString();
    }
    // Only absence throws; an empty value passes and is returned as it is.
    QString Mandatory(const char* name) const {
        const QString* value = Find(name);
        if (!value) throw EConvertError(Missing(name));
        return *value;
    }
    // There is no default for reals, nor for dates in Date: a missing or unreadable value throws
    // and so ends the whole load.
    double Real(const char* name) const {
        const QString text = Mandatory(name);
        const auto value = ParseEnUsReal(text);
        if (!value) throw EConvertError(Bad(name, text, TrNoop("a real number")));
        return *value;
    }
    TDateTime Date(const char* name) const {
        const QString text = Mandatory(name);
        const auto value = ParseEnUsDateTime(text);
        if (!value) throw EConvertError(Bad(name, text, TrNoop("a date-time")));
        return *value;
    }

  private:
    QString Missing(const char* name) const {
        return TrFormat("%s: attribute \"%s\" missing", e_->Name(), name);
    }
    // The kind of value is only marked for translation where it is chosen, and translated here.
    QString Bad(const char* name, const QString& text, const char* what) const {
        return TrFormat("%s: \"%s\" of \"%s\" is not %s", e_->Name(), text, name, Tr(what));
    }
    const TXmlElement* e_;
};

// What one load builds before it is swapped in.
struct TLoadTarget {
    // The loaders collect their results in the other fields; the model receives them at the end
    // through ReplaceLive.
    TMainDBParamsV4* root;
    std::shared_ptr<TUnitListV4> units;
    std::shared_ptr<TGroups> groups;
    TParams params;
    // Keyed by object address, as numbers can still coincide until SeparateNumbers has run.
    std::set<const void*> stored;  // channels and outputs the document numbered
    std::set<std::int32_t> storedNumbers;
};

void LoadPhysicalDevice(TLoadTarget& t, const TXmlElement* element) {
    const TDefsElement e(element);
    const std::int32_t number = e.Int("id");
    const std::int32_t typeId = e.Int("typeID");
    // Without the attribute, -1 turns into 4294967295 here.
    const auto address = static_cast<std::uint32_t>(e.Int("MBaddr"));
    const bool deleted = e.Bool("delFlag");
    // Both dates are read before the type is looked up, so an unreadable one ends the load even
    // for a device that would be left out.
    const TDateTime added = e.Date("AddDate");
    const TDateTime removed = e.Date("DelDate");
    TTypeV4* type = t.root->TypeList() ? t.root->TypeList()->FindByID(typeId) : nullptr;
    if (!type) {
        // Neither the type nor type 0 is known: this device cannot be built.
        AddAlarmLog(TrFormat("Device %d left out: its type %d is not known.", number, typeId),
                    false);
        // Not an error: the load goes on, and channel or output records that find no device under
        // their parID are skipped in turn.
        return;
    }
    TUnitV4* device = t.units->AddUnit(type, address, number);
    device->Deleted = deleted;
    device->AddDate = added;
    device->DelDate = removed;
    device->Name = e.Text("name");
}

void LoadInputPoint(TLoadTarget& t, const TXmlElement* element) {
    const TDefsElement e(element);
    // Records create no channel; they fill in one that the device already has, found by device
    // number and IDReg.
    TUnitV4* device = t.units->FindByNumber(e.Int("parID"));
    TInUnitV4* channel = device ? device->FindInUnitByIDReg(e.Int("IDReg")) : nullptr;
    if (!channel) return;  // settings of a channel this installation lacks
    const bool deleted = e.Bool("Deleted");
    // Only the low byte is kept: 258 becomes 2, and a missing attribute, read as -1, becomes 255.
    const auto uState = static_cast<std::uint8_t>(e.Int("UState") & 0xFF);
    const std::int32_t number = e.Int("id");
    const QString name = e.Text("name");
    const QString unit = e.Text("PhUnit");
    const std::int32_t pointValue = e.Int("PointValue");
    // Unlike the other values of a channel, both limits must be present and readable. They are
    // checked only for a channel that was found, as unknown ones have returned above.
    const double minimum = e.Real("min");
    const double maximum = e.Real("max");
    channel->Deleted = deleted;
    channel->UState = uState;
    channel->ID = number;
    channel->Name = name;
    channel->PhUnit = unit;
    channel->PointValue = pointValue;
    channel->MIN = minimum;
    channel->MAX = maximum;
    channel->disp = e.Int("disp");
    t.stored.insert(channel);
    t.storedNumbers.insert(number);
}

void LoadOutputPoint(TLoadTarget& t, const TXmlElement* element) {
    const TDefsElement e(element);
    TUnitV4* device = t.units->FindByNumber(e.Int("parID"));
    // Nothing read for an output throws: missing numbers become -1, missing flags true and missing
    // texts empty.
    TOutUnitV4* output = device ? device->FindOutUnitByIDReg(e.Int("IDReg")) : nullptr;
    if (!output) return;
    output->Deleted = e.Bool("Deleted");
    output->ID = e.Int("id");
    output->Name = e.Text("name");
    output->STDpoint = e.Bool("STDpoint");
    output->SemValue = e.Int("SemValue");
    t.stored.insert(output);
    // Outputs and channels share one set of numbers, so SeparateNumbers also keeps a channel apart
    // from an output.
    t.storedNumbers.insert(output->ID);
}

void LoadParam(TLoadTarget& t, const TXmlElement* element) {
    const TDefsElement e(element);
    const QString name = e.Mandatory("name");
    const std::int32_t value = e.MandatoryInt("value");
    TParams& p = t.params;
    // The parameters began as a copy of the model's, so one that the document does not name keeps
    // its value. Names are compared with letter case here, unknown ones are ignored, and of
    // repeated ones the last wins.
    if (name == QLatin1String("port"))
        p.COMPort = value;
    else if (name == QLatin1String("baudrate"))
        p.BaudRate = value;
    else if (name == QLatin1String("Timeout"))
        p.Timeout = value;
    else if (name == QLatin1String("measTime"))
        p.MeasTime = value;
    else if (name == QLatin1String("measBaseTime"))
        p.MeasBaseTime = value;
    else if (name == QLatin1String("TCPServerPort"))
        p.TCPServerPort = value;
    else if (name == QLatin1String("RepOptions"))
        p.RepOptions = value;
}

void LoadGroup(TLoadTarget& t, const TXmlElement* element) {
    const TDefsElement e(element);
    const std::int32_t id = e.MandatoryInt("id");
    const QString name = e.Mandatory("name");
    TGroup* group = t.groups->AddGroupWithId(name, id);
    for (const TXmlElement* member : FindChildElements(element, QStringLiteral("inUnit"))) {
        const std::int32_t number = TDefsElement(member).MandatoryInt("id");
        // Looked up in the new unit list, so that the group refers to channels of the list it is
        // swapped in with.
        group->AddMember(t.units->FindInUnit(number, false));
    }
}

// Channels and outputs the document did not number keep the numbers they
// were made with; one that another channel's stored number took gets a new
// one, so no two share a number.
void SeparateNumbers(TLoadTarget& t) {
    t.units->RaiseCounters();
    std::set<std::int32_t> taken = t.storedNumbers;
    for (int i = 0; i < t.units->UnitCount(); ++i) {
        TUnitV4* device = t.units->UnitAt(i);
        // Channels numbered by the document are passed over; for the others the insert fails when
        // the number is taken. If the document gave 7 to one channel, an unnumbered one made with
        // 7 gets a new number, while one made with 9 keeps it and blocks 9 for those after it.
        for (const auto& channel : device->InUnits())
            if (!t.stored.count(channel.get()) && !taken.insert(channel->ID).second)
                channel->ID = t.units->NewChannelNumber();
        for (const auto& output : device->OutUnits())
            if (!t.stored.count(output.get()) && !taken.insert(output->ID).second)
                output->ID = t.units->NewChannelNumber();
    }
}

}  // namespace

TmainDB::TmainDB() : TmainDBoper("TmainDB") {}

// The copy shares the caller's connection, and nothing here opens or closes it. Qt ties a
// connection to a thread, which matters as the writers run in their callers' threads.
TmainDB::TmainDB(const QSqlDatabase& database) : TmainDBoper("TmainDB"), db_(database) {}

TmainDB::~TmainDB() {
    // The body waits on a member: it must have ended before the members go.
    // Woken, it ends at once.
    Terminate();
    WaitFor();
}

void TmainDB::Terminate() {
    // The flag must be set before the event. The other way round the thread could wake, find
    // Terminated() still false and go back to waiting.
    TmainDBoper::Terminate();
    endRequested_.Set();
}

// Nothing to do here: the loader and the writers run in their callers'
// threads.
void TmainDB::Execute() {
    while (!Terminated()) endRequested_.WaitFor(std::chrono::milliseconds(kSleepStepMs));
}

// An empty result can also mean that no writer is set, so SaveInputPoint checks the writer itself
// before it stores the text.
QString TmainDB::InUnitAlarmText(const TInUnitV4& channel) const {
    return alarmWriters_.inUnitAlarms ? alarmWriters_.inUnitAlarms(channel) : QString();
}

QString TmainDB::AlarmUnitText(const TAlarmUnitV4& alarmUnit) const {
    return alarmWriters_.alarmUnit ? alarmWriters_.alarmUnit(alarmUnit) : QString();
}

// ---- loader ----------------------------------------------------------------

namespace {
// Any other well-formed document (an error page, the type dictionary) would
// otherwise swap in an empty installation.
bool HoldsDefinitions(const TXmlElement* top) {
    // One element of one kind is enough: a document with a single Param passes, and its load then
    // replaces the units and groups too. Element names must match in letter case, unlike attribute
    // names.
    for (const char* name : {"Phdev", "InUnit", "OutUnit", "Param", "Group"})
        if (!FindChildElements(top, QLatin1String(name)).isEmpty()) return true;
    return false;
}
}  // namespace

int TmainDB::LoadDefinitions(TMainDBParamsV4* root, const QByteArray& document) {
    lastError_.clear();
    // Both pointers lead into the tree of doc_, which the parse below destroys. Cleared first,
    // they stay null on each failing path, and the XML fall-backs then have nothing to append to.
    loadedRoot_ = nullptr;
    lastAppended_ = nullptr;
    if (!root) {
        lastError_ = Tr("no model");
        return -1;
    }
    if (!doc_.LoadFromBytes(document, &lastError_)) return -1;
    if (!HoldsDefinitions(doc_.Root())) {
        lastError_ =
            QStringLiteral("root element \"%1\" holds no definitions").arg(doc_.Root()->Name());
        doc_.Clear();
        return -1;
    }

    // From here to ReplaceLive the results gather in t, so an EConvertError drops them and the
    // model keeps its units, groups and parameters.
    const std::shared_ptr<TUnitListV4> current = root->Units();
    TLoadTarget t{root, root->NewUnitList(), nullptr, root->ParamsCopy(), {}, {}};
    t.units->TakeCounters(*current);
    // Tied to the new units, not the live ones, since ReplaceLive puts both in place together.
    t.groups = std::make_shared<TGroups>(root->Store(), t.units);
    const TXmlElement* top = doc_.Root();
    try {
        for (const TXmlElement* e : FindChildElements(top, QStringLiteral("Phdev")))
            LoadPhysicalDevice(t, e);
        for (const TXmlElement* e : FindChildElements(top, QStringLiteral("InUnit")))
            LoadInputPoint(t, e);
        for (const TXmlElement* e : FindChildElements(top, QStringLiteral("OutUnit")))
            LoadOutputPoint(t, e);
        // Needs the stored numbers of channels and outputs alike, and must come before the groups,
        // which find their members by number.
        SeparateNumbers(t);
        for (const TXmlElement* e : FindChildElements(top, QStringLiteral("Param")))
            LoadParam(t, e);
        for (const TXmlElement* e : FindChildElements(top, QStringLiteral("Group")))
            LoadGroup(t, e);
    } catch (const EConvertError& error) {
        // Only conversion errors are turned into a result here; other exceptions pass on to the
        // caller.
        lastError_ = QString::fromStdString(error.what());
        doc_.Clear();
        return -1;
    }
    // Called a second time because SeparateNumbers may have handed out numbers since the first.
    t.units->RaiseCounters();
    root->ReplaceLive(t.units, t.groups, &t.params);
    // The parsed tree is kept after the load: the XML fall-backs append to it.
    loadedRoot_ = doc_.Root();
    return 0;
}

// ---- statements --------------------------------------------------------------

namespace {

// One statement on the store's database; false when it cannot run (no open
// database included).
bool Exec(const QSqlDatabase& db, QSqlQuery& query, const QString& sql,
          const QVariantList& values) {
    if (!db.isValid() || !db.isOpen()) return false;
    if (!query.prepare(sql)) return false;
    // Values are bound by position although the placeholders have names, so a list must follow the
    // order in the SQL text. The update of Params takes value, then name; its insert takes name,
    // then value.
    for (const QVariant& value : values) query.addBindValue(value);
    return query.exec();
}

bool ExecNamed(const QSqlDatabase& db, QSqlQuery& query, const QString& sql,
               const QList<QPair<QString, QVariant>>& values) {
    if (!db.isValid() || !db.isOpen()) return false;
    if (!query.prepare(sql)) return false;
    // Bound by name, colon included, so the order of the list does not matter here.
    for (const auto& [name, value] : values) query.bindValue(name, value);
    return query.exec();
}

// For statements whose rows or counts are not needed: the query ends with the call.
bool Exec(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery query(db);
    return Exec(db, query, sql, values);
}

}  // namespace

// Updates the row when the name is found and inserts one otherwise. SetParam and SaveParamValue
// both end here; 0 means stored, -1 not.
int TmainDB::WriteParamRow(const QString& name, const QVariant& value) {
    QSqlQuery select(db_);
    // A failed select leaves no row, so the insert is tried.
    const bool found =
        Exec(db_, select, QStringLiteral("select * from Params where Name=:Name"), {name}) &&
        select.next();
    // Releases the select's result before the same table is written.
    select.finish();
    const bool ok =
        found
            ? Exec(db_, QStringLiteral("update Params set Val=:Value where Name=:Name"),
                   {value, name})
            : Exec(db_, QStringLiteral("insert into Params values( :Name, :val );"), {name, value});
    return ok ? 0 : -1;
}

int TmainDB::SetParam(const QString& name, const QVariant& value) {
    return WriteParamRow(name, value);
}

int SaveParamValue(TmainDB* store, const QString& name, const QVariant& value) {
    return store ? store->WriteParamRow(name, value) : -1;
}

int TmainDB::SetOtherText(const QString& name, const QString& text) {
    QSqlQuery select(db_);
    bool found = false;
    // A failing select is taken as a missing table. The result of creating it is not needed: if
    // there is still no table, the insert below fails and gives -1.
    if (Exec(db_, select, QStringLiteral("select * from other where Name=:Name"), {name}))
        found = select.next();
    else
        CreateOtherTable();
    select.finish();
    const bool ok =
        found ? Exec(db_, QStringLiteral("update other set define=:define where Name=:Name"),
                     {text, name})
              : Exec(db_, QStringLiteral("insert into other values(:Name, :define)"), {name, text});
    return ok ? 0 : -1;
}

int TmainDB::CreateOtherTable() {
    QSqlQuery query(db_);
    if (!Exec(db_, query,
              QStringLiteral("CREATE TABLE other(name string(50) PRIMARY KEY, define Memo);"), {}))
        return -1;
    // When only the index fails, the table stays, so the insert in SetOtherText can still succeed
    // despite this -1.
    if (!Exec(db_, query, QStringLiteral("CREATE INDEX name on other(name);"), {})) return -1;
    return 0;
}

int TmainDB::CreateAlarmDevsTable() {
    QSqlQuery query(db_);
    const char* statements[] = {
        ("CREATE TABLE AlarmDevs(IDalarmDev Integer NOT NULL,IDPhDev Integer NOT NULL, "
         "define Memo);"),
        "CREATE INDEX IDalarmDev on AlarmDevs(IDalarmDev);",
        "CREATE INDEX IDPhDev on AlarmDevs(IDPhDev);",
    };
    // Stops at the first failure. With the table already there the first statement fails, so
    // InsertAlarmDevice does not try its insert again.
    for (const char* sql : statements)
        if (!Exec(db_, query, QString::fromLatin1(sql), {})) return -1;
    return 0;
}

int TmainDB::SavePhysicalDevice(TUnitV4* device) {
    if (!device) return -1;
    // The type's own id is preferred, with TypeID serving a device that has no type. SN is written
    // as 0 on each save. Success means that the statement ran, not that a row matched.
    const bool ok =
        Exec(db_,
             QStringLiteral("update PhDevs set IDType=:IDType,Adr=:Adr,DelFlag=:DelFlag,"
                            "DateAdd=:DateAdd,DateDel=:DateDel,Name=:Name,SN=:SN where "
                            "IDPhDev=:IDPhDev;"),
             {device->Type() ? device->Type()->id : device->TypeID,
              static_cast<qlonglong>(device->MBaddr), BoolValue(device->Deleted), device->AddDate,
              device->DelDate, device->Name, 0, device->ID});
    if (ok) return 0;
    // Best effort: without a loaded document there is nowhere to keep it; -1 follows anyway.
    (void)WritePhysicalDeviceXml(device);
    return -1;
}

namespace {
// Shared by channels and outputs, which must both pass twelve values in this order. The last
// placeholder is called IDReg but receives the device number, to match the IDPhDev column; as
// binding goes by position, its name plays no part.
const QString kLogDevsUpdate = QStringLiteral(
    "update LogDevs set DelFlag=:DelFlag,UState=:UState,Name=:Name,IDInDev=:IDInDev,"
    "StdPoint=:StdPoint,PosPoint=:PosPoint,PhUnit=:PhUnit,MinValue=:Min,MaxValue=:Max,"
    "NoCol=:NoCol where IDLogDev=:IDLogDev and IDPhDev=:IDReg");
}

int TmainDB::SaveInputPoint(TInUnitV4* channel) {
    if (!channel) return -1;
    const std::int32_t deviceNumber = channel->Device() ? channel->Device()->ID : -1;
    // The fixed -1 and false fill IDInDev and StdPoint, which carry real values only for outputs.
    const bool ok = Exec(
        db_, kLogDevsUpdate,
        {BoolValue(channel->Deleted), int(channel->UState), channel->Name, -1, BoolValue(false),
         channel->PointValue, channel->PhUnit, static_cast<double>(channel->MIN),
         static_cast<double>(channel->MAX), channel->disp, channel->ID, deviceNumber});
    if (!ok) {
        // Best effort: without a loaded document there is nowhere to keep it; -1 follows anyway.
        (void)WriteInputPointXml(channel);
        return -1;
    }
    // The row itself is already updated at this point, so -1 from here on means that just the
    // alarm text was not stored, and nothing is added to the document.
    if (!alarmWriters_.inUnitAlarms) {
        // An empty text would wipe the stored table; the save fails instead.
        AddAlarmLog(TrFormat("Alarm table of channel \"%s\" not stored.", channel->Name), false);
        return -1;
    }
    return SaveInputPointAlarms(channel->ID, InUnitAlarmText(*channel));
}

int TmainDB::SaveInputPointAlarms(std::int32_t channelNumber, const QString& text) {
    return Exec(db_, QStringLiteral("update LogDevs set alarms=:alarms where IDLogDev=:id"),
                {text, channelNumber})
               ? 0
               : -1;
}

int TmainDB::SaveOutputPoint(TOutUnitV4* output) {
    if (!output) return -1;
    const std::int32_t deviceNumber = output->Device() ? output->Device()->ID : -1;
    // Columns that serve channels get fixed values: UState 0, both limits 0.0 and NoCol -1.0.
    // PosPoint, which holds PointValue for a channel, takes SemValue.
    const bool ok = Exec(db_, kLogDevsUpdate,
                         {BoolValue(output->Deleted), 0, output->Name, output->LinkedInput,
                          BoolValue(output->STDpoint), output->SemValue, QString(QLatin1String("")),
                          0.0, 0.0, -1.0, output->ID, deviceNumber});
    if (ok) return 0;
    // Best effort: without a loaded document there is nowhere to keep it; -1 follows anyway.
    (void)WriteOutputPointXml(output);
    return -1;
}

int TmainDB::SaveAlarmDevice(std::int32_t deviceNumber, std::int32_t alarmUnitNumber,
                             const QString& text) {
    QSqlQuery query(db_);
    // An update that matched no row stored nothing: the pair is new.
    if (ExecNamed(db_, query,
                  QStringLiteral("update AlarmDevs set define=:define where "
                                 "IDalarmDev=:IDalarmDev and IDPhDev=:IDPhDev;"),
                  {{QStringLiteral(":define"), text},
                   {QStringLiteral(":IDalarmDev"), alarmUnitNumber},
                   {QStringLiteral(":IDPhDev"), deviceNumber}}) &&
        query.numRowsAffected() > 0)
        return 0;
    // Also reached when the update itself failed, for instance because the table is missing; the
    // insert then creates it.
    return InsertAlarmDevice(deviceNumber, alarmUnitNumber, text);
}

int TmainDB::InsertAlarmDevice(std::int32_t deviceNumber, std::int32_t alarmUnitNumber,
                               const QString& text) {
    const QString sql =
        QStringLiteral("insert into AlarmDevs values(:IDalarmDev,:IDPhDev,:define);");
    // The table has the alarm unit first, the parameters of this method the device first. Both are
    // plain integers, so binding by name is what keeps them from being swapped unnoticed.
    const QList<QPair<QString, QVariant>> values = {
        {QStringLiteral(":IDalarmDev"), alarmUnitNumber},
        {QStringLiteral(":IDPhDev"), deviceNumber},
        {QStringLiteral(":define"), text}};
    {
        // The block ends the failed query before the table is created.
        QSqlQuery query(db_);
        if (ExecNamed(db_, query, sql, values)) return 0;
    }
    // The insert is tried again just once, and only after the table and both its indexes were
    // made.
    if (CreateAlarmDevsTable() != 0) return -1;
    QSqlQuery query(db_);
    return ExecNamed(db_, query, sql, values) ? 0 : -1;
}

int TmainDB::SaveGroup(TGroup* group) {
    if (!group) return -1;
    // IsNew chooses between insert and update and is not changed here, so while it stays set each
    // further save inserts again.
    if (!group->IsNew) return UpdateGroup(group);
    return Exec(db_, QStringLiteral("insert into Groups values(:Id, :Name, :IsActive)"),
                {group->ID, group->Name, BoolValue(group->Active)})
               ? 0
               : -1;
}

int TmainDB::UpdateGroup(TGroup* group) {
    if (!group) return -1;
    return Exec(
               db_,
               QStringLiteral("update Groups set Name=:Name,Active=:Active where IDGroup=:IDGroup"),
               {group->Name, BoolValue(group->Active), group->ID})
               ? 0
               : -1;
}

// Deletes from Groups alone; rows of GroupDevs are removed member by member in RemoveGroupMember.
int TmainDB::DeleteGroup(TGroup* group) {
    if (!group) return -1;
    return Exec(db_, QStringLiteral("delete from Groups where IDGroup=:IDGroup ;"), {group->ID})
               ? 0
               : -1;
}

int TmainDB::AddGroupMember(TDevGroup* member) {
    if (!member) return -1;
    // A member that is already stored counts as success, so repeated calls insert one row.
    if (!member->IsNew) return 0;
    const std::int32_t groupId = member->Group() ? member->Group()->ID : -1;
    if (!Exec(db_, QStringLiteral("insert into GroupDevs values(:GrId, :UId)"),
              {groupId, member->ChannelNumber}))
        return -1;
    // Cleared only after the insert has worked, so a failed member is tried again on the next
    // call.
    member->IsNew = false;
    return 0;
}

int TmainDB::RemoveGroupMember(TDevGroup* member) {
    if (!member) return -1;
    // The ID of the channel itself goes first; the remembered number serves a member without a
    // channel.
    const std::int32_t number = member->Channel() ? member->Channel()->ID : member->ChannelNumber;
    const std::int32_t groupId = member->Group() ? member->Group()->ID : -1;
    return Exec(db_,
                QStringLiteral(
                    "delete from GroupDevs where IDLogDev=:IDLogDev and IDGroup=:IDGroup ;"),
                {number, groupId})
               ? 0
               : -1;
}

// ---- XML fall-backs ------------------------------------------------------------

TXmlElement* TmainDB::AppendToLoaded(const QString& name) {
    // Null until a load has succeeded. Each call adds a new element and never replaces an earlier
    // one with the same id; when InUnit or OutUnit elements repeat, the loader reads them in order
    // and the last one wins.
    if (!loadedRoot_) return nullptr;
    lastAppended_ = loadedRoot_->AddChild(name);
    return lastAppended_;
}

int TmainDB::WritePhysicalDeviceXml(TUnitV4* device) {
    // The test comes before the append, so a null device leaves no empty element in the document.
    TXmlElement* e = device ? AppendToLoaded(QStringLiteral("Phdev")) : nullptr;
    if (!e) return -1;
    e->SetAttribute(QStringLiteral("id"), QString::number(device->ID));
    e->SetAttribute(QStringLiteral("typeID"),
                    QString::number(device->Type() ? device->Type()->id : device->TypeID));
    e->SetAttribute(QStringLiteral("MBaddr"), QString::number(device->MBaddr));
    e->SetAttribute(QStringLiteral("delFlag"), BoolText(device->Deleted));
    // Written with the counterpart of the ParseEnUsDateTime that the loader uses, which must be
    // able to read both dates or the whole load fails.
    e->SetAttribute(QStringLiteral("AddDate"), FormatEnUsDateTime(device->AddDate));
    e->SetAttribute(QStringLiteral("DelDate"), FormatEnUsDateTime(device->DelDate));
    e->SetAttribute(QStringLiteral("name"), device->Name);
    return 0;
}

int TmainDB::WriteInputPointXml(TInUnitV4* channel) {
    TXmlElement* e = channel ? AppendToLoaded(QStringLiteral("InUnit")) : nullptr;
    if (!e) return -1;
    e->SetAttribute(QStringLiteral("id"), QString::number(channel->ID));
    e->SetAttribute(QStringLiteral("parID"),
                    QString::number(channel->Device() ? channel->Device()->ID : -1));
    e->SetAttribute(QStringLiteral("Deleted"), BoolText(channel->Deleted));
    e->SetAttribute(QStringLiteral("UState"), QString::number(channel->UState));
    e->SetAttribute(QStringLiteral("IDReg"), QString::number(channel->IDReg));
    e->SetAttribute(QStringLiteral("name"), channel->Name);
    // The same fixed values that SaveInputPoint puts into IDInDev and StdPoint; LoadInputPoint
    // does not read them. The alarm table has no attribute here, so this fall-back does not keep
    // it.
    e->SetAttribute(QStringLiteral("InUnitID"), QStringLiteral("-1"));
    e->SetAttribute(QStringLiteral("STDpoint"), QStringLiteral("0"));
    e->SetAttribute(QStringLiteral("PointValue"), QString::number(channel->PointValue));
    e->SetAttribute(QStringLiteral("PhUnit"), channel->PhUnit);
    // The loader demands both limits as readable reals, so they must be written even when they are
    // zero.
    e->SetAttribute(QStringLiteral("min"), FormatEnUsReal(static_cast<double>(channel->MIN)));
    e->SetAttribute(QStringLiteral("max"), FormatEnUsReal(static_cast<double>(channel->MAX)));
    e->SetAttribute(QStringLiteral("disp"), QString::number(channel->disp));
    return 0;
}

int TmainDB::WriteOutputPointXml(TOutUnitV4* output) {
    TXmlElement* e = output ? AppendToLoaded(QStringLiteral("OutUnit")) : nullptr;
    if (!e) return -1;
    e->SetAttribute(QStringLiteral("id"), QString::number(output->ID));
    e->SetAttribute(QStringLiteral("parID"),
                    QString::number(output->Device() ? output->Device()->ID : -1));
    e->SetAttribute(QStringLiteral("Deleted"), BoolText(output->Deleted));
    e->SetAttribute(QStringLiteral("IDReg"), QString::number(output->IDReg));
    e->SetAttribute(QStringLiteral("name"), output->Name);
    e->SetAttribute(QStringLiteral("InUnitID"), QString::number(output->LinkedInput));
    e->SetAttribute(QStringLiteral("STDpoint"), BoolText(output->STDpoint));
    e->SetAttribute(QStringLiteral("SemValue"), QString::number(output->SemValue));
    // An output has no values for these last four attributes, and LoadOutputPoint reads none of
    // them; they give the element the same attributes as an InUnit.
    e->SetAttribute(QStringLiteral("PhUnit"), QString());
    e->SetAttribute(QStringLiteral("min"), FormatEnUsReal(0.0));
    e->SetAttribute(QStringLiteral("max"), FormatEnUsReal(0.0));
    e->SetAttribute(QStringLiteral("disp"), QStringLiteral("0"));
    return 0;
}

}  // namespace tervane
