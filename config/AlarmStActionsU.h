#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/common/DateTimeCodec.h"
#include "core/model/AlarmStatesIface.h"

namespace tervane {

// Base of the alarm configuration objects: Assign copies from an object of
// the same class or a descendant and ignores any other source.
class TASPersistent {
  public:
    virtual ~TASPersistent() = default;
    virtual void Assign(const TASPersistent* source) = 0;
};

// Plays the sound of an alarm; QSoundEffect in the program, a fake in tests.
class ISoundPlayer {
  public:
    virtual ~ISoundPlayer() = default;
    // false when the player cannot play at all.
    virtual bool Ready() const = 0;
    // Starts playing the file over and over; false when it cannot be played.
    virtual bool PlayLooped(const QString& fileName) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
};

// Stops whatever the player plays (no player: nothing).
void StopSound(ISoundPlayer* player);

// The three notification text templates of a text action.
class TASNotifyTexts : public TASPersistent {
  public:
    TASNotifyTexts() { TASNotifyTexts::SetDefaults(); }
    void Assign(const TASPersistent* source) override;
    // The SMS texts.
    virtual void SetDefaults();

    QString StartManyMsgText;  // SMS: first of many messages; e-mail: the subject
    QString FinishMsgText;
    QString StartOneMsgText;
};

// Default texts, translated into the current language.
QString DefaultSmsStartOneText();
QString DefaultSmsStartManyText();
QString DefaultSmsFinishText();
QString DefaultEmailSubjectText();  // the e-mail StartManyMsgText
QString DefaultEmailStartOneText();
QString DefaultEmailFinishText();

// The placeholders the editor offers, in menu order, with their meanings
// (untranslated message ids).
struct TASPlaceholder {
    const char* text;
    const char* meaning;
};
const std::vector<TASPlaceholder>& AlarmPlaceholders();

class TASCustomAction : public TASPersistent {
  public:
    TASCustomAction() { TASCustomAction::SetDefaults(); }
    void Assign(const TASPersistent* source) override;
    virtual void SetDefaults();

    bool Enabled = false;
    bool CustomSettings = false;  // own texts and schedule, not the general settings
};

class TASSendText;
class TASActivityStates;
class TASScheduleList;
class TASActivityState;

// Start time of a time window: seven cron-style fields.
class TASActTimeSch : public TASPersistent {
  public:
    TASActTimeSch() { TASActTimeSch::SetDefaults(); }
    void Assign(const TASPersistent* source) override;
    virtual void SetDefaults();

    // The seven fields joined by single blanks, seconds first, months before
    // week days.
    QString CronFormat() const;
    // Five, six or seven fields (blank separated, a quoted part is one
    // field). Any other count leaves the fields and gives false with
    // kIncorrectTimeFormat in *error.
    bool SetCronFormat(const QString& text, QString* error = nullptr);

    QString Seconds;
    QString Minutes;
    QString Hours;
    QString Days;
    QString WeekDays;
    QString Months;
    QString Years;
};
inline constexpr const char* kIncorrectTimeFormat = "Incorrect time format!";

// Length of a time window.
class TASActTimeSpan : public TASPersistent {
  public:
    TASActTimeSpan() { TASActTimeSpan::SetDefaults(); }
    void Assign(const TASPersistent* source) override;
    virtual void SetDefaults();

    // "years,months,weeks,days,hours,minutes,seconds".
    QString CommaSeparated() const;
    // Fewer than seven parts change nothing; a part that is no integer
    // counts 0; each keeps its low 16 bits.
    void SetCommaSeparated(const QString& text);
    void SetParts(std::uint16_t years, std::uint16_t months, std::uint16_t weeks,
                  std::uint16_t days, std::uint16_t hours, std::uint16_t minutes,
                  std::uint16_t seconds);
    // Adds (subtracts) the parts one after the other, seconds first; months
    // and years keep the day, lowered to the month's last day where needed.
    TDateTime AddTo(TDateTime time) const;
    TDateTime SubtractFrom(TDateTime time) const;

    std::uint16_t Years = 0;
    std::uint16_t Months = 0;
    std::uint16_t Weeks = 0;
    std::uint16_t Days = 0;
    std::uint16_t Hours = 0;
    std::uint16_t Minutes = 0;
    std::uint16_t Seconds = 0;
};

// A named recurring time window.
class TASActivityState : public TASPersistent {
  public:
    TASActivityState() { TASActivityState::SetDefaults(); }
    // Name, FromTime and Duration; not the ID.
    void Assign(const TASPersistent* source) override;
    // ID -1, "Always", every day at midnight for 23:59:59.
    virtual void SetDefaults();

