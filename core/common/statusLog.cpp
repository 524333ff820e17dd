/*
 * Keeps the log's lines and its live status items behind one mutex and tells a view about changes
 * on the GUI thread. A new line is appended under the lock and announced by a posted closure; a
 * changed item goes from SetItem to PostItem, whose closure first checks that the item is still
 * listed. The mutex is not recursive, so it is released before the view or another locking method
 * is called. The free functions at the end forward to the single instance.
 */
#include "core/common/statusLog.h"

#include <algorithm>

#include "platform/GuiDispatcher.h"
#include "platform/Thread.h"
#include "platform/Translate.h"

namespace tervane {

namespace {
// Registered as the thread failure report by the initializer below; passing false for info makes
// the failure count as an error line.
void LogThreadFailure(const std::string& threadName, const std::string& error) {
    AddAlarmLog(TrFormat("Thread %s stopped on an error: %s", QString::fromStdString(threadName),
                         QString::fromStdString(error)),
                false);
}
// Every program that keeps a status log has its threads' failures in it.
[[maybe_unused]] const bool kThreadFailuresLogged =
    (SetThreadFailureReport(LogThreadFailure), true);
}  // namespace

TStatusLog& TStatusLog::Instance() {
    static TStatusLog log;
    return log;
}

void TStatusLog::SetView(TStatusLogView* view) {
    std::lock_guard lock(mutex_);
    view_ = view;
}

// The count is taken under the same lock as the append, so the returned index belongs to this line
// even if another thread appends at once: with 4 lines before, count is 5 and the index 4.
int TStatusLog::AddLine(const QString& text, bool info, TDateTime time) {
    int count = 0;
    {
        std::lock_guard lock(mutex_);
        lines_.push_back({time, text, info, -1, false});
        count = static_cast<int>(lines_.size());
    }
    // Posted, not sent: a worker never waits here for a GUI that may be
    // waiting for it.
    PostToGui([this, count, info] {
        // The view is read when the closure runs, so a view set or cleared after the append is
        // respected. The call comes after the unlock because the view may read lines back through
        // this mutex.
        TStatusLogView* view = nullptr;
        {
            std::lock_guard lock(mutex_);
            view = view_;
        }
        if (view != nullptr) view->LinesAdded(count, !info);
    });
    return count - 1;
}

int TStatusLog::LineCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(lines_.size());
}

// An index outside the list gives a default record: empty text, time 0, no gauge.
alarmRec TStatusLog::Line(int index) const {
    std::lock_guard lock(mutex_);
    return index >= 0 && index < lines_.size() ? lines_[index] : alarmRec{};
}

QVector<alarmRec> TStatusLog::Lines() const {
    std::lock_guard lock(mutex_);
    QVector<alarmRec> copy = lines_;
    copy.detach();
    return copy;
}

// Items live on the heap, so their addresses stay valid while the vector grows. The list owns them
// until FreeItem or Clear.
alarmRec* TStatusLog::NewItem() {
    std::lock_guard lock(mutex_);
    items_.push_back(std::make_unique<alarmRec>());
    return items_.back().get();
}

// The search compares addresses without reading the item, and the caller's pointer becomes null
// even when the item was no longer listed.
void TStatusLog::FreeItem(alarmRec*& item) {
    if (item == nullptr) return;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(items_.begin(), items_.end(),
                               [item](const auto& owned) { return owned.get() == item; });
        if (it != items_.end()) items_.erase(it);
    }
    item = nullptr;
}

// The item must still be in the list, as its fields are written through the pointer. One lock
// covers the four writes, so ItemSnapshot sees them together; PostItem takes the lock itself and
// therefore comes after.
void TStatusLog::SetItem(alarmRec* item, const QString& text, std::int32_t progress, bool active) {
    if (item == nullptr) return;
    {
        std::lock_guard lock(mutex_);
        item->time = NowDateTime();
        item->text = text;
        item->progress = progress;
        item->active = active;
    }
    PostItem(item);
}

void TStatusLog::PostItem(alarmRec* item) {
    if (item == nullptr) return;
    TStatusLogView* view = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!itemsShown_) return;
        view = view_;
    }
    if (view == nullptr) return;
    RunOnGui([this, view, item] {
        // The owner may have freed the item meanwhile; offer only a live one.
        bool live = false;
        {
            std::lock_guard lock(mutex_);
            live = std::any_of(items_.begin(), items_.end(),
                               [item](const auto& owned) { return owned.get() == item; });
        }
        if (live) view->OfferStatusItem(item);
    });
}

// These are the items' addresses, not their contents; read the contents with ItemSnapshot, as the
// owner may change or free an item meanwhile.
QVector<const alarmRec*> TStatusLog::Items() const {
    std::lock_guard lock(mutex_);
    QVector<const alarmRec*> items;
    for (const auto& owned : items_) items.push_back(owned.get());
    return items;
}

// A pointer that is no longer listed gives false and leaves copy untouched.
bool TStatusLog::ItemSnapshot(const alarmRec* item, alarmRec& copy) const {
    std::lock_guard lock(mutex_);
    for (const auto& owned : items_) {
        if (owned.get() == item) {
            copy = *owned;
            return true;
        }
    }
    return false;
}

void TStatusLog::SetItemsShown(bool shown) {
    std::lock_guard lock(mutex_);
    itemsShown_ = shown;
}

bool TStatusLog::ItemsShown() const {
    std::lock_guard lock(mutex_);
    return itemsShown_;
}

// Destroys the items, so pointers from NewItem are dead afterwards; the view stays set.
void TStatusLog::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    items_.clear();
    itemsShown_ = false;
}

void AddAlarmLog(const QString& text, bool info) {
    TStatusLog::Instance().AddLine(text, info, NowDateTime());
}
alarmRec* NewStatusItem() {
    return TStatusLog::Instance().NewItem();
}
void FreeStatusItem(alarmRec*& item) {
    TStatusLog::Instance().FreeItem(item);
}
void PostStatusItem(alarmRec* item) {
    TStatusLog::Instance().PostItem(item);
}
void SetStatusItem(alarmRec* item, const QString& text, std::int32_t progress, bool active) {
    TStatusLog::Instance().SetItem(item, text, progress, active);
}

}  // namespace tervane
