#pragma once

#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/common/DateTimeCodec.h"

namespace tervane {

// One status-log line or one status item.
struct alarmRec {
    TDateTime time = 0;
    QString text;
    bool info = true;
    std::int32_t progress = -1;  // -1: no gauge
    bool active = false;
};

// What the status-log frame is told; the calls arrive on the GUI thread.
class TStatusLogView {
  public:
    virtual ~TStatusLogView() = default;
    virtual void LinesAdded(int lineCount, bool errorAmongThem) = 0;
    virtual void OfferStatusItem(const alarmRec* item) = 0;
};

// The lines and status items of the status log, for every thread. One lock
// guards both lists; the frame reads them on the GUI thread through it.
class TStatusLog {
  public:
    static TStatusLog& Instance();

    void SetView(TStatusLogView* view);
    // Appends at once (so lines keep their order) and tells the frame on the
    // GUI thread without waiting for it. Returns the new line's index.
    int AddLine(const QString& text, bool info, TDateTime time);
    int LineCount() const;
    alarmRec Line(int index) const;
    // A copy of its own: a copy sharing the list's buffer would read it while
    // another thread appends in place once the sharing count says it may.
    QVector<alarmRec> Lines() const;

    alarmRec* NewItem();
    void FreeItem(alarmRec*& item);
    void SetItem(alarmRec* item, const QString& text, std::int32_t progress, bool active);
    void PostItem(alarmRec* item);
    // Copies of the items in the list's order, for the rotation.
    QVector<const alarmRec*> Items() const;
    bool ItemSnapshot(const alarmRec* item, alarmRec& copy) const;
    // Status items are shown only once the main window has been shown.
    void SetItemsShown(bool shown);
    bool ItemsShown() const;

    // Starts a fresh log: no lines, no items, items not shown.
    void Clear();

  private:
    mutable std::mutex mutex_;
    TStatusLogView* view_ = nullptr;
    QVector<alarmRec> lines_;
    std::vector<std::unique_ptr<alarmRec>> items_;
    bool itemsShown_ = false;
};

// The functions the rest of the program calls, from any thread.
void AddAlarmLog(const QString& text, bool info);
alarmRec* NewStatusItem();
void FreeStatusItem(alarmRec*& item);
void PostStatusItem(alarmRec* item);
void SetStatusItem(alarmRec* item, const QString& text, std::int32_t progress, bool active);

}  // namespace tervane
