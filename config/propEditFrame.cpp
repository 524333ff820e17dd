/*
 * Shows grouped properties in a two-column tree and edits each value in place with a control
 * chosen by its kind. ShowData copies the owner's rows into the model's nodes. When the current
 * row changes, a queued message opens an editor over the value cell, and a commit carries the text
 * to the node, then the row, then the owner's callback. Typing reports a change at once, but the
 * row gets the value only at the commit, so the owner has to call EndEdit before reading the rows
 * and ShowData after rebuilding them.
 */
#include "config/propEditFrame.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QStyle>
#include <QStylePainter>
#include <QTimeEdit>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "core/common/WindowMessages.h"
#include "platform/Translate.h"

namespace tervane {
namespace {

constexpr int kMaxEditText = 1023;
// The names column is never narrower than this, and else as wide as its
// longest name, leaving the values a third of the tree.
constexpr int kMinNamesWidth = 155;
constexpr int kMaxDropDownLines = 6;
const QString kPasswordMask = QStringLiteral("****");

// Item positions travel in one number: group in the high, item in the low word.
std::intptr_t EncodePos(int group, int item) {
    return (std::intptr_t(group) << 16) | std::intptr_t(item & 0xFFFF);
}

// The editors show "*" for every character of a password.
class TPasswordStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// "2.500" -> "2.5", "3.0" -> "3"; a text with an exponent stays as typed.
QString TrimDecimalZeros(const QString& text) {
    // Both tests protect zeros that count: without the first, "100" would shrink to "1", and
    // without the second, "1.5e10" would become "1.5e1".
    if (!text.contains(QLatin1Char('.')) || text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return text;
    QString t = text;
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    return t;
}

// The date picker's calendar: month on the window colour in black, the
// title on the button shadow, days of the neighbouring months in the
// button face.
class TPropCalendar : public QCalendarWidget {
  public:
    // The colours are taken from the application palette once, at construction, so a later palette
    // change does not reach an existing calendar.
    explicit TPropCalendar(QWidget* parent) : QCalendarWidget(parent) {
        const QPalette app = QApplication::palette();
        QPalette month = palette();
        month.setColor(QPalette::Base, app.color(QPalette::Window));
        month.setColor(QPalette::Text, Qt::black);
        month.setColor(QPalette::WindowText, Qt::black);
        setPalette(month);
        // The title bar has no public accessor, so it is looked up by the object name Qt gives it.
        // If the name is not found, the calendar simply keeps its default title colours.
        if (auto* title = findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) {
            QPalette bar = title->palette();
            // The bar paints its background role, the highlight by default.
            for (QPalette::ColorRole role :
                 {QPalette::Window, QPalette::Button, QPalette::Highlight, title->backgroundRole()})
                bar.setColor(role, app.color(QPalette::Dark));
            for (QPalette::ColorRole role :
                 {QPalette::ButtonText, QPalette::WindowText, QPalette::HighlightedText})
                bar.setColor(role, Qt::black);
            title->setPalette(bar);
            title->setAutoFillBackground(true);
            // The buttons in the bar get the palette directly, so their text follows the bar's
            // colours too.
            for (QWidget* child : title->findChildren<QWidget*>()) child->setPalette(bar);
        }
    }

  protected:
    // Days of the shown month are left to Qt, with its selection and weekend formatting. The
    // others are drawn here as a bare number on the month's background, with the painter's state
    // saved and restored around it because the following cells use the same painter.
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override {
        if (date.month() == monthShown() && date.year() == yearShown()) {
            QCalendarWidget::paintCell(painter, rect, date);
            return;
        }
        painter->save();
        painter->fillRect(rect, palette().color(QPalette::Base));
        painter->setPen(QApplication::palette().color(QPalette::Button));
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    }
};

// A typed grave accent becomes a degree sign.
void TranslateGraveAccent(QLineEdit* edit) {
    // textEdited is emitted for user input but not for setText, so the correction below does not
    // call this handler again. setText still emits textChanged, so the corrected text is reported
    // like typed text.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        if (!text.contains(QChar(96))) return;
        // setText moves the cursor to the end, so its position is kept and put back. One character
        // replaces one character, so the old position still fits.
        const int cursor = edit->cursorPosition();
        QString fixed = text;
        fixed.replace(QChar(96), QChar(176));
        edit->setText(fixed);
        edit->setCursorPosition(cursor);
    });
}

}  // namespace

