/*
 * Decides whether a panel LED's conditions hold, turns each condition into one line of text and
 * back, and lets the operator edit one in a dialog. A condition asks its owning list for the
 * current row, scales the chosen row value and the reference to whole numbers, and compares those.
 * The list answers either from a fixed sample row or by a lookup in the live rows, and binding one
 * source drops the other. The dialog fills its controls from the condition when shown and writes
 * them back when it finishes, using combo box positions directly as enumeration values.
 */
#include "panels/LedCondition.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "core/common/commonClass.h"
#include "core/model/DevUnitV4.h"
#include "panels/IndicatorWidgets.h"
#include "platform/Translate.h"

namespace tervane {

namespace {

// The position of a name is its enumeration value, so the order here must follow the enums in the
// header. The spellings are what ToText writes and FromText looks up; changing one makes stored
// conditions read back as kInvalidEnum.
constexpr std::array<const char*, 4> kVarNames = {"vvtCurr", "vvtMin", "vvtMax", "vvtAvg"};
constexpr std::array<const char*, 3> kRefNames = {"rvtMin", "rvtMax", "rvtCustom"};
constexpr std::array<const char*, 6> kOpNames = {"ovrL", "uvrLE", "ovrG", "ovrGE", "ovrE", "ovrNE"};
constexpr std::array<const char*, 6> kOpTexts = {"<", "<=", ">", ">=", "=", "<>"};
constexpr std::int32_t kDefaultColor = 65280;

template <std::size_t N>
std::uint8_t NameToValue(const std::array<const char*, N>& names, const QString& name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return std::uint8_t(i);
    return kInvalidEnum;
}

template <std::size_t N>
QString ValueToName(const std::array<const char*, N>& names, std::uint8_t value) {
    // An invalid value is written as an empty name, which reads back invalid.
    return value < N ? QLatin1String(names[value]) : QString();
}

// Halves to the even neighbour, whatever the floating-point rounding mode.
std::int64_t RoundHalfEven(long double value) {
    // Values from a file or the server may lie beyond 64 bits, where the
    // conversion has no defined result: they stand at the nearest end.
    if (std::isnan(value)) return 0;
    // Where long double is no wider than double, INT64_MAX converts to 2^63, one above the real
    // limit. Comparing with >= catches that value too, before the cast below would overflow.
    if (value >= (long double)INT64_MAX) return INT64_MAX;
    if (value <= (long double)INT64_MIN) return INT64_MIN;
    const long double floor = std::floor(value);
    const long double diff = value - floor;
    auto result = std::int64_t(floor);
    // 2.5 has floor 2, which is even, and stays 2; 3.5 has floor 3 and becomes 4; -2.5 has floor
    // -3, which is odd, and becomes -2.
    if (diff > 0.5L || (diff == 0.5L && (result % 2) != 0)) ++result;
    return result;
}

bool IsBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// The platform's delimited-text split: blanks and the separator both end an
// item, two separators in a row give an empty item, a trailing separator a
// final empty one.
QStringList SplitItems(const QString& text, QChar separator) {
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) return items;
    // With ',' as separator, "a, b,,c," gives "a", "b", "", "c" and "". Each pass takes one item,
    // skips blanks and then at most one separator, so a second separator starts an empty item.
    // Text of blanks alone has already returned an empty list.
    while (true) {
        const qsizetype start = i;
        while (i < n && text[i] != separator && !IsBlank(text[i])) ++i;
        items.append(text.mid(start, i - start));
        while (i < n && IsBlank(text[i])) ++i;
        if (i >= n) break;
        if (text[i] == separator) {
            ++i;
            while (i < n && IsBlank(text[i])) ++i;
            if (i >= n) {
                items.append(QString());
                break;
            }
        }
    }
    return items;
}

// The quotes hold together texts that contain blanks, such as "Curr. measurement", because a blank
// also ends an item in delimited text.
QString QuotedList(const QStringList& texts) {
    QStringList quoted;
    for (const QString& text : texts) quoted.append(QLatin1Char('"') + text + QLatin1Char('"'));
    return quoted.join(QLatin1Char(','));
}

// Accepts either decimal mark: "1,5" gives 1.5. Text with both, such as "1,000.5", becomes
// "1.000.5" and fails. Failure, infinity and NaN all give 0.0, which only ok can tell from a real
// zero.
double ReadDotNumber(const QString& text, bool* ok = nullptr) {
    QString copy = text;
    copy.replace(QLatin1Char(','), QLatin1Char('.'));
    bool good = false;
    const double value = copy.trimmed().toDouble(&good);  // always '.' as separator
    if (ok) *ok = good && std::isfinite(value);
    return good && std::isfinite(value) ? value : 0.0;
}

}  // namespace

