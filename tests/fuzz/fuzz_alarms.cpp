// The alarm configuration documents with what the alarm editors let in: the
// texts of an alarm, the recipient lists of its schedules and an activity
// state (name, start time, duration). Whatever is taken must come back from
// the written document unchanged, as the document's reader would see it.
//
// Input: one byte of choices, then the texts, UTF-8 (or UTF-16 with the
// choice's low bit), separated by NUL characters.
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "config/AlarmRecipients.h"
#include "config/AlarmStActionsU.h"
#include "config/AlarmXML.h"
#include "config/CronSchedule.h"
#include "config/alarms.h"
#include "core/common/commonClass.h"
#include "core/model/XmlDoc.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace tervane;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

QStringList Texts(const std::uint8_t* data, std::size_t size, bool utf16) {
    QString all;
    if (utf16) {
        // Copied out: the input has no alignment for 16-bit units.
        all.resize(qsizetype(size / 2));
        std::memcpy(all.data(), data, size / 2 * 2);
    } else {
        all = QString::fromUtf8(fuzz::Bytes(data, size));
    }
    return all.split(QChar(0));
}

QString TextOf(const TXmlElement* element, const char* path) {
    for (const QString& name : QString::fromLatin1(path).split(QLatin1Char('/'))) {
        element = element ? element->FindChild(name, Qt::CaseSensitive) : nullptr;
    }
    Check(element != nullptr);
    return element->Text();
}

// A text equal to its default is written empty.
QString Written(const QString& text, const QString& defaultText) {
    return text == defaultText ? QString() : text;
}

const TXmlElement* ReadBack(const QString& text) {
    static TXmlDocument document;
    QString error;
    Check(document.LoadFromBytes(text.toUtf8(), &error));
    return document.Root();
}

// What a schedule entry editor stores: the list only when every recipient
// matches its kind.
bool TakeRecipients(TASSendText& action, const QString& text, TASActivityStates* states) {
    const TRecipientValidator validator(action.Kind());
    if (text.trimmed().isEmpty() || validator.Validate(text) != 0) return false;
    TASScheduleItem item(&action.Schedule(), states);
    item.ActivityStateID = 0;
    item.SetRecipientsText(text);
    return action.Schedule().Add(item) >= 0;
}

void CheckRecipients(const TXmlElement* action, const TASSendText& source) {
    if (source.Schedule().Count() == 0) return;
    const TXmlElement* item = action->FindChild(QStringLiteral("Schedule"), Qt::CaseSensitive)
                                  ->FindChild(QStringLiteral("SchItem"), Qt::CaseSensitive);
    Check(item != nullptr);
    Check(FromCommaText(TextOf(item, "Recipients")) == source.Schedule().At(0)->Recipients);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choices = data[0];
    QStringList texts = Texts(data + 1, size - 1, choices & 1);
    while (texts.size() < 14) texts << QString();

    // The alarm editor stores its texts only when none holds a character XML
    // cannot carry.
    TAlarmStateData alarm;
    const bool admitted = std::none_of(texts.begin(), texts.begin() + 9,
                                       [](const QString& t) { return HasXmlInvalidChar(t); });
    if (admitted) {
        alarm.Name = texts[0];
        alarm.Desc = texts[1];
        alarm.SendSMS().Texts().StartOneMsgText = texts[2];
        alarm.SendSMS().Texts().StartManyMsgText = texts[3];
        alarm.SendSMS().Texts().FinishMsgText = texts[4];
        alarm.SendEmail().Texts().StartManyMsgText = texts[5];
        alarm.SendEmail().Texts().StartOneMsgText = texts[6];
        alarm.SendEmail().Texts().FinishMsgText = texts[7];
        alarm.Sound().SetFileName(texts[8]);
    }
    alarm.Enabled = choices & 2;
    alarm.AlEnabled = choices & 4;
    TASActivityStates states;
    TakeRecipients(alarm.SendSMS(), texts[9], &states);
    TakeRecipients(alarm.SendEmail(), texts[10], &states);

    TAlarmStates alarms;
    if (alarms.AddNext(alarm, true) == ALARM_NAME_OK) {
        QString document;
        TAlarmXMLStor(&states).Serialize(document, alarms);
        const TXmlElement* root = ReadBack(document);
        const TXmlElement* element = root->FindChild(QStringLiteral("Alarm"), Qt::CaseSensitive);
        Check(element != nullptr);
        const TAlarmState& stored = *alarms.At(0);
        Check(TextOf(element, "Name") == stored.Name);
        Check(TextOf(element, "Desc") == stored.Desc);
        Check(TextOf(element, "Sound/FilePath") == stored.Sound().FileName());
        const TASSendSMS sms;
        const TASSendEmail email;
        Check(TextOf(element, "SMS/NotifyTexts/StOneMsg") ==
              Written(stored.SendSMS().Texts().StartOneMsgText, sms.Texts().StartOneMsgText));
        Check(TextOf(element, "SMS/NotifyTexts/StManyMsg") ==
              Written(stored.SendSMS().Texts().StartManyMsgText, sms.Texts().StartManyMsgText));
        Check(TextOf(element, "SMS/NotifyTexts/FinMsg") ==
              Written(stored.SendSMS().Texts().FinishMsgText, sms.Texts().FinishMsgText));
        Check(TextOf(element, "Email/NotifyTexts/StOneMsg") ==
              Written(stored.SendEmail().Texts().StartOneMsgText, email.Texts().StartOneMsgText));
        Check(TextOf(element, "Email/NotifyTexts/StManyMsg") ==
              Written(stored.SendEmail().Texts().StartManyMsgText, email.Texts().StartManyMsgText));
        Check(TextOf(element, "Email/NotifyTexts/FinMsg") ==
              Written(stored.SendEmail().Texts().FinishMsgText, email.Texts().FinishMsgText));
        CheckRecipients(element->FindChild(QStringLiteral("SMS"), Qt::CaseSensitive),
                        stored.SendSMS());
        CheckRecipients(element->FindChild(QStringLiteral("Email"), Qt::CaseSensitive),
                        stored.SendEmail());
    }

    // An activity state as its editor takes it: a name XML can carry, a start
    // time the schedule check passes, a duration of seven numbers.
    TASActivityState state;
    if (!HasXmlInvalidChar(texts[11])) state.Name = texts[11];
    if (TCronSchedule::Validate(texts[12]) == 0) state.FromTime.SetCronFormat(texts[12]);
    state.Duration.SetCommaSeparated(texts[13]);
    if (states.Add(state) >= 0) {
        QString document;
        TActivityStatesXMLStor().Serialize(document, states);
        const TXmlElement* element =
            ReadBack(document)->FindChild(QStringLiteral("ActState"), Qt::CaseSensitive);
        Check(element != nullptr);
        Check(TextOf(element, "Name") == state.Name);
        TASActTimeSch from;
        Check(from.SetCronFormat(TextOf(element, "FromTime")));
        Check(from.CronFormat() == state.FromTime.CronFormat());
        TASActTimeSpan duration;
        duration.SetCommaSeparated(TextOf(element, "Duration"));
        Check(duration.CommaSeparated() == state.Duration.CommaSeparated());
    }
    fuzz::ForgetStatusLines();
    return 0;
}