// Tries the formats in turn and returns the first valid reading, after trimming blanks at both
// ends. Hours stop at 23, so "24:00" gives an invalid time; createEditor relies on that to tell a
// time of day from a longer period.
QTime PropTextToTime(const QString& text) {
    const QString t = text.trimmed();
    for (const char* format : {"H:mm:ss", "H:mm", "HH:mm:ss", "HH:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid()) return time;
    }
    return {};
}

namespace {
const QRegularExpression& PeriodPattern() {
    // Hours take one to six digits, minutes and seconds exactly two from 00 to 59, and the seconds
    // may be absent. The same pattern validates typing in the period editor, so what that editor
    // accepts can also be converted.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,6}):([0-5]\\d)(?::([0-5]\\d))?\\s*$"));
    return pattern;
}
}  // namespace

std::int64_t PropTextToSeconds(const QString& text) {
    const QRegularExpressionMatch m = PeriodPattern().match(text);
    if (!m.hasMatch()) return -1;
    // "26:30" gives 26 * 3600 + 30 * 60 + 0 = 95400. The hours are converted to 64 bits first,
    // because 999999 hours are about 3.6 billion seconds, more than a signed 32-bit number holds.
    return m.captured(1).toLongLong() * 3600 + m.captured(2).toInt() * 60 +
           (m.capturedLength(3) > 0 ? m.captured(3).toInt() : 0);
}

// Hours are not wrapped at 24: 95400 gives "26:30:00", which PropTextToSeconds turns back into
// 95400. The 2 is a minimum width, so 100 hours show as "100". Negative input counts as zero and
// gives "00:00:00".
QString SecondsToPropText(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// --- TpropTreeModel ---------------------------------------------------------

TpropTreeModel::TpropTreeModel(TpropEditFr* frame) : QAbstractItemModel(frame), frame_(frame) {
    headers_[0] = QStringLiteral("Properties");
    headers_[1] = QStringLiteral("Value");
}

// The internal id carries the tree's structure: 0 marks a group, and group + 1 marks an item of
// that group. Row 4 of group 2 therefore has id 3, and parent() gets back to row 2 by subtracting
// 1. The offset is needed because items of group 0 would otherwise look like groups.
QModelIndex TpropTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column > 1) return {};
    if (!parent.isValid()) {
        if (row >= int(nodes_.size())) return {};
        return createIndex(row, column, quintptr(0));
    }
    if (parent.internalId() != 0) return {};
    const int group = parent.row();
    if (group >= int(nodes_.size()) || row >= int(nodes_[std::size_t(group)].size())) return {};
    return createIndex(row, column, quintptr(group + 1));
}

QModelIndex TpropTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    return createIndex(int(child.internalId()) - 1, 0, quintptr(0));
}

int TpropTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(nodes_.size());
    // Items have no children, and only column 0 of a group carries its items, which matches the
    // column that parent() returns.
    if (parent.internalId() != 0 || parent.column() != 0) return 0;
    if (parent.row() >= int(nodes_.size())) return 0;
    return int(nodes_[std::size_t(parent.row())].size());
}

int TpropTreeModel::columnCount(const QModelIndex&) const {
    return 2;
}

// The bounds are checked against the nodes, not the frame's rows, so callers may index nodes_ with
// the result. The lower bounds need no check, since a valid index has no negative row and an
// item's id is at least 1.
bool TpropTreeModel::ItemPos(const QModelIndex& index, int& group, int& item) const {
    if (!index.isValid() || index.internalId() == 0) return false;
    group = int(index.internalId()) - 1;
    item = index.row();
    return group < int(nodes_.size()) && item < int(nodes_[std::size_t(group)].size());
}

