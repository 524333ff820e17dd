/*
 * Turns the alarm configuration held in memory into XML text and passes it on for saving. Each
 * Serialize starts a fresh tree under its own root element, adds its items and only then takes the
 * text with DocumentText, so nothing added later would be stored. The alarm and activity-state
 * lists are written on request by the two Store functions. The two maps, one for alarm outputs and
 * one for channels, are written through callbacks that InstallAlarmModel places in the root's
 * store.
 */
#include "config/AlarmXML.h"

#include "config/AlarmStActionsU.h"
#include "config/alarms.h"
#include "core/model/DevListV4.h"
#include "core/model/DevUnitV4.h"
#include "core/model/mainDBxml.h"

namespace tervane {

namespace {
// AddBool and AddInt both end here, so flags and numbers are kept as element text, not as
// attributes.
TXmlElement* AddText(TXmlElement* parent, const char* name, const QString& text) {
    TXmlElement* child = parent->AddChild(QLatin1String(name));
    child->SetText(text);
    return child;
}
// True is written as -1, not 1, so a reader that compares with "1" would take an enabled flag for
// a disabled one.
TXmlElement* AddBool(TXmlElement* parent, const char* name, bool value) {
    return AddText(parent, name, value ? QStringLiteral("-1") : QStringLiteral("0"));
}
TXmlElement* AddInt(TXmlElement* parent, const char* name, qint64 value) {
    return AddText(parent, name, QString::number(value));
}
// A text equal to the fresh action's default is stored empty.
QString UnlessDefault(const QString& text, const QString& defaultText) {
    // The comparison is exact, so one changed letter or a different case keeps the full text. A
    // text that is empty already stays empty.
    return text == defaultText ? QString() : text;
}
}  // namespace

int TAlarmXMLStor::Serialize(QString& out, const TAlarmStates& alarms) {
    TXmlElement* root = ResetListRoot(QStringLiteral("Alarms"), alarms.LastID());
    for (int i = 0; i < alarms.Count(); ++i)
        if (const TAlarmState* alarm = alarms.At(i)) WriteAlarm(root, *alarm);
    out = DocumentText();
    return 0;
}

// Shared by the SMS and e-mail actions. The defaults must be of the same kind as the action,
// because each message is compared with its counterpart there.
void TAlarmXMLStor::WriteTextAction(TXmlElement* parent, const TASSendText& action,
                                    const TASSendText& defaults) {
    AddBool(parent, "Enabled", action.Enabled);
    AddBool(parent, "CustSettings", action.CustomSettings);
    // The three messages are written whatever CustomSettings says, so switching it off does not
    // lose them.
    TXmlElement* texts = parent->AddChild(QStringLiteral("NotifyTexts"));
    AddText(texts, "StOneMsg",
            UnlessDefault(action.Texts().StartOneMsgText, defaults.Texts().StartOneMsgText));
    AddText(texts, "StManyMsg",
            UnlessDefault(action.Texts().StartManyMsgText, defaults.Texts().StartManyMsgText));
    AddText(texts, "FinMsg",
            UnlessDefault(action.Texts().FinishMsgText, defaults.Texts().FinishMsgText));
    const TASScheduleList& schedule = action.Schedule();
    TXmlElement* list = parent->AddChild(QStringLiteral("Schedule"));
    // The schedule is nested inside an action and has no root of its own, so its LastID is set by
    // hand on this element.
    list->SetAttribute(QStringLiteral("MaxID"), QString::number(schedule.LastID));
    for (int i = 0; i < schedule.Count(); ++i) {
        const TASScheduleItem* item = schedule.At(i);
        TXmlElement* element = AddItem(list, QStringLiteral("SchItem"), item->ID);
        // Only the id of the activity state goes here. Its name and times are in the separate
        // activity-states document, so ids must agree between the two.
        AddInt(element, "ActStID", item->ActivityStateID);
        AddText(element, "Recipients", item->RecipientsText());
    }
}

void TAlarmXMLStor::WriteAlarm(TXmlElement* parent, const TAlarmStateData& alarm) {
    TXmlElement* element = AddItem(parent, QStringLiteral("Alarm"), alarm.ID);
    AddText(element, "Name", alarm.Name);
    AddText(element, "Desc", alarm.Desc);
    AddBool(element, "Enabled", alarm.Enabled);
    AddBool(element, "AlEnabled", alarm.AlEnabled);
    AddInt(element, "StDelayS", alarm.StartDelaySec);
    AddInt(element, "FinDelayS", alarm.FinishDelaySec);
    {
        // Built anew for each alarm, so after a change of language the texts are compared with
        // that language's defaults.
        const TASSendSMS defaults;  // in the current language
        WriteTextAction(element->AddChild(QStringLiteral("SMS")), alarm.SendSMS(), defaults);
    }
    {
        const TASSendEmail defaults;
        WriteTextAction(element->AddChild(QStringLiteral("Email")), alarm.SendEmail(), defaults);
    }
    // Sound has neither messages nor a schedule, so it does not go through WriteTextAction.
    TXmlElement* sound = element->AddChild(QStringLiteral("Sound"));
    AddBool(sound, "Enabled", alarm.Sound().Enabled);
    AddText(sound, "FilePath", alarm.Sound().FileName());
}

int TActivityStatesXMLStor::Serialize(QString& out, const TASActivityStates& states) {
    TXmlElement* root = ResetListRoot(QStringLiteral("ActStates"), states.LastID);
    for (int i = 0; i < states.Count(); ++i) {
        const TASActivityState* state = states.At(i);
        TXmlElement* element = AddItem(root, QStringLiteral("ActState"), state->ID);
        AddText(element, "Name", state->Name);
        // The start is stored as schedule text, not as one point in time.
        AddText(element, "FromTime", state->FromTime.CronFormat());
        AddText(element, "Duration", state->Duration.CommaSeparated());
    }
    out = DocumentText();
    return 0;
}

int TAlarmUnitXMLStor::Serialize(QString& out, const TAlarmUnitV4& alarmUnit) {
    // Cleared before the test, so an empty map gives empty text even if the caller's string held
    // something.
    out.clear();
    if (alarmUnit.Assignments.empty()) return 0;
    TXmlElement* root = ResetRoot(QStringLiteral("AlarmUnit"));
    root->SetAttribute(QStringLiteral("ID"), QString::number(alarmUnit.ID));
    TXmlElement* list = root->AddChild(QStringLiteral("Alarms"));
    // The alarm id identifies the item and the output value is its text: the pair 5 and 1 gives
    // item 5 with text "1".
    for (const auto& [alarmId, value] : alarmUnit.Assignments)
        AddItem(list, QStringLiteral("Alarm"), alarmId)->SetText(QString::number(value));
    out = DocumentText();
    return 0;
}

int TinUnitAlarmXMLStor::Serialize(QString& out, const TInUnitV4& channel) {
    out.clear();
    const auto& table = channel.Alarms().Table();
    if (table.empty()) return 0;
    TXmlElement* root = ResetRoot(QStringLiteral("Errors"));
    // Code 3 with ids 7 and 9 gives one Error item with two Alarm children, 7 and 9.
    for (const auto& [code, ids] : table) {
        TXmlElement* error = AddItem(root, QStringLiteral("Error"), code);
        for (std::int32_t id : ids) AddInt(error, "Alarm", id);
    }
    out = DocumentText();
    return 0;
}

void InstallAlarmModel(TMainDBParamsV4* root) {
    if (!root) return;
    auto alarms = std::make_unique<TAlarmStates>();
    // Must come before the move below, which leaves this pointer null.
    alarms->SetParams(root);
    root->SetAlarmStates(std::move(alarms));
    root->SetActivityStates(std::make_unique<TASActivityStates>());
    TAlarmTextWriters writers;
    // Captures nothing and makes a new serialiser for each call, so the callback can outlive this
    // function and shares no tree between channels.
    writers.inUnitAlarms = [](const TInUnitV4& channel) {
        QString text;
        TinUnitAlarmXMLStor().Serialize(text, channel);
        return text;
    };
    writers.alarmUnit = [](const TAlarmUnitV4& alarmUnit) {
        QString text;
        TAlarmUnitXMLStor().Serialize(text, alarmUnit);
        return text;
    };
    root->Store()->SetAlarmTextWriters(std::move(writers));
}

// Without a list it returns before serialising, so nothing is handed to the root for saving.
int StoreAlarmStates(TMainDBParamsV4* root) {
    TAlarmStates* alarms = AlarmStatesOf(root);
    if (!alarms) return -1;
    QString text;
    TAlarmXMLStor(ActivityStatesOf(root)).Serialize(text, *alarms);
    return root->SaveAlarmStates(text);
}

int StoreActivityStates(TMainDBParamsV4* root) {
    TASActivityStates* states = ActivityStatesOf(root);
    if (!states) return -1;
    QString text;
    TActivityStatesXMLStor().Serialize(text, *states);
    return root->SaveActivityStates(text);
}

}  // namespace tervane