// ---- condition ----

TMeasCondition::TMeasCondition(TMeasConditions* owner) : owner_(owner) {
    SetDefaults();
}

void TMeasCondition::Assign(const TMeasCondition& source) {
    // The copy now reads its row through the source's list, although that list does not hold it,
    // so the list must outlive the copy.
    owner_ = source.owner_;
    AssignValues(source);
}

void TMeasCondition::AssignValues(const TMeasCondition& source) {
    op_ = source.op_;
    refType_ = source.refType_;
    varType_ = source.varType_;
    refCustomValue_ = source.refCustomValue_;
    ResultSettings = source.ResultSettings;
}

void TMeasCondition::SetDefaults() {
    varType_ = vvtCurr;
    op_ = ovrL;
    refType_ = rvtMin;
    ResultSettings.Color = kDefaultColor;
    ResultSettings.Flashing = false;
    ResultSettings.Text = Tr("ON");
    refCustomValue_ = QStringLiteral("0");
}

void TMeasCondition::SetRefCustomValue(const QString& text) {
    // A decimal comma would split the number in two in the stored line, where ',' separates the
    // items: "3,5" is kept as "3.5".
    refCustomValue_ = text;
    refCustomValue_.replace(QLatin1Char(','), QLatin1Char('.'));
}

bool TMeasCondition::Evaluate() const {
    if (owner_ == nullptr) return false;
    const std::optional<TcurrTableData> row = owner_->ValueSource();
    if (!row || row->channel == nullptr) return false;
    const TInUnitV4& channel = *row->channel;
    // Both sides are multiplied by this factor and rounded, so differences finer than the
    // channel's resolution do not count. With a factor of 10, a value of 20.04 becomes 200 and a
    // MIN of 20.0 also becomes 200: "<" is false and "=" is true.
    const auto d = (long double)std::int64_t(channel.PointValue);

    std::int64_t x = 0;
    switch (varType_) {
        case vvtCurr:
            x = RoundHalfEven(row->currentValue * d);
            break;
        case vvtMin:
            x = RoundHalfEven(row->minimum * d);
            break;
        case vvtMax:
            x = RoundHalfEven(row->maximum * d);
            break;
        case vvtAvg:
            x = RoundHalfEven(row->average * d);
            break;
        // An unknown value type leaves x at 0 and the comparison still runs; the reference below
        // behaves the same way. An unknown operator gives false instead.
        default:
            break;
    }
    std::int64_t r = 0;
    switch (refType_) {
        case rvtMin:
            r = RoundHalfEven(channel.MIN * d);
            break;
        case rvtMax:
            r = RoundHalfEven(channel.MAX * d);
            break;
        case rvtCustom:
            // The custom number is parsed at each evaluation and scaled like the channel's own
            // limits; unreadable text counts as 0.
            r = RoundHalfEven((long double)ReadDotNumber(refCustomValue_) * d);
            break;
        default:
            break;
    }
    switch (op_) {
        case ovrL:
            return x < r;
        case uvrLE:
            return x <= r;
        case ovrG:
            return x > r;
        case ovrGE:
            return x >= r;
        case ovrE:
            return x == r;
        case ovrNE:
            return x != r;
        default:
            return false;
    }
}