bool TpropTreeModel::IsItem(const QModelIndex& index) const {
    int group = 0, item = 0;
    return ItemPos(index, group, item);
}

QModelIndex TpropTreeModel::ItemIndex(int group, int item, int column) const {
    // A bad group has to be refused here: it would give an invalid parent, which index() takes as
    // the root, and the result would be a group instead of an item.
    if (group < 0 || group >= int(nodes_.size())) return {};
    return index(item, column, index(group, 0));
}

TPropKind TpropTreeModel::KindOf(const QModelIndex& index) const {
    int group = 0, item = 0;
    // Groups and invalid indexes count as read-only, so callers need no separate test before using
    // the kind.
    if (!ItemPos(index, group, item)) return pkReadOnly;
    return nodes_[std::size_t(group)][std::size_t(item)].kind;
}

QString TpropTreeModel::NodeValue(const QModelIndex& index) const {
    int group = 0, item = 0;
    if (!ItemPos(index, group, item)) return {};
    return nodes_[std::size_t(group)][std::size_t(item)].value;
}

// Looks up the row behind an index and checks the bounds again, since the owner can change the
// rows while the nodes still hold the previous state. The pointer goes straight into the frame's
// vector, so it must not be kept across a change of the rows.
TpropTreeEl* TpropTreeModel::Element(const QModelIndex& index) const {
    int group = 0, item = 0;
    if (!ItemPos(index, group, item)) return nullptr;
    TarrayRootLevel& rows = frame_->Rows();
    if (group >= rows.size() || item >= rows[group].items.size()) return nullptr;
    return &rows[group].items[item];
}

// Captions are read live from the rows, while kinds and values come from the nodes made by the
// last Rebuild.
QVariant TpropTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const TarrayRootLevel& rows = frame_->Rows();
    int group = 0, item = 0;
    const bool isItem = ItemPos(index, group, item);
    if (!isItem) {
        if (index.row() >= rows.size()) return {};
        if (role == Qt::DisplayRole && index.column() == 0) return rows[index.row()].caption;
        if (role == Qt::DecorationRole && index.column() == 0)
            return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        return {};
    }
    const Node& node = nodes_[std::size_t(group)][std::size_t(item)];
    switch (role) {
        case Qt::DisplayRole:
            if (index.column() == 0) {
                const TpropTreeEl* el = Element(index);
                return el ? el->caption : QString();
            }
            // The mask has a fixed length, so the display does not reveal how long a password is,
            // and an empty one shows the mask too. The edit role below returns the real text.
            return node.kind == pkPassword ? kPasswordMask : node.value;
        case Qt::EditRole:
            return index.column() == 1 ? node.value : QVariant();
        case Qt::DecorationRole:
            if (index.column() == 0)
                return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
            return {};
        default:
            return {};
    }
}

// Takes the text into the node and marks it changed if it differs. A commit of the same text on a
// node never changed since Rebuild leaves the row alone and does not set the modified state. Once
// a node is changed, every later commit writes the row and notifies again, even with equal text.
bool TpropTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    int group = 0, item = 0;
    if (role != Qt::EditRole || index.column() != 1 || !ItemPos(index, group, item)) return false;
    Node& node = nodes_[std::size_t(group)][std::size_t(item)];
    const QString text = value.toString();
    if (text != node.value) {
        node.value = text;
        node.changed = true;
        emit dataChanged(index, index);
    }
    if (node.changed) {
        if (TpropTreeEl* el = Element(index)) el->value = node.value;
        frame_->ValueEdited();
    }
    return true;
}

