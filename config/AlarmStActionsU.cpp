/*
 * Holds the settings of an alarm's actions: text templates, recipient schedules, a sound file and
 * the named time windows that schedules refer to. A text action owns its templates and its
 * schedule list. A schedule entry names its window by ID and looks it up in the shared activity
 * states, which it does not own. A window pairs cron-style start fields with a duration, and the
 * duration can also shift a date forwards or back. Copying goes through Assign, which tests the
 * source's class first.
 */
#include "config/AlarmStActionsU.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>

#include "core/common/commonClass.h"
#include "core/model/DevListV4.h"
#include "platform/Translate.h"

namespace tervane {

void StopSound(ISoundPlayer* player) {
    if (player) player->Stop();
}

// ---- notification texts ---------------------------------------------------

QString DefaultSmsStartOneText() {
    // The placeholders fill the %s marks as arguments, so the message to translate does not
    // contain them, and they stand literally in the result. Untranslated, it reads {EvTime} Error
    // "{ChMsgDesc}" at "{ChName}" activated the alarm "{EvName}".
    return QStringLiteral("{EvTime} ") +
           TrFormat("Error \"%s\" at \"%s\" activated the alarm \"%s\"", "{ChMsgDesc}", "{ChName}",
                    "{EvName}");
}
QString DefaultSmsStartManyText() {
    return QStringLiteral("{EvTime} ") +
           TrFormat("Some units activated the alarm \"%s\" (%s messages, error in %s units)",
                    "{EvName}", "{MsgsCount}", "{ErrChanCount}");
}
QString DefaultSmsFinishText() {
    return QStringLiteral("{EvTime} ") +
           TrFormat(
               "All errors have been ended and the alarm \"%s\" has been finished (%s messages)",
               "{EvName}", "{MsgsCount}");
}
QString DefaultEmailSubjectText() {
    return TrFormat("Alarm \"%s\" has been %s (%s messages, error in %s units)", "{EvName}",
                    "{AlActStatus}", "{MsgsCount}", "{ErrChanCount}");
}
QString DefaultEmailStartOneText() {
    return QStringLiteral("[{EvTime}] ") +
           TrFormat("Error \"%s\" occured at \"%s\"", "{ChMsgDesc}", "{ChName}");
}
QString DefaultEmailFinishText() {
    return QStringLiteral("[{EvTime}] ") + TrFormat("End of all errors at \"%s\"", "{ChName}");
}

const std::vector<TASPlaceholder>& AlarmPlaceholders() {
    // Built once, on the first call. The meanings stay untranslated because a translation stored
    // here would keep the language of that first call.
    static const std::vector<TASPlaceholder> placeholders = {
        {"{EvDTime}", TrNoop("Date and time of the event")},
        {"{EvTime}", TrNoop("Time of the event")},
        {"{ChMsgDesc}", TrNoop("Channel message description at the event time")},
        {"{ChMsgCode}", TrNoop("Channel message code at the event time")},
        {"{ChMsgConStat}", TrNoop("Status of the message confirmation")},
        {"{ChName}", TrNoop("Channel name at the event time")},
        {"{ChPhUnit}", TrNoop("Channel physical unit at the event time")},
        {"{ChMinBound}", TrNoop("Channel minimum bound at the event time")},
        {"{ChMaxBound}", TrNoop("Channel maximum bound at the event time")},
        {"{ChValue}", TrNoop("Channel value at the event time")},
        {"{ChMinValue}", TrNoop("Channel minimum value at the event time")},
        {"{ChAvgValue}", TrNoop("Channel average value at the event time")},
        {"{ChMaxValue}", TrNoop("Channel maximum value at the event time")},
        {"{MsgsCount}", TrNoop("Number of new messages")},
        {"{ErrChanCount}", TrNoop("Number of channels still in error state")},
        {"{EvName}", TrNoop("Name of the event")},
        {"{EvDesc}", TrNoop("Description of the event")},
        {"{AlActStatus}", TrNoop("Activity status of the alarm")},
    };
    return placeholders;
}

void TASNotifyTexts::Assign(const TASPersistent* source) {
    // The cast gives nullptr for a null source as well as for another class, so one test covers
    // both.
    const auto* from = dynamic_cast<const TASNotifyTexts*>(source);
    if (!from) return;
    StartManyMsgText = from->StartManyMsgText;
    FinishMsgText = from->FinishMsgText;
    StartOneMsgText = from->StartOneMsgText;
}

void TASNotifyTexts::SetDefaults() {
    StartOneMsgText = DefaultSmsStartOneText();
    StartManyMsgText = DefaultSmsStartManyText();
    FinishMsgText = DefaultSmsFinishText();
}

// ---- actions ----------------------------------------------------------------

void TASCustomAction::Assign(const TASPersistent* source) {
    const auto* from = dynamic_cast<const TASCustomAction*>(source);
    if (!from) return;
    Enabled = from->Enabled;
    CustomSettings = from->CustomSettings;
}

void TASCustomAction::SetDefaults() {
    Enabled = false;
    CustomSettings = false;
}

void TASSendText::Assign(const TASPersistent* source) {
    // Only a text action's own kind (or a descendant) is copied whole.
    if (!dynamic_cast<const TASCustomAction*>(source)) return;
    // The two flags come from whatever action is given; texts and schedule follow if it is a text
    // action. An SMS action can thus take over an e-mail action's content, while a TASSound source
    // changes just the flags.
    TASCustomAction::Assign(source);
    if (const auto* from = dynamic_cast<const TASSendText*>(source)) {
        texts_.Assign(&from->texts_);
        schedule_.AssignFrom(&from->schedule_);
    }
}

void TASSendText::SetDefaults() {
    TASCustomAction::SetDefaults();
    // The schedule entries are left as they are.
    texts_.SetDefaults();
}

void TASSendEmail::SetDefaults() {
    // The base call writes the SMS texts, so the e-mail texts must be set after it.
    TASSendText::SetDefaults();
    Texts().StartManyMsgText = DefaultEmailSubjectText();
    Texts().StartOneMsgText = DefaultEmailStartOneText();
    Texts().FinishMsgText = DefaultEmailFinishText();
}

void TASSound::Assign(const TASPersistent* source) {
    TASCustomAction::Assign(source);
    if (const auto* from = dynamic_cast<const TASSound*>(source)) fileName_ = from->fileName_;
}

// ---- start time -------------------------------------------------------------

void TASActTimeSch::Assign(const TASPersistent* source) {
    const auto* from = dynamic_cast<const TASActTimeSch*>(source);
    if (!from) return;
    Seconds = from->Seconds;
    Minutes = from->Minutes;
    Hours = from->Hours;
    Days = from->Days;
    WeekDays = from->WeekDays;
    Months = from->Months;
    Years = from->Years;
}

void TASActTimeSch::SetDefaults() {
    SetCronFormat(QStringLiteral("* * * * * * *"));
}

QString TASActTimeSch::CronFormat() const {
    // Months come before WeekDays, unlike the member order in the class; SetCronFormat reads them
    // back in this same order.
    return QStringList{Seconds, Minutes, Hours, Days, Months, WeekDays, Years}.join(
        QLatin1Char(' '));
}

namespace {
// Blank-separated fields; a part in double quotes is one field.
QStringList SplitFields(const QString& text) {
    QStringList fields;
    int i = 0;
    const int n = text.size();
    // Tabs, line breaks and other control characters count as blanks too.
    auto blank = [&](int k) { return text[k].unicode() <= ' '; };
    while (i < n) {
        while (i < n && blank(i)) ++i;
        if (i >= n) break;
        QString field;
        // A quote has this meaning at the start of a field; later in a bare field it is an
        // ordinary character. The closing quote ends the field, so "a b"c gives the two fields a b
        // and c. Without a closing quote the field runs to the end of the text.
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n && text[i] != QLatin1Char('"')) field += text[i++];
            if (i < n) ++i;
        } else {
            while (i < n && !blank(i)) field += text[i++];
        }
        fields << field;
    }
    return fields;
}
}  // namespace