QString TMeasCondition::Description() const {
    // A custom reference shows its number in place of the label, so the defaults read "Curr.
    // measurement < Min value" and a custom one ends in, say, "12.5".
    const QString ref = refType_ == rvtCustom ? refCustomValue_ : RefTypeText(refType_);
    return VarTypeText(varType_) + QLatin1Char(' ') + OpText(op_) + QLatin1Char(' ') + ref;
}

QString TMeasCondition::VarTypeText(int value) {
    switch (value) {
        case vvtCurr:
            return Tr("Curr. measurement");
        case vvtMin:
            return Tr("Min measurement");
        case vvtMax:
            return Tr("Max measurement");
        case vvtAvg:
            return Tr("Avg. measurement");
        default:
            return QStringLiteral("?");
    }
}

QString TMeasCondition::RefTypeText(int value) {
    switch (value) {
        case rvtMin:
            return Tr("Min value");
        case rvtMax:
            return Tr("Max value");
        case rvtCustom:
            return QLatin1Char('(') + Tr("Custom value") + QLatin1Char(')');
        default:
            return QStringLiteral("?");
    }
}

QString TMeasCondition::OpText(int value) {
    // The parameter is an int, so a stored kInvalidEnum arrives as 255 and falls through to "?".
    if (value >= 0 && value < int(kOpTexts.size())) return QLatin1String(kOpTexts[value]);
    return QStringLiteral("?");
}

QString TMeasCondition::VarTypeTextList() {
    QStringList texts;
    // Counting up from 0 puts each text at the position of its enumeration value; the dialog's
    // combo boxes depend on that order.
    for (int i = 0; i < int(kVarNames.size()); ++i) texts.append(VarTypeText(i));
    return QuotedList(texts);
}

QString TMeasCondition::RefTypeTextList() {
    QStringList texts;
    for (int i = 0; i < int(kRefNames.size()); ++i) texts.append(RefTypeText(i));
    return QuotedList(texts);
}

QString TMeasCondition::OpTextList() {
    QStringList texts;
    for (int i = 0; i < int(kOpTexts.size()); ++i) texts.append(OpText(i));
    return QuotedList(texts);
}

QString TMeasCondition::ToText() const {
    QString text = ResultSettings.Text;
    // Both characters are separators in the stored line, so they may not appear inside the result
    // text.
    text.replace(QLatin1Char(','), QLatin1Char('_')).replace(QLatin1Char(';'), QLatin1Char('_'));
    // The defaults give "vvtCurr,rvtMin,0,ovrL,65280;0;ON" when the text is "ON". The reference
    // number comes before the operator, and the last ',' item carries colour, flashing flag and
    // text split by ';'. FromText relies on this order.
    QString line = ValueToName(kVarNames, varType_) + QLatin1Char(',') +
                   ValueToName(kRefNames, refType_) + QLatin1Char(',') + refCustomValue_ +
                   QLatin1Char(',') + ValueToName(kOpNames, op_) + QLatin1Char(',') +
                   QString::number(ResultSettings.Color) + QLatin1Char(';') +
                   (ResultSettings.Flashing ? QStringLiteral("-1") : QStringLiteral("0")) +
                   QLatin1Char(';') + text;
    line.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
    return line;
}