Qt::ItemFlags TpropTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TPropKind kind = KindOf(index);
    // Four conditions have to hold: value column, item rather than group, a kind from pkText to
    // pkCheckList, and an editable frame. HandleMessage tests this flag before it opens an editor.
    if (index.column() == 1 && IsItem(index) && kind != pkReadOnly && kind <= pkCheckList &&
        frame_->Editable())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TpropTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
        return {};
    return headers_[section];
}

void TpropTreeModel::SetHeaders(const QString& properties, const QString& value) {
    headers_[0] = properties;
    headers_[1] = value;
    emit headerDataChanged(Qt::Horizontal, 0, 1);
}

void TpropTreeModel::Rebuild() {
    // The reset invalidates the view's indexes and its expanded state, which is why ShowData
    // expands the tree again afterwards. New nodes start with changed at false, so earlier edits
    // no longer count as changes.
    beginResetModel();
    nodes_.clear();
    const QString today = QDate::currentDate().toString(QLatin1String(kPropDateFormat));
    for (const TrootLevel& level : frame_->Rows()) {
        std::vector<Node> items;
        items.reserve(std::size_t(level.items.size()));
        for (const TpropTreeEl& el : level.items) {
            Node node;
            node.kind = el.kind;
            node.value = el.kind == pkDate ? today : el.value;
            items.push_back(node);
        }
        nodes_.push_back(std::move(items));
    }
    endResetModel();
}

// --- TCheckedComboBox -------------------------------------------------------

TCheckedComboBox::TCheckedComboBox(QWidget* parent) : QComboBox(parent) {
    setModel(new QStandardItemModel(this));
    // Two filters are needed because mouse events arrive at the view's viewport, while key events
    // arrive at the view itself.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
}

void TCheckedComboBox::AddItem(const QString& text, bool checked) {
    auto* item = new QStandardItem(text);
    // ItemIsSelectable is left out: an entry is something to tick, not the one current choice of
    // the box.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    static_cast<QStandardItemModel*>(model())->appendRow(item);
}

bool TCheckedComboBox::Checked(int index) const {
    // An index out of range yields an empty variant, which converts to 0 and therefore reads as
    // unchecked.
    return model()->data(model()->index(index, 0), Qt::CheckStateRole).toInt() == Qt::Checked;
}

void TCheckedComboBox::SetChecked(int index, bool checked) {
    if (index < 0 || index >= count()) return;
    model()->setData(model()->index(index, 0), checked ? Qt::Checked : Qt::Unchecked,
                     Qt::CheckStateRole);
    // The box paints the joined text of the checked items, so a changed check mark needs a repaint
    // although the current index stays the same.
    update();
    emit CheckedChanged();
}

QString TCheckedComboBox::CheckedText() const {
    QStringList texts;
    for (int i = 0; i < count(); ++i)
        if (Checked(i)) texts << itemText(i);
    return texts.join(QLatin1Char(','));
}

void TCheckedComboBox::showPopup() {
    popupOpen_ = true;
    QComboBox::showPopup();
}

void TCheckedComboBox::hidePopup() {
    popupOpen_ = false;
    QComboBox::hidePopup();
}

void TCheckedComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Replaces the current item's text with the checked items, for example "A,C" when the first
    // and third of A, B, C are ticked. The icon is cleared because it would belong to a single
    // item.
    option.currentText = CheckedText();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool TCheckedComboBox::eventFilter(QObject* object, QEvent* event) {
    // Clicking or pressing Space on an item toggles it; the list stays open.
    if (object == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const QModelIndex index =
            view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (index.isValid()) SetChecked(index.row(), !Checked(index.row()));
        // The release is swallowed even when it hits no item, so the combo box does not take it as
        // a final choice and close the list.
        return true;
    }
    if (object == view() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        const QModelIndex index = view()->currentIndex();
        if (index.isValid()) SetChecked(index.row(), !Checked(index.row()));
        return true;
    }
    return QComboBox::eventFilter(object, event);
}

// --- TPropertyEditLink ------------------------------------------------------