bool TASActTimeSch::SetCronFormat(const QString& text, QString* error) {
    QStringList f = SplitFields(text);
    // Five fields have neither seconds nor years, six no seconds.
    if (f.size() == 5) f.append(QStringLiteral("*"));
    // This is no else branch: a five-field text has just grown to six and gets its seconds here.
    // 30 8 * * 1 becomes 30 8 * * 1 * and then 0 30 8 * * 1 *.
    if (f.size() == 6) f.prepend(QStringLiteral("0"));
    if (f.size() != 7) {
        if (error) *error = QString::fromLatin1(kIncorrectTimeFormat);
        return false;
    }
    // Just the number of fields has been checked; their contents are stored as given.
    Seconds = f[0];
    Minutes = f[1];
    Hours = f[2];
    Days = f[3];
    Months = f[4];
    WeekDays = f[5];
    Years = f[6];
    return true;
}

// ---- duration ---------------------------------------------------------------

void TASActTimeSpan::Assign(const TASPersistent* source) {
    const auto* from = dynamic_cast<const TASActTimeSpan*>(source);
    if (!from) return;
    SetParts(from->Years, from->Months, from->Weeks, from->Days, from->Hours, from->Minutes,
             from->Seconds);
}

void TASActTimeSpan::SetDefaults() {
    SetParts(0, 0, 0, 0, 0, 0, 0);
}

