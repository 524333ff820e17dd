#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUuid>
#include <memory>
#include <mutex>
#include <vector>

#include "config/propEditFrame.h"
#include "core/common/cmdParms.h"
#include "core/common/statusLog.h"
#include "core/model/DevListV4.h"
#include "core/model/ModelLink.h"
#include "core/model/mainDBxml.h"
#include "platform/GuiDispatcher.h"
#include "tests/core/model/ModelTestUtil.h"
#include "tests/support/TestSupport.h"

namespace tervane::test::cfg {

// An installation read by the model's own loaders from the sample documents:
// Hall north / Hall south (TH-1: three channels, an output, an alarm output),
// Pump line (PM-4), Packing counters (DIO-8, eight alarm outputs).
struct Installation {
    TTypeListV4 types;
    TcmdParms cmd;
    std::unique_ptr<TMainDBParamsV4> root;

    Installation() {
        EXPECT_TRUE(LoadTypeDictionary(&types, ReadDataFile("typedefs.xml")));
        root = std::make_unique<TMainDBParamsV4>(&types, &cmd);
        EXPECT_TRUE(LoadMainDefinitions(root.get(), ReadDataFile("maindefs.xml")));
        TStatusLog::Instance().Clear();
    }
    TUnitV4* Device(int index) const { return root->Units()->UnitAt(index); }
    TInUnitV4* Channel(std::int32_t number) const {
        return root->Units()->FindInUnit(number, true);
    }
};

// An SQLite definitions database in a temporary folder with the Params table.
struct SqliteStore {
    QTemporaryDir dir;
    QString connection = QUuid::createUuid().toString();
    std::unique_ptr<TmainDB> store;

    SqliteStore() {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(dir.filePath(QStringLiteral("defs.db")));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("CREATE TABLE Params(Name TEXT, Val)")));
        store = std::make_unique<TmainDB>(db);
    }
    ~SqliteStore() {
        store.reset();
        QSqlDatabase::database(connection).close();
        QSqlDatabase::removeDatabase(connection);
    }
    // The stored value of a Params row, empty when there is none.
    QString Param(const QString& name) const {
        QSqlQuery q(store->Database());
        q.prepare(QStringLiteral("select Val from Params where Name=?"));
        q.addBindValue(name);
        if (!q.exec() || !q.next()) return {};
        return q.value(0).toString();
    }
};

// Records the messages a page sends to the main window.
class RecordingWindow : public TMessageTarget {
  public:
    std::intptr_t HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t) override {
        messages.push_back({msg, wParam});
        if (onMessage) onMessage(msg);
        return 0;
    }
    int Count(unsigned msg) const {
        int n = 0;
        for (const auto& m : messages)
            if (m.first == msg) ++n;
        return n;
    }
    std::vector<std::pair<unsigned, std::intptr_t>> messages;
    std::function<void(unsigned)> onMessage;
};

inline bool StatusLogHas(const QString& part) {
    for (const alarmRec& line : TStatusLog::Instance().Lines())
        if (line.text.contains(part)) return true;
    return false;
}

// Focuses an item row and waits for its in-place editor; nullptr when none
// opens.
inline QWidget* OpenEditor(TpropEditFr& grid, int group, int item, int timeoutMs = 300) {
    grid.VST()->setCurrentIndex(grid.Model()->ItemIndex(group, item, 0));
    WaitUntil([&] { return grid.EditLink()->Editor() != nullptr; }, timeoutMs);
    return grid.EditLink()->Editor();
}

inline void PressKey(QWidget* widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
}

}  // namespace tervane::test::cfg