TPropertyEditLink::TPropertyEditLink(TpropEditFr* frame, QTreeView* tree)
    : QStyledItemDelegate(frame), frame_(frame), tree_(tree) {}

void TPropertyEditLink::Notify() const {
    // While setEditorData fills an editor, the control emits the same signals as for user input.
    // loading_ holds those back, so merely opening an editor does not mark the frame as modified.
    if (!loading_) frame_->EditorChanged();
}

// Builds an empty control for the kind; the view then has setEditorData fill it. Returning null
// means that no edit starts, which happens for a row that no longer exists, a read-only kind, or a
// date or time text that cannot be read. The control is remembered in editor_, on which EndEdit,
// CancelEdit and the key handling depend.
QWidget* TPropertyEditLink::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
    const auto* model = frame_->Model();
    const TPropKind kind = model->KindOf(index);
    const QString value = model->NodeValue(index);
    const TpropTreeEl* el = model->Element(index);
    if (el == nullptr) return nullptr;
    QWidget* editor = nullptr;
    switch (kind) {
        case pkText:
        case pkPassword:
        case pkFloat:
        case pkInteger: {
            auto* edit = new QLineEdit(parent);
            edit->setMaxLength(kMaxEditText);
            if (kind == pkPassword) {
                auto* style = new TPasswordStyle;
                // QWidget::setStyle does not take ownership, so the style is made a child of the
                // edit and goes with it.
                style->setParent(edit);
                edit->setStyle(style);
                edit->setEchoMode(QLineEdit::Password);
            }
            if (kind == pkText || kind == pkPassword) TranslateGraveAccent(edit);
            // Any number of decimals, so every shown value is taken back.
            if (kind == pkFloat)
                edit->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(
                        QStringLiteral("[-+]?[0-9 ]*(\\.[0-9]*)?([eE][-+]?[0-9]{0,3})?")),
                    edit));
            if (kind == pkInteger)
                edit->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[-+]?[0-9]*")), edit));
            edit->setAlignment(Qt::AlignLeft);
            connect(edit, &QLineEdit::textChanged, this, [this] { Notify(); });
            editor = edit;
            break;
        }
        case pkEditList:
        case pkList:
        case pkCombo:
        case pkComboValue: {
            auto* combo = new QComboBox(parent);
            // pkList allows only its choices; the other three kinds also take free text. Only the
            // editable ones have a line edit, hence the null test that follows.
            combo->setEditable(kind != pkList);
            if (combo->lineEdit() != nullptr) {
                combo->lineEdit()->setMaxLength(kMaxEditText);
                TranslateGraveAccent(combo->lineEdit());
                // Events of the inner line edit pass through this filter too, and EditorOf traces
                // them back to the combo box. The cast is needed because createEditor is const.
                combo->lineEdit()->installEventFilter(const_cast<TPropertyEditLink*>(this));
                connect(combo->lineEdit(), &QLineEdit::textChanged, this, [this] { Notify(); });
            }
            connect(combo, &QComboBox::currentIndexChanged, this, [this] { Notify(); });
            editor = combo;
            break;
        }
        case pkDate: {
            const QDate date = QDate::fromString(value, QLatin1String(kPropDateFormat));
            if (!date.isValid()) return nullptr;
            auto* edit = new QDateEdit(parent);
            edit->setCalendarPopup(true);
            edit->setCalendarWidget(new TPropCalendar(edit));
            edit->setDisplayFormat(QLatin1String(kPropDateFormat));
            connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] { Notify(); });
            editor = edit;
            break;
        }
        case pkTime:
        case pkTimeHM: {
            // A period of a day or more does not fit a time of day: it is
            // edited as text, so walking over it keeps it.
            if (!PropTextToTime(value).isValid() && PropTextToSeconds(value) >= 86400) {
                auto* edit = new QLineEdit(parent);
                edit->setValidator(new QRegularExpressionValidator(PeriodPattern(), edit));
                connect(edit, &QLineEdit::textChanged, this, [this] { Notify(); });
                editor = edit;
                break;
            }
            if (!PropTextToTime(value).isValid()) return nullptr;
            auto* edit = new QTimeEdit(parent);
            edit->setDisplayFormat(
                QLatin1String(kind == pkTime ? kPropTimeFormat : kPropTimeHMFormat));
            connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] { Notify(); });
            editor = edit;
            break;
        }
        case pkCheckList: {
            auto* combo = new TCheckedComboBox(parent);
            connect(combo, &TCheckedComboBox::CheckedChanged, this, [this] { Notify(); });
            editor = combo;
            break;
        }
        default:
            return nullptr;
    }
    editor->setAutoFillBackground(true);
    // editor_ is a QPointer, so it turns null by itself if the view deletes the widget.
    editor_ = editor;
    return editor;
}

