/*
 * Finds the window that takes a page's messages and logs failed stores without repeating a line.
 */
#include "config/configCommon.h"

#include "core/common/statusLog.h"
#include "platform/Translate.h"

namespace tervane {

TMessageTarget* FindMessageTarget(const QWidget* widget, TMessageTarget* given) {
    if (given != nullptr) return given;
    // The search starts at the parent, so the widget itself is not considered.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w != nullptr;
         w = w->parentWidget())
        if (auto* target = dynamic_cast<TMessageTarget*>(w)) return target;
    return nullptr;
}

bool ReportStoreResult(int result, const QString& what) {
    if (result == 0) return true;
    // The log's own lines say whether this session noted it already.
    const QString text = TrFormat("Not stored in the definitions database: %s", what);
    // Lines match by whole text, so each subject gets its own entry.
    for (const alarmRec& line : TStatusLog::Instance().Lines())
        if (line.text == text) return false;
    AddAlarmLog(text, true);
    return false;
}

}  // namespace tervane
