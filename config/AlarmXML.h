#pragma once

#include <QString>

#include "core/model/baseXMLstor.h"

namespace tervane {

class TAlarmStates;
class TAlarmStateData;
class TASActivityStates;
class TASSendText;
class TAlarmUnitV4;
class TInUnitV4;
class TMainDBParamsV4;
class TXmlElement;

// The alarms document: every alarm with its actions and schedules.
class TAlarmXMLStor : public TBaseXMLStor {
  public:
    explicit TAlarmXMLStor(TASActivityStates* activityStates) : activityStates_(activityStates) {}
    int Serialize(QString& out, const TAlarmStates& alarms);

  private:
    void WriteAlarm(TXmlElement* parent, const TAlarmStateData& alarm);
    static void WriteTextAction(TXmlElement* parent, const TASSendText& action,
                                const TASSendText& defaults);

    TASActivityStates* activityStates_;  // not owned; kept, not written
};

// The activity-states document.
class TActivityStatesXMLStor : public TBaseXMLStor {
  public:
    int Serialize(QString& out, const TASActivityStates& states);
};

// One alarm output's map from alarm id to output value; empty text for an
// empty map.
class TAlarmUnitXMLStor : public TBaseXMLStor {
  public:
    int Serialize(QString& out, const TAlarmUnitV4& alarmUnit);
};

// One channel's map from device error code to alarm ids; empty text for an
// empty map.
class TinUnitAlarmXMLStor : public TBaseXMLStor {
  public:
    int Serialize(QString& out, const TInUnitV4& channel);
};

// Gives the model root its alarm list and activity states and plugs the two
// map serialisers into its store. Call once, after the root is made.
void InstallAlarmModel(TMainDBParamsV4* root);

// Serialise the root's alarms / activity states and hand the text to the
// store: the store's result, or -1 without the lists.
int StoreAlarmStates(TMainDBParamsV4* root);
int StoreActivityStates(TMainDBParamsV4* root);

}  // namespace tervane