void TASActTimeSpan::SetParts(std::uint16_t years, std::uint16_t months, std::uint16_t weeks,
                              std::uint16_t days, std::uint16_t hours, std::uint16_t minutes,
                              std::uint16_t seconds) {
    Years = years;
    Months = months;
    Weeks = weeks;
    Days = days;
    Hours = hours;
    Minutes = minutes;
    Seconds = seconds;
}

QString TASActTimeSpan::CommaSeparated() const {
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
        .arg(Years)
        .arg(Months)
        .arg(Weeks)
        .arg(Days)
        .arg(Hours)
        .arg(Minutes)
        .arg(Seconds);
}

void TASActTimeSpan::SetCommaSeparated(const QString& text) {
    const QStringList parts = FromCommaText(text);
    if (parts.size() < 7) return;
    std::uint16_t v[7];
    for (int i = 0; i < 7; ++i) {
        std::int32_t number = 0;
        if (!ParseInt32(parts[i].trimmed(), number)) number = 0;
        // 65537 is stored as 1, and -1 as 65535.
        v[i] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(number) & 0xFFFFu);
    }
    SetParts(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}

namespace {
// Calendar arithmetic on the wall-clock value, in UTC so that no zone
// rule moves it.
QDateTime ToCivil(TDateTime t) {
    qint64 days = 0, ms = 0;
    FloorDaysAndMSecs(t, days, ms);
    // Day numbers count from 30 December 1899 and the fraction is the time of day, so 1.5 is 31
    // December 1899 at noon.
    const QDate date = QDate(1899, 12, 30).addDays(days);
    return QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(ms);
}
TDateTime FromCivil(const QDateTime& dt) {
    const qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
    // Before the base day the count is negative, but the time is still added: 29 December 1899 at
    // noon gives -1 + 0.5 = -0.5.
    return static_cast<double>(days) + dt.time().msecsSinceStartOfDay() / kMSecsPerDay;
}
TDateTime Shift(const TASActTimeSpan& span, TDateTime time, int sign) {
    QDateTime dt = ToCivil(time);
    // The order changes the result, because a month step lowers the day in a shorter month. 30
    // January 2023 plus one day and one month goes to 31 January, then 28 February; with the month
    // first it would end on 1 March.
    if (span.Seconds) dt = dt.addSecs(sign * qint64(span.Seconds));
    if (span.Minutes) dt = dt.addSecs(sign * qint64(span.Minutes) * 60);
    if (span.Hours) dt = dt.addSecs(sign * qint64(span.Hours) * 3600);
    if (span.Days) dt = dt.addDays(sign * qint64(span.Days));
    if (span.Weeks) dt = dt.addDays(sign * qint64(span.Weeks) * 7);
    if (span.Months) dt = dt.addMonths(sign * int(span.Months));
    // Years start from the day the month step left: 31 January 2023 plus one month and one year
    // goes to 28 February 2023, then 28 February 2024, although that month has 29 days.
    if (span.Years) dt = dt.addMonths(sign * int(span.Years) * 12);
    return FromCivil(dt);
}
}  // namespace

TDateTime TASActTimeSpan::AddTo(TDateTime time) const {
    return Shift(*this, time, 1);
}
TDateTime TASActTimeSpan::SubtractFrom(TDateTime time) const {
    // The parts come off in the order AddTo adds them, so this need not undo AddTo: 31 January
    // 2023 plus one month is 28 February, and one month back from there is 28 January.
    return Shift(*this, time, -1);
}

// ---- activity states ----------------------------------------------------------

void TASActivityState::Assign(const TASPersistent* source) {
    const auto* from = dynamic_cast<const TASActivityState*>(source);
    if (!from) return;
    Name = from->Name;
    FromTime.Assign(&from->FromTime);
    Duration.Assign(&from->Duration);
}

void TASActivityState::SetDefaults() {
    ID = -1;
    Name = Tr("Always");
    FromTime.SetCronFormat(QStringLiteral("0 0 0 * * * *"));
    // Counted from midnight, this reaches the last second of the same day, so the windows of two
    // days do not overlap.
    Duration.SetParts(0, 0, 0, 0, 23, 59, 59);
}

int TASActivityStates::AddWithID(std::int32_t id, const TASActivityState& state) {
    if (IndexOfID(id) >= 0) return -1;
    auto item = std::make_unique<TASActivityState>();
    item->Assign(&state);
    // Assign leaves the ID out, so the new item still has the -1 from its constructor.
    item->ID = id;
    // Add builds on this value: once ids 0 and 7 have been added, it uses 8 and leaves the gap
    // open.
    if (id > LastID) LastID = id;
    items_.push_back(std::move(item));
    return Count() - 1;
}