void TMeasCondition::FromText(const QString& textIn) {
    QString text = textIn;
    text.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
    const QStringList items = SplitItems(text, QLatin1Char(','));
    if (items.size() < 5) return;
    // "vvtMax,rvtCustom,12.5,ovrG,255;-1;HIGH" sets the types to vvtMax and rvtCustom, the number
    // to "12.5", the operator to ovrG, the colour to 255, flashing to true and the text to "HIGH".
    // An unknown name is stored as kInvalidEnum and reading goes on.
    varType_ = NameToValue(kVarNames, items[0]);
    refType_ = NameToValue(kRefNames, items[1]);
    refCustomValue_ = items[2];
    op_ = NameToValue(kOpNames, items[3]);

    const QStringList parts = SplitItems(items[4], QLatin1Char(';'));
    // This happens when the line ends right after the fourth ',': the fifth item is then empty and
    // splits into no parts at all.
    if (parts.size() < 1) throw std::invalid_argument("LED condition without a colour");
    std::int32_t color = 0;
    // A colour that is not a number is replaced by the default and does not stop the reading.
    ResultSettings.Color = ParseInt32(parts[0], color) ? color : kDefaultColor;
    if (parts.size() < 2) throw std::invalid_argument("LED condition without a flashing flag");
    const QString& flashing = parts[1];
    bool isNumber = false;
    const double number = flashing.toDouble(&isNumber);
    // Any number other than zero switches flashing on, which covers the -1 that ToText writes.
    // Text that is not a number counts as on only if it is "true" in any letter case.
    if (isNumber)
        ResultSettings.Flashing = number != 0;
    else
        ResultSettings.Flashing = flashing.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (parts.size() < 3) throw std::invalid_argument("LED condition without a result text");
    // An empty text still reads back: "65280;0;" ends in a separator, which yields an empty third
    // part.
    ResultSettings.Text = parts[2];
}

// ---- list ----

int TMeasConditions::AddNew() {
    // Conditions live on the heap behind their own pointers, so those handed out by Item and Last
    // stay valid while the list grows. Delete and Clear end the life of the conditions they
    // remove.
    items_.push_back(std::make_unique<TMeasCondition>(this));
    return int(items_.size()) - 1;
}