void TPropertyEditLink::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const auto* model = frame_->Model();
    const TPropKind kind = model->KindOf(index);
    const QString value = model->NodeValue(index);
    const TpropTreeEl* el = model->Element(index);
    if (el == nullptr) return;
    // Must be set before the first change to the control and reset at the end. A return added in
    // between would silence Notify for all later edits.
    loading_ = true;
    // TCheckedComboBox is itself a QComboBox, so it has to be tested first; EditorText keeps the
    // same order.
    if (auto* check = qobject_cast<TCheckedComboBox*>(editor)) {
        check->clear();
        for (const valDesc& choice : el->choices)
            check->AddItem(choice.text, (choice.value & kValDescChecked) != 0);
        check->setMaxVisibleItems(
            std::max(1, std::min<int>(int(el->choices.size()), kMaxDropDownLines)));
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->clear();
        // Only these two kinds offer the row's choices. pkComboValue offers the stored value as
        // its single entry, and pkCombo starts with an empty list, so its text comes from
        // setEditText alone.
        if (kind == pkEditList || kind == pkList)
            for (const valDesc& choice : el->choices) combo->addItem(choice.text);
        if (kind == pkComboValue) combo->addItem(value);
        const int at = combo->findText(value, Qt::MatchExactly);
        combo->setCurrentIndex(kind == pkCombo ? -1 : at);
        if (combo->isEditable()) combo->setEditText(value);
        // A stored value that is no choice stays visible until one is picked.
        else if (at < 0)
            combo->setPlaceholderText(value);
    } else if (auto* date = qobject_cast<QDateEdit*>(editor)) {
        date->setDate(QDate::fromString(value, QLatin1String(kPropDateFormat)));
    } else if (auto* time = qobject_cast<QTimeEdit*>(editor)) {
        time->setTime(PropTextToTime(value));
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(value);
    }
    loading_ = false;
}

QString TPropertyEditLink::EditorText(QWidget* editor) {
    if (auto* check = qobject_cast<TCheckedComboBox*>(editor)) return check->CheckedText();
    if (auto* combo = qobject_cast<QComboBox*>(editor)) return combo->currentText();
    if (auto* dateTime = qobject_cast<QDateTimeEdit*>(editor)) return dateTime->text();
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) return edit->text().left(kMaxEditText);
    return {};
}

void TPropertyEditLink::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    // The check states go straight into the row's choices, changed text or not.
    if (auto* check = qobject_cast<TCheckedComboBox*>(editor)) {
        // Each check state is a flag in the choice's value, and the remaining bits are preserved.
        // The loop stops at the shorter of both lists, in case the choices changed while the
        // editor was open.
        if (TpropTreeEl* el = frame_->Model()->Element(index)) {
            for (int i = 0; i < el->choices.size() && i < check->count(); ++i) {
                if (check->Checked(i))
                    el->choices[i].value |= kValDescChecked;
                else
                    el->choices[i].value &= ~kValDescChecked;
            }
        }
    }
    // A list with nothing picked keeps the stored value.
    if (auto* combo = qobject_cast<QComboBox*>(editor);
        combo != nullptr && !combo->isEditable() && combo->currentIndex() < 0 &&
        qobject_cast<TCheckedComboBox*>(editor) == nullptr)
        return;
    QString text = EditorText(editor);
    if (frame_->Model()->KindOf(index) == pkFloat) text = TrimDecimalZeros(text);
    model->setData(index, text, Qt::EditRole);
}

