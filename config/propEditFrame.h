#pragma once

#include <QAbstractItemModel>
#include <QComboBox>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTime>
#include <QVector>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/common/commonClass.h"
#include "platform/GuiDispatcher.h"

class QTreeView;

namespace tervane {

// How a property's value is edited in place.
enum TPropKind : std::uint8_t {
    pkReadOnly = 0,
    pkText = 1,
    pkPassword = 2,
    pkEditList = 3,
    pkList = 4,
    pkFloat = 5,
    pkInteger = 6,
    pkCombo = 7,
    pkComboValue = 8,
    pkDate = 9,
    pkTime = 10,
    pkTimeHM = 11,
    pkCheckList = 12,
};

// One property: shown caption, the value text that is shown and edited, and
// the choices of the list kinds (bit 31 of a choice's value: checked).
struct TpropTreeEl {
    TPropKind kind = pkReadOnly;
    QString value;
    QString caption;
    QString name;  // a second text, not shown
    TvalDescArray choices;
};
using TpropTreeArray = QVector<TpropTreeEl>;

struct TrootLevel {
    QString caption;
    TpropTreeArray items;
};
using TarrayRootLevel = QVector<TrootLevel>;

// Text formats of the date and time kinds.
inline constexpr const char* kPropDateFormat = "yyyy-MM-dd";
inline constexpr const char* kPropTimeFormat = "HH:mm:ss";
inline constexpr const char* kPropTimeHMFormat = "HH:mm";
// A time text as the time kinds read it ("h:mm:ss" or "h:mm"); invalid
// when it is neither.
QTime PropTextToTime(const QString& text);
// Seconds of a period text "h:mm:ss" or "h:mm" whose hours may pass 23; -1
// when the text is none.
std::int64_t PropTextToSeconds(const QString& text);
// A period as the time kinds show it; from a day on with the hours counted on.
QString SecondsToPropText(std::int64_t seconds);

class TpropEditFr;

// The tree of groups and their items over the frame's rows. Each item node
// keeps its own value and changed flag; the choices stay in the rows.
class TpropTreeModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    explicit TpropTreeModel(TpropEditFr* frame);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Re-reads every node from the rows.
    void Rebuild();
    void SetHeaders(const QString& properties, const QString& value);

    bool IsItem(const QModelIndex& index) const;
    // Group and item of an index; false for a group or an invalid index.
    bool ItemPos(const QModelIndex& index, int& group, int& item) const;
    QModelIndex ItemIndex(int group, int item, int column) const;
    TPropKind KindOf(const QModelIndex& index) const;
    QString NodeValue(const QModelIndex& index) const;
    TpropTreeEl* Element(const QModelIndex& index) const;

  private:
    struct Node {
        TPropKind kind = pkReadOnly;
        QString value;
        bool changed = false;
    };
    TpropEditFr* frame_;
    std::vector<std::vector<Node>> nodes_;
    QString headers_[2];
};

// The in-place editor of a property: the control of its kind over the value
// cell; Enter, Up and Down end the edit and move on in the tree.
class TPropertyEditLink : public QStyledItemDelegate {
    Q_OBJECT
  public:
    TPropertyEditLink(TpropEditFr* frame, QTreeView* tree);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    QWidget* Editor() const { return editor_; }
    // Accepts the open editor's text.
    void EndEdit();
    void CancelEdit();
    // The text the editor holds now, as End edit reads it.
    static QString EditorText(QWidget* editor);

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    void Notify() const;
    QWidget* EditorOf(QObject* object) const;

    TpropEditFr* frame_;
    QTreeView* tree_;
    mutable QPointer<QWidget> editor_;
    mutable bool loading_ = false;
};

// A drop-down list whose items carry check boxes; the text is the checked
// items joined by ",".
class TCheckedComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit TCheckedComboBox(QWidget* parent = nullptr);

    void AddItem(const QString& text, bool checked);
    bool Checked(int index) const;
    void SetChecked(int index, bool checked);
    QString CheckedText() const;
    bool PopupOpen() const { return popupOpen_; }
    void showPopup() override;
    void hidePopup() override;

  signals:
    void CheckedChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    bool popupOpen_ = false;
};

// The two-column property grid the configuration pages embed. The owner
// builds Rows(), calls ShowData and reads the edited values back from the
// rows.
class TpropEditFr : public QWidget, public TMessageTarget {
    Q_OBJECT
  public:
    explicit TpropEditFr(QWidget* parent = nullptr);
    ~TpropEditFr() override;

    void Localize();
    void Clear();
    void ShowData();
    void SetEditable(bool on);
    bool Editable() const { return editable_; }
    void EndEditClearModified();
    // Accepts a running in-place edit.
    void EndEdit();
    bool Editing() const;

    TarrayRootLevel& Rows() { return rows_; }
    const TarrayRootLevel& Rows() const { return rows_; }
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    // The owner's change event (argument: modified).
    void SetOnChange(std::function<void(bool)> onChange) { onChange_ = std::move(onChange); }

    std::intptr_t HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override;

    QTreeView* VST() const { return VST_; }
    TpropTreeModel* Model() const { return model_; }
    TPropertyEditLink* EditLink() const { return editLink_; }

    // Called by the model and the editors.
    void ValueEdited();
    void EditorChanged();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void VSTChange(const QModelIndex& current);
    void FitNamesColumn();

    TarrayRootLevel rows_;
    TpropTreeModel* model_;
    QTreeView* VST_;
    TPropertyEditLink* editLink_;
    bool editable_ = true;
    bool modified_ = false;
    std::function<void(bool)> onChange_;
};

}  // namespace tervane