TASActivityState* TASActivityStates::FindByID(std::int32_t id) const {
    const int index = IndexOfID(id);
    // The list keeps ownership. The pointer survives later additions, since the vector moves its
    // owning pointers and not the states, but it ends with the deletion of the item.
    return index < 0 ? nullptr : items_[std::size_t(index)].get();
}

int TASActivityStates::IndexOfID(std::int32_t id) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[std::size_t(i)]->ID == id) return i;
    return -1;
}

void TASActivityStates::DeleteByID(std::int32_t id) {
    const int index = IndexOfID(id);
    if (index < 0) return;
    items_.erase(items_.begin() + index);
    LastID = items_.empty() ? -1 : items_.back()->ID;
}

void TASActivityStates::ResetAll() {
    for (auto& item : items_) item->SetDefaults();
}

TASActivityState* TASActivityStates::At(int index) const {
    return index >= 0 && index < Count() ? items_[std::size_t(index)].get() : nullptr;
}

// ---- schedules --------------------------------------------------------------

TASScheduleItem::TASScheduleItem(TASScheduleList* owner, TASActivityStates* states)
    : owner_(owner), states_(states) {
    Clear();
}

void TASScheduleItem::Assign(const TASPersistent* source) {
    const auto* from = dynamic_cast<const TASScheduleItem*>(source);
    if (!from) return;
    // The entry takes over the source's state list too, so that ActivityStateID keeps its meaning.
    // Its owner stays the same.
    states_ = from->states_;
    ID = from->ID;
    ActivityStateID = from->ActivityStateID;
    Recipients = from->Recipients;
}

void TASScheduleItem::Clear() {
    ID = -1;
    ActivityStateID = -1;
    Recipients.clear();
}

TASActivityState* TASScheduleItem::GetActivityState() {
    if (!states_) return nullptr;
    // Looking the state up by ID on each call means that a deleted state gives nullptr here and
    // not a dangling pointer.
    TASActivityState* state = states_->FindByID(ActivityStateID);
    if (state) cached_ = state;
    return state;
}

QString TASScheduleItem::RecipientsText() const {
    return Recipients.isEmpty() ? QString() : ToCommaText(Recipients);
}

void TASScheduleItem::SetRecipientsText(const QString& text) {
    Recipients = FromCommaText(text);
}

int TASScheduleList::AddWithID(std::int32_t id, const TASScheduleItem& item) {
    if (FindByID(id)) return -1;
    auto copy = std::make_unique<TASScheduleItem>(this, item.ActivityStates());
    copy->Assign(&item);
    // Assign has just copied the source's ID, so the requested one must be written after it.
    copy->ID = id;
    if (id > LastID) LastID = id;
    items_.push_back(std::move(copy));
    return Count() - 1;
}

int TASScheduleList::Update(const TASScheduleItem& item) {
    for (int i = 0; i < Count(); ++i)
        if (items_[std::size_t(i)]->ID == item.ID) {
            items_[std::size_t(i)]->Assign(&item);
            return i;
        }
    return -1;
}

TASScheduleItem* TASScheduleList::FindByID(std::int32_t id) const {
    for (const auto& item : items_)
        if (item->ID == id) return item.get();
    return nullptr;
}

int TASScheduleList::IndexOfActivityState(std::int32_t activityStateId) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[std::size_t(i)]->ActivityStateID == activityStateId) return i;
    return -1;
}

void TASScheduleList::AssignFrom(const TASScheduleList* source) {
    // Copying a list onto itself has to stop here, because clearing would destroy the entries
    // before they are read.
    if (!source || source == this) return;
    // AddWithID can raise this value but not lower it, so it survives the copy: entries 0 and 1
    // with LastID 4 still make the next Add use 5.
    LastID = source->LastID;
    items_.clear();
    for (const auto& item : source->items_) AddWithID(item->ID, *item);
}

void TASScheduleList::ClearAll() {
    LastID = -1;
    for (auto& item : items_) item->Clear();
}

void TASScheduleList::DeleteAt(int index) {
    // LastID is left alone, so the next Add does not reuse the id of an entry removed from the
    // end.
    if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

TASScheduleItem* TASScheduleList::At(int index) const {
    return index >= 0 && index < Count() ? items_[std::size_t(index)].get() : nullptr;
}

TASSendKind TASScheduleList::Kind() const {
    // Kind is virtual, so the answer depends on the action's class. While the TASSendText
    // constructor is still running, it would be None even for an SMS or e-mail action.
    return owner_ ? owner_->Kind() : TASSendKind::None;
}

TASActivityStates* ActivityStatesOf(const TMainDBParamsV4* root) {
    // The result is also nullptr when the root's part is of another class, so callers have a
    // single case to test.
    return root ? dynamic_cast<TASActivityStates*>(root->ActivityStates()) : nullptr;
}

}  // namespace tervane
