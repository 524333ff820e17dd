#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QWidget>
#include <memory>
#include <vector>

class QTreeView;

namespace tervane {

class TInUnitV4;
class TMainDBParamsV4;
class TUnitListV4;

// The image list the two pickers share: 1 .. 13 the chart colours of the
// members in group order, 14 a group (and a channel in the flat list), 15 the
// group that holds the selection.
QIcon PickerImage(int index);

// The flat channel list: one row per channel, the caption computed from the
// channel and the flags of the last fill.
class TinUnitListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit TinUnitListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces every row; the focused row (-1 none) shows the selection's image.
    void Reset(std::vector<TInUnitV4*> channels, bool showDeleted, bool showDisabled,
               int focusedRow = -1);
    TInUnitV4* ChannelAt(int row) const;
    void SetCaption(const QString& caption);

    // The caption of a channel's row under the given flags.
    static QString Caption(const TInUnitV4* channel, bool showDeleted, bool showDisabled);

  private:
    std::vector<TInUnitV4*> channels_;
    bool showDeleted_ = false;
    bool showDisabled_ = false;
    int focusedRow_ = -1;
    QString caption_;
    QIcon channelImage_;
    QIcon focusedImage_;
};

// A flat list of all channels of all devices, with marks for deleted and
// disabled ones. The pages read the selection; the frame owns no model data
// but keeps the device list of its last fill alive, so its rows stay valid
// until the next fill.
class TinUnitListViewFr : public QWidget {
    Q_OBJECT
  public:
    explicit TinUnitListViewFr(QWidget* parent = nullptr);
    ~TinUnitListViewFr() override;

    // -1 for a null root (the list stays as it is), else 0. Channels that
    // are still listed stay selected (found by number, as a new definitions
    // load brings new objects); ListVChange only when the selection changed.
    int Fill(TMainDBParamsV4* root, bool showDeleted, bool showDisabled);
    void SetMultiSelect(bool on);
    int SelectedCount() const;
    // cursor := -1, then NextSelected.
    TInUnitV4* FirstSelected(int& cursor) const;
    // The channel of the first selected row after the cursor (the cursor
    // moves to it); nullptr when none.
    TInUnitV4* NextSelected(int& cursor) const;

    QTreeView* ListV() const { return ListV_; }
    TinUnitListModel* Model() const { return model_; }
    // The column caption (the report page renames it).
    void SetColumnCaption(const QString& caption);
    void Localize();

    TMainDBParamsV4* Root() const { return root_; }
    bool ShowDeleted() const { return showDeleted_; }
    bool ShowDisabled() const { return showDisabled_; }

  signals:
    // The current row or the selection changed.
    void ListVChange();

  private:
    void ListVChanged();

    TinUnitListModel* model_;
    QTreeView* ListV_;
    TMainDBParamsV4* root_ = nullptr;     // not owned
    std::shared_ptr<TUnitListV4> units_;  // the list the rows point into
    bool showDeleted_ = false;
    bool showDisabled_ = false;
};

}  // namespace tervane