void TMeasConditions::Delete(int index) {
    if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

void TMeasConditions::SetValueSource(TcurrMeasList* rows, std::int32_t channel) {
    rows_ = rows;
    channel_ = channel;
    // The fixed row must go, because ValueSource prefers it and would otherwise never reach the
    // live rows.
    fixedRow_.reset();
}

void TMeasConditions::SetValueSource(const TcurrTableData& row) {
    rows_ = nullptr;
    channel_ = row.channelNumber;
    fixedRow_ = row;
}

void TMeasConditions::ClearValueSource() {
    rows_ = nullptr;
    channel_ = -1;
    fixedRow_.reset();
}

std::optional<TcurrTableData> TMeasConditions::ValueSource() const {
    // The fixed row wins over the live rows. Without either, or with a negative channel, there is
    // no row and Evaluate returns false.
    if (fixedRow_) return fixedRow_;
    if (rows_ == nullptr || channel_ < 0) return std::nullopt;
    return rows_->FindRowByNumber(channel_);
}

// ---- dialog ----

TEditMeasConditionForm::TEditMeasConditionForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EditMeasConditionForm"));
    auto* layout = new QVBoxLayout(this);
    auto* grpCondition = new QGroupBox(Tr("Condition"), this);
    auto* form = new QFormLayout(grpCondition);
    cboxSourceValue = new QComboBox(grpCondition);
    cboxlComparisonOp = new QComboBox(grpCondition);
    cboxRefValue = new QComboBox(grpCondition);
    edtRefCustomValue = new QDoubleSpinBox(grpCondition);
    edtRefCustomValue->setAlignment(Qt::AlignRight);
    edtRefCustomValue->setDecimals(3);
    // A QDoubleSpinBox stops at 0 and 99.99 by default and would clamp most references. The three
    // decimals above hold until FormShow takes the channel's own.
    edtRefCustomValue->setRange(-1000000000.0, 1000000000.0);
    lblRefCustomValue = new QLabel(Tr("Custom value"), grpCondition);
    form->addRow(Tr("Source value"), cboxSourceValue);
    form->addRow(Tr("Operator"), cboxlComparisonOp);
    form->addRow(Tr("Reference value"), cboxRefValue);
    form->addRow(lblRefCustomValue, edtRefCustomValue);
    layout->addWidget(grpCondition);

    auto* grpLed = new QGroupBox(Tr("LED Settings"), this);
    auto* ledForm = new QFormLayout(grpLed);
    cbtnLEDColor = new TColorButton(grpLed);
    cbtnLEDColor->SetColor(kClLime);
    ledForm->addRow(Tr("Colour"), cbtnLEDColor);
    layout->addWidget(grpLed);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Tr("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tr("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog is kept at its layout's size hint, so it shrinks and grows as the custom value
    // row is hidden and shown.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    for (const QString& text : FromCommaText(TMeasCondition::VarTypeTextList()))
        cboxSourceValue->addItem(text);
    for (const QString& text : FromCommaText(TMeasCondition::OpTextList()))
        cboxlComparisonOp->addItem(text);
    for (const QString& text : FromCommaText(TMeasCondition::RefTypeTextList()))
        cboxRefValue->addItem(text);
    // Connected after the boxes are filled, so adding the first item does not fire it. The direct
    // call below sets the first state instead: index 0 is rvtMin, which hides the custom value.
    connect(cboxRefValue, &QComboBox::currentIndexChanged, this, [this] { cboxRefValueChange(); });
    cboxSourceValue->setFocus();
    cboxRefValueChange();
}

void TEditMeasConditionForm::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TEditMeasConditionForm::FormShow() {
    if (condition_ == nullptr) return;
    if (TMeasConditions* owner = condition_->Owner()) {
        if (const auto row = owner->ValueSource())
            edtRefCustomValue->setDecimals(std::max(0, row->decimals));
    }
    const auto select = [](QComboBox* box, std::uint8_t value) {
        // kInvalidEnum lies beyond the items and selects nothing. FormClose maps an empty
        // selection back to kInvalidEnum, so an unknown value survives if the operator leaves it
        // alone.
        box->setCurrentIndex(value < box->count() ? int(value) : -1);
    };
    select(cboxSourceValue, condition_->VarType());
    select(cboxlComparisonOp, condition_->Op());
    select(cboxRefValue, condition_->RefType());
    edtRefCustomValue->setValue(ReadDotNumber(condition_->RefCustomValue()));
    cbtnLEDColor->SetColor(condition_->ResultSettings.Color);
    // Needed even after the selections above, because currentIndexChanged is not emitted when the
    // index stays the same.
    cboxRefValueChange();
}

void TEditMeasConditionForm::cboxRefValueChange() {
    // Only the visibility changes; the number stays in the hidden field and FormClose stores it
    // whatever the reference type is.
    const bool custom = cboxRefValue->currentIndex() == rvtCustom;
    lblRefCustomValue->setVisible(custom);
    edtRefCustomValue->setVisible(custom);
}

void TEditMeasConditionForm::FormClose() {
    if (condition_ == nullptr) return;
    const auto index = [](const QComboBox* box) {
        return box->currentIndex() < 0 ? kInvalidEnum : std::uint8_t(box->currentIndex());
    };
    condition_->SetVarType(index(cboxSourceValue));
    condition_->SetOp(index(cboxlComparisonOp));
    condition_->SetRefType(index(cboxRefValue));
    // Fifteen significant digits without trailing zeros and with '.' as decimal mark, so 12.500 is
    // stored as "12.5". Flashing and the result text have no control here and keep their values.
    condition_->SetRefCustomValue(QString::number(edtRefCustomValue->value(), 'g', 15));
    condition_->ResultSettings.Color = cbtnLEDColor->Color();
}

void TEditMeasConditionForm::done(int result) {
    // OK and Cancel both come through here, so the condition is written even on Cancel and the
    // caller must pass a copy it can discard. It is written before the base call, which emits the
    // finished signals, so their slots already see the new values.
    FormClose();
    QDialog::done(result);
}

}  // namespace tervane