void TPropertyEditLink::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

void TPropertyEditLink::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // The view closed the editor itself (focus left it, or the rows went).
    if (editor == editor_.data()) editor_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

// Walks up the parents from the object that got the event, so an inner line edit leads to its
// combo box. Without an open editor no object matches and the result is null.
QWidget* TPropertyEditLink::EditorOf(QObject* object) const {
    for (QObject* o = object; o != nullptr; o = o->parent())
        if (o == editor_.data()) return editor_;
    return nullptr;
}

void TPropertyEditLink::EndEdit() {
    QWidget* editor = editor_;
    if (editor == nullptr) return;
    // Cleared before the signals, because the commit reaches the owner's callback: if that calls
    // EndEdit again, it finds no editor and returns. The commit has to precede the close, after
    // which the view disposes of the widget.
    editor_ = nullptr;
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

// Closes the editor without a commit, so node and row keep their values. A modified state already
// raised by typing is not taken back.
void TPropertyEditLink::CancelEdit() {
    QWidget* editor = editor_;
    if (editor == nullptr) return;
    editor_ = nullptr;
    emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

bool TPropertyEditLink::eventFilter(QObject* object, QEvent* event) {
    QWidget* editor = EditorOf(object);
    if (editor != nullptr && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const int code = key->key();
        // Keys of the numeric keypad carry KeypadModifier, so it is masked out and the keypad's
        // Enter works like Return. With Shift, Ctrl or Alt held, the key stays with the editor.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // While a drop-down list or calendar is open, these keys belong to it, for moving and
        // choosing there.
        const bool listOpen = (qobject_cast<QComboBox*>(editor) &&
                               static_cast<QComboBox*>(editor)->view()->isVisible()) ||
                              (qobject_cast<QDateTimeEdit*>(editor) &&
                               static_cast<QDateTimeEdit*>(editor)->calendarWidget() != nullptr &&
                               static_cast<QDateTimeEdit*>(editor)->calendarWidget()->isVisible());
        if (plain && !listOpen &&
            (code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_Up ||
             code == Qt::Key_Down)) {
            // The edit is committed first, and the key is then posted rather than sent, so the
            // tree handles it after this event is finished. Up or Down changes the current row
            // there, and VSTChange opens the next editor. For the same reason these keys do not
            // step a time or a closed list.
            EndEdit();
            tree_->setFocus();
            QCoreApplication::postEvent(tree_,
                                        new QKeyEvent(QEvent::KeyPress, code, Qt::NoModifier));
            return true;
        }
    }
    // The inner line edit of a combo box is not the editor the view knows.
    if (object != editor_.data()) return false;
    return QStyledItemDelegate::eventFilter(object, event);
}

// --- TpropEditFr ------------------------------------------------------------

TpropEditFr::TpropEditFr(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("propEditFr"));
    // The tree first: children go in the order they were made, and an
    // editor closing while the tree goes must still find the model.
    VST_ = new QTreeView(this);
    VST_->setObjectName(QStringLiteral("VST"));
    model_ = new TpropTreeModel(this);
    VST_->setModel(model_);
    // The view starts no edits on clicks or keys by itself; they are opened by HandleMessage,
    // which first ends the previous one.
    VST_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VST_->setSelectionBehavior(QAbstractItemView::SelectRows);
    VST_->header()->setStretchLastSection(true);
    VST_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    VST_->setColumnWidth(0, kMinNamesWidth);
    editLink_ = new TPropertyEditLink(this, VST_);
    VST_->setItemDelegate(editLink_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(VST_);
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(VST_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { VSTChange(current); });
}

TpropEditFr::~TpropEditFr() {
    // An open edit is discarded, and the tree is deleted while the model and the delegate still
    // exist, since closing an editor calls into both.
    editLink_->CancelEdit();
    delete VST_;
}

void TpropEditFr::Localize() {
    model_->SetHeaders(Tr("Properties"), Tr("Value"));
}

void TpropEditFr::Clear() {
    // The edit is cancelled while its row still exists. The modified state is left as it is, and
    // the owner is not called.
    editLink_->CancelEdit();
    rows_.clear();
    model_->Rebuild();
}

void TpropEditFr::ShowData() {
    // Unsaved text in an open editor is dropped here; an owner that wants it calls EndEdit first.
    editLink_->CancelEdit();
    model_->Rebuild();
    VST_->expandAll();
    FitNamesColumn();
    modified_ = false;
    if (onChange_) onChange_(false);
}

// With a viewport of 600 the limit is 400, so a longest name of 450 gets 400 and one of 200 gets
// 200. With a viewport of 200 the limit of 133 is below the minimum of 155 and is ignored. Before
// the frame is shown the viewport has no final width, so no limit applies; resizeEvent calculates
// again, replacing a width set by dragging.
void TpropEditFr::FitNamesColumn() {
    int width =
        std::max(kMinNamesWidth, static_cast<QAbstractItemView*>(VST_)->sizeHintForColumn(0));
    const int room = VST_->viewport()->width() * 2 / 3;
    if (VST_->isVisible() && room > kMinNamesWidth) width = std::min(width, room);
    VST_->setColumnWidth(0, width);
}

void TpropEditFr::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitNamesColumn();
}

void TpropEditFr::SetEditable(bool on) {
    // Set before the cancel, so flags() already refuses new edits. Switching off discards an open
    // edit instead of committing it.
    editable_ = on;
    if (!on) editLink_->CancelEdit();
}

void TpropEditFr::EndEdit() {
    editLink_->EndEdit();
}

void TpropEditFr::EndEditClearModified() {
    // The commit can raise the flag and call the owner with true, so the flag is lowered
    // afterwards. The owner gets no call for the lowering.
    editLink_->EndEdit();
    modified_ = false;
}

bool TpropEditFr::Editing() const {
    return editLink_->Editor() != nullptr;
}

void TpropEditFr::VSTChange(const QModelIndex& current) {
    int group = 0, item = 0;
    if (!model_->ItemPos(current, group, item)) return;
    // Queued, so the edit starts once the tree has finished moving its focus.
    const std::intptr_t pos = EncodePos(group, item);
    QMetaObject::invokeMethod(
        this, [this, pos] { HandleMessage(UM_PROPEDIT_BEGIN_EDIT, pos, 0); }, Qt::QueuedConnection);
}

// Returns 1 after asking the tree to edit the value cell, and 0 for another message, a position
// that is gone or a cell that is not editable.
std::intptr_t TpropEditFr::HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t) {
    if (msg != UM_PROPEDIT_BEGIN_EDIT) return 0;
    const QModelIndex index = model_->ItemIndex(int(wParam >> 16), int(wParam & 0xFFFF), 1);
    if (!index.isValid() || !(model_->flags(index) & Qt::ItemIsEditable)) return 0;
    // One editor at a time: the previous one is committed before editor_ is overwritten by
    // createEditor.
    if (editLink_->Editor() != nullptr) editLink_->EndEdit();
    VST_->edit(index);
    return 1;
}

void TpropEditFr::ValueEdited() {
    modified_ = true;
    if (onChange_) onChange_(true);
}

// Runs for each change inside an open editor, before anything is committed, so the owner can react
// while the user is still typing. ValueEdited is the counterpart for a commit, when the row
// already holds the new value.
void TpropEditFr::EditorChanged() {
    modified_ = true;
    if (onChange_) onChange_(true);
}

}  // namespace tervane
