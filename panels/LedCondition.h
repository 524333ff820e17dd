#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "views/CurrTableGen.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace tervane {

class TColorButton;

// The row value a condition tests.
enum TVarValueType : std::uint8_t { vvtCurr = 0, vvtMin = 1, vvtMax = 2, vvtAvg = 3 };
// The reference it is compared with.
enum TRefValueType : std::uint8_t { rvtMin = 0, rvtMax = 1, rvtCustom = 2 };
enum TOpBetweenVarRef : std::uint8_t {
    ovrL = 0,
    uvrLE = 1,
    ovrG = 2,
    ovrGE = 3,
    ovrE = 4,
    ovrNE = 5,
};
// What a byte field holds after reading an unknown name.
constexpr std::uint8_t kInvalidEnum = 255;

struct TResultSettings {
    std::int32_t Color = 0x00FF00;
    bool Flashing = false;
    QString Text;  // kept and stored, not shown
};

class TMeasConditions;

// One activation condition of a panel LED: a value of the LED's channel row
// against MIN, MAX or a custom number, both at the channel's resolution.
class TMeasCondition {
  public:
    // Stores the owning list (not owned) and sets the defaults; does not
    // add itself to the list.
    explicit TMeasCondition(TMeasConditions* owner);

    // Every field, the owning list included.
    void Assign(const TMeasCondition& source);
    // Every field but the owning list.
    void AssignValues(const TMeasCondition& source);
    void SetDefaults();

    TMeasConditions* Owner() const { return owner_; }
    std::uint8_t VarType() const { return varType_; }
    std::uint8_t Op() const { return op_; }
    std::uint8_t RefType() const { return refType_; }
    const QString& RefCustomValue() const { return refCustomValue_; }
    void SetVarType(std::uint8_t value) { varType_ = value; }
    void SetOp(std::uint8_t value) { op_ = value; }
    void SetRefType(std::uint8_t value) { refType_ = value; }
    // Stores the text with every ',' made '.'.
    void SetRefCustomValue(const QString& text);

    TResultSettings ResultSettings;

    // False without an owning list, a bound row or the row's channel.
    bool Evaluate() const;
    QString Description() const;

    static QString VarTypeText(int value);
    static QString RefTypeText(int value);
    static QString OpText(int value);
    // All texts of an enumeration as comma text, each in double quotes.
    static QString VarTypeTextList();
    static QString RefTypeTextList();
    static QString OpTextList();

    // The one-line form stored in panel files.
    QString ToText() const;
    // Fewer than five items change nothing. Throws std::invalid_argument when
    // the fifth item has fewer than three ';' parts, after storing what came
    // before the missing part.
    void FromText(const QString& text);

  private:
    TMeasConditions* owner_;  // not owned
    std::uint8_t op_ = ovrL;
    std::uint8_t refType_ = rvtMin;
    std::uint8_t varType_ = vvtCurr;
    QString refCustomValue_;
};

// The LED's ordered, owning list of conditions and the row they read. The
// row is found anew by channel number at each evaluation, so a rebuilt row
// list never leaves a stale pointer; the settings dialog binds a fixed
// sample row instead.
class TMeasConditions {
  public:
    TMeasConditions() = default;
    TMeasConditions(const TMeasConditions&) = delete;
    TMeasConditions& operator=(const TMeasConditions&) = delete;

    int Count() const { return int(items_.size()); }
    TMeasCondition* Item(int index) const { return items_.at(std::size_t(index)).get(); }
    TMeasCondition* Last() const { return items_.empty() ? nullptr : items_.back().get(); }
    // Appends a condition with defaults owned by this list; its index.
    int AddNew();
    void Delete(int index);
    void Clear() { items_.clear(); }

    // Live: the channel's row in the row list (not owned).
    void SetValueSource(TcurrMeasList* rows, std::int32_t channel);
    // Fixed: a copy of a row (the dialogs' preview).
    void SetValueSource(const TcurrTableData& row);
    void ClearValueSource();
    // The bound row now, if any.
    std::optional<TcurrTableData> ValueSource() const;

  private:
    std::vector<std::unique_ptr<TMeasCondition>> items_;
    TcurrMeasList* rows_ = nullptr;  // not owned: the worker's
    std::int32_t channel_ = -1;
    std::optional<TcurrTableData> fixedRow_;
};

// Edits one condition (a working copy); the caller keeps or drops it by the
// dialog's result.
class TEditMeasConditionForm : public QDialog {
    Q_OBJECT
  public:
    explicit TEditMeasConditionForm(QWidget* parent = nullptr);

    // Not owned. Loaded into the controls on show.
    void SetCondition(TMeasCondition* condition) { condition_ = condition; }
    TMeasCondition* Condition() const { return condition_; }

    void FormShow();
    void FormClose();
    void cboxRefValueChange();

    QComboBox* cboxSourceValue = nullptr;
    QComboBox* cboxlComparisonOp = nullptr;
    QComboBox* cboxRefValue = nullptr;
    QLabel* lblRefCustomValue = nullptr;
    QDoubleSpinBox* edtRefCustomValue = nullptr;
    TColorButton* cbtnLEDColor = nullptr;

    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    TMeasCondition* condition_ = nullptr;
};

}  // namespace tervane