    std::int32_t ID = -1;
    QString Name;
    TASActTimeSch FromTime;
    TASActTimeSpan Duration;
};

// The installation's activity states (one per model root).
class TASActivityStates : public TModelPart {
  public:
    // Position of the new item, or -1 when the id exists (nothing added).
    int AddWithID(std::int32_t id, const TASActivityState& state);
    int Add(const TASActivityState& state) { return AddWithID(LastID + 1, state); }
    TASActivityState* FindByID(std::int32_t id) const;
    int IndexOfID(std::int32_t id) const;
    // LastID becomes the id of the item now last (-1 when empty).
    void DeleteByID(std::int32_t id);
    virtual void ResetAll();

    int Count() const { return static_cast<int>(items_.size()); }
    TASActivityState* At(int index) const;

    std::int32_t LastID = -1;

  private:
    std::vector<std::unique_ptr<TASActivityState>> items_;
};

// One schedule entry: whom to notify while an activity state lasts.
class TASScheduleItem : public TASPersistent {
  public:
    TASScheduleItem(TASScheduleList* owner, TASActivityStates* states);
    // The activity-state list, ID, ActivityStateID and the recipients.
    void Assign(const TASPersistent* source) override;
    void Clear();
    // The referenced state, or nullptr (the cache keeps the last found).
    TASActivityState* GetActivityState();

    TASScheduleList* Owner() const { return owner_; }
    TASActivityStates* ActivityStates() const { return states_; }
    QString RecipientsText() const;
    void SetRecipientsText(const QString& text);

    std::int32_t ID = -1;
    std::int32_t ActivityStateID = -1;
    QStringList Recipients;

  private:
    TASScheduleList* owner_;     // not owned
    TASActivityStates* states_;  // not owned
    TASActivityState* cached_ = nullptr;
};

// The kind of a text action, as the schedule editor needs it.
enum class TASSendKind { None, SMS, Email };

// The schedule of a text action.
class TASScheduleList {
  public:
    explicit TASScheduleList(TASSendText* owner) : owner_(owner) {}
    TASScheduleList(const TASScheduleList&) = delete;
    TASScheduleList& operator=(const TASScheduleList&) = delete;

    // Position of the new item, or -1 when the id exists.
    int AddWithID(std::int32_t id, const TASScheduleItem& item);
    int Add(const TASScheduleItem& item) { return AddWithID(LastID + 1, item); }
    // Position of the item with the same ID after assigning, or -1.
    int Update(const TASScheduleItem& item);
    TASScheduleItem* FindByID(std::int32_t id) const;
    int IndexOfActivityState(std::int32_t activityStateId) const;
    void AssignFrom(const TASScheduleList* source);
    virtual void ClearAll();
    virtual ~TASScheduleList() = default;
    // Removes and frees the item at the position (none: nothing).
    void DeleteAt(int index);

    int Count() const { return static_cast<int>(items_.size()); }
    TASScheduleItem* At(int index) const;
    TASSendText* Owner() const { return owner_; }
    TASSendKind Kind() const;

    std::int32_t LastID = -1;

  private:
    TASSendText* owner_;  // not owned
    std::vector<std::unique_ptr<TASScheduleItem>> items_;
};

// An action that sends texts: templates and a schedule.
class TASSendText : public TASCustomAction {
  public:
    TASSendText() : schedule_(this) { TASSendText::SetDefaults(); }
    void Assign(const TASPersistent* source) override;
    void SetDefaults() override;
    virtual TASSendKind Kind() const { return TASSendKind::None; }

    TASNotifyTexts& Texts() { return texts_; }
    const TASNotifyTexts& Texts() const { return texts_; }
    TASScheduleList& Schedule() { return schedule_; }
    const TASScheduleList& Schedule() const { return schedule_; }

  private:
    TASNotifyTexts texts_;
    TASScheduleList schedule_;
};

class TASSendSMS : public TASSendText {
  public:
    TASSendKind Kind() const override { return TASSendKind::SMS; }
};

class TASSendEmail : public TASSendText {
  public:
    TASSendEmail() { TASSendEmail::SetDefaults(); }
    // The inherited defaults with the e-mail texts.
    void SetDefaults() override;
    TASSendKind Kind() const override { return TASSendKind::Email; }
};

class TASSound : public TASCustomAction {
  public:
    void Assign(const TASPersistent* source) override;
    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& name) {
        if (name != fileName_) fileName_ = name;
    }

  private:
    QString fileName_;  // kept by SetDefaults
};

// The activity states of a model root (nullptr without them).
TASActivityStates* ActivityStatesOf(const class TMainDBParamsV4* root);

}  // namespace tervane
