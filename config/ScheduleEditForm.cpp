/*
 * Edits activity states and ties one of them, with recipients, to a schedule entry. BuildCronText
 * joins and checks the seven start fields, and its text and error flag drive the next-start label,
 * the window list and the chart. StoreState writes the widgets back when the selection moves, a
 * state is added or OK is pressed, so earlier writes survive a cancel. Set the states before the
 * schedule item, because loading the item looks its state up in that list. loading_ mutes handlers
 * while code fills widgets, and pending_ is the position of the state whose edits are stored when
 * the selection moves.
 */
#include "config/ScheduleEditForm.h"

#include <qcustomplot.h>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "config/AlarmRecipients.h"
#include "core/common/commonClass.h"
#include "platform/Dialogs.h"
#include "platform/Settings.h"
#include "platform/Translate.h"
#include "views/DialogButtons.h"

namespace tervane {

namespace {
constexpr int kMruCapacity = 10;
// A TDateTime counts in days, so one second is 1/86400 of its unit.
constexpr double kOneSecond = 1.0 / 86400.0;
const QColor kFaultColour(0xFF, 0xE6, 0xE6);

QColor WindowColour() {
    return QApplication::palette().color(QPalette::Base);
}
void SetBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}
// The range is set before the value because a spin box clamps a value to the range it has at that
// moment. Callers connect valueChanged afterwards, so the starting value reaches no handler.
QSpinBox* NewSpin(QWidget* parent, const char* name, int max, int value = 0) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(0, max);
    spin->setValue(value);
    return spin;
}
QString PreviewText(TDateTime t) {
    return QLocale().toString(FromDateTime(t), QStringLiteral("[ddd]  d MMMM yyyy   hh:mm:ss"));
}
}  // namespace

TActStNameForm::TActStNameForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ActStNameForm"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Tr("Name"), this));
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    row->addWidget(edName, 1);
    layout->addLayout(row);
    btnOK = AddOkCancelRow(this, layout).ok;
    connect(btnOK, &QPushButton::clicked, this, &TActStNameForm::btnOKClick);
}

// Accepts only a name that passes the check. AskName therefore sees either a usable name or a
// rejected dialog.
void TActStNameForm::btnOKClick() {
    // The name goes into the activity-states document, which is XML.
    if (HasXmlInvalidChar(edName->text())) {
        ShowError(Tr("Texts must not contain control characters."), windowTitle());
        return;  // stays open
    }
    accept();
}

TEditActivityStateForm::TEditActivityStateForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EditActivityStateForm"));
    setWindowTitle(Tr("Defining the activity state"));
    auto* layout = new QVBoxLayout(this);

    auto* stateGroup = new QGroupBox(Tr("Activity state"), this);
    auto* stateRow = new QHBoxLayout(stateGroup);
    stateRow->addWidget(new QLabel(Tr("Name"), stateGroup));
    cbActStates = new QComboBox(stateGroup);
    cbActStates->setObjectName(QStringLiteral("cbActStates"));
    stateRow->addWidget(cbActStates, 1);
    btnActAdd = new QPushButton(QStringLiteral("+"), stateGroup);
    btnActAdd->setObjectName(QStringLiteral("btnActAdd"));
    btnActAdd->setToolTip(Tr("Add activity state"));
    btnActEdit = new QPushButton(QStringLiteral("..."), stateGroup);
    btnActEdit->setObjectName(QStringLiteral("btnActEdit"));
    btnActEdit->setToolTip(Tr("Edit name"));
    btnActRemove = new QPushButton(QStringLiteral("-"), stateGroup);
    btnActRemove->setObjectName(QStringLiteral("btnActRemove"));
    btnActRemove->setToolTip(Tr("Remove activity state"));
    for (QPushButton* b : {btnActAdd, btnActEdit, btnActRemove}) stateRow->addWidget(b);
    layout->addWidget(stateGroup);

    grpStartTime = new QGroupBox(Tr("Start time"), this);
    grpStartTime->setObjectName(QStringLiteral("grpStartTime"));
    auto* stGrid = new QGridLayout(grpStartTime);
    const char* stNames[7] = {"edSTSeconds", "edSTMinutes",  "edSTHours", "edSTDays",
                              "edSTMonths",  "edSTWeekDays", "edSTYears"};
    const char* stLabels[7] = {TrNoop("Seconds"), TrNoop("Minutes"), TrNoop("Hours"),
                               TrNoop("Days"),    TrNoop("Months"),  TrNoop("Week days"),
                               TrNoop("Years")};
    QLineEdit* stEdits[7];
    // Index 0 is seconds and 6 is years, the same order StartEdit, LoadState and StoreState use.
    // The initial texts give "0 0 0 * * * *", midnight on every day. Each text is set before its
    // signal is connected, so edSTChange does not run while the edits are still being created.
    for (int i = 0; i < 7; ++i) {
        stEdits[i] = new QLineEdit(i < 3 ? QStringLiteral("0") : QStringLiteral("*"), grpStartTime);
        stEdits[i]->setObjectName(QLatin1String(stNames[i]));
        stGrid->addWidget(new QLabel(Tr(stLabels[i]), grpStartTime), 0, i);
        stGrid->addWidget(stEdits[i], 1, i);
        connect(stEdits[i], &QLineEdit::textChanged, this, &TEditActivityStateForm::edSTChange);
    }
    edSTSeconds = stEdits[0];
    edSTMinutes = stEdits[1];
    edSTHours = stEdits[2];
    edSTDays = stEdits[3];
    edSTMonths = stEdits[4];
    edSTWeekDays = stEdits[5];
    edSTYears = stEdits[6];
    stGrid->addWidget(new QLabel(Tr("Next start time:"), grpStartTime), 2, 0, 1, 2);
    lblNextSTValue = new QLabel(grpStartTime);
    lblNextSTValue->setObjectName(QStringLiteral("lblNextSTValue"));
    stGrid->addWidget(lblNextSTValue, 2, 2, 1, 4);
    auto* details =
        new QLabel(QStringLiteral("<a href=\"details\">") + Tr("Details") + QStringLiteral("</a>"),
                   grpStartTime);
    details->setToolTip(
        Tr("Start time is in the nnCron format extended \r\nwith seconds. Click to see details."));
    connect(details, &QLabel::linkActivated, this, [] {
        QDesktopServices::openUrl(
            QUrl(QStringLiteral("https://www.nncron.ru/help/EN/working/cron-format.htm")));
    });
    stGrid->addWidget(details, 2, 6);
    layout->addWidget(grpStartTime);

    grpDuration = new QGroupBox(Tr("Duration"), this);
    grpDuration->setObjectName(QStringLiteral("grpDuration"));
    auto* dGrid = new QGridLayout(grpDuration);
    // All seven spin boxes must exist before the loop below, which reaches them through
    // DurationSpin. The limits stay under one unit of the next larger part for hours, minutes and
    // seconds (23, 59, 59), and the default duration is one day.
    edtDYears = NewSpin(grpDuration, "edtDYears", 9999);
    edtDMonths = NewSpin(grpDuration, "edtDMonths", 11);
    edtDWeeks = NewSpin(grpDuration, "edtDWeeks", 52);
    edtDDays = NewSpin(grpDuration, "edtDDays", 365, 1);
    edtDHours = NewSpin(grpDuration, "edtDHours", 23);
    edtDMinutes = NewSpin(grpDuration, "edtDMinutes", 59);
    edtDSeconds = NewSpin(grpDuration, "edtDSeconds", 59);
    const char* dLabels[7] = {TrNoop("Years"), TrNoop("Months"),  TrNoop("Weeks"),  TrNoop("Days"),
                              TrNoop("Hours"), TrNoop("Minutes"), TrNoop("Seconds")};
    for (int i = 0; i < 7; ++i) {
        dGrid->addWidget(new QLabel(Tr(dLabels[i]), grpDuration), 0, i);
        dGrid->addWidget(DurationSpin(i), 1, i);
        connect(DurationSpin(i), &QSpinBox::valueChanged, this,
                &TEditActivityStateForm::edtDurationChange);
    }
    layout->addWidget(grpDuration);

    grpPreview = new QGroupBox(Tr("Preview of upcoming time windows"), this);
    grpPreview->setObjectName(QStringLiteral("grpPreview"));
    auto* pLayout = new QHBoxLayout(grpPreview);
    chtTimePreview = new QCustomPlot(grpPreview);
    chtTimePreview->setObjectName(QStringLiteral("chtTimePreview"));
    chtTimePreview->setMinimumHeight(120);
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("d MMM\nhh:mm"));
    chtTimePreview->xAxis->setTicker(ticker);
    // Bars are centred on rows 1 and 2, so the range 0 to 3 leaves space above and below both.
    chtTimePreview->yAxis->setRange(0, 3);
    chtTimePreview->yAxis->setTicks(false);
    pLayout->addWidget(chtTimePreview, 2);
    auto* listSide = new QVBoxLayout;
    lvTimePreview = new QTreeWidget(grpPreview);
    lvTimePreview->setObjectName(QStringLiteral("lvTimePreview"));
    lvTimePreview->setRootIsDecorated(false);
    lvTimePreview->setHeaderLabels({QString(), Tr("From time"), Tr("To time")});
    lvTimePreview->setColumnWidth(0, 30);
    listSide->addWidget(lvTimePreview, 1);
    edtRangesCount = NewSpin(grpPreview, "edtRangesCount", 500, 8);
    // NewSpin starts the range at 0, but a preview needs at least one window. The count applies to
    // the other entries' bars too, which is why a change goes to edtDurationChange, the handler
    // that redraws both rows.
    edtRangesCount->setMinimum(1);
    edtRangesCount->setToolTip(Tr("Number of visible next time ranges"));
    connect(edtRangesCount, &QSpinBox::valueChanged, this,
            &TEditActivityStateForm::edtDurationChange);
    listSide->addWidget(edtRangesCount);
    pLayout->addLayout(listSide, 3);
    layout->addWidget(grpPreview, 1);

    lblRecipients = new QLabel(Tr("Phone numbers of SMS recipients"), this);
    lblRecipients->setObjectName(QStringLiteral("lblRecipients"));
    cbRecipients = new QComboBox(this);
    cbRecipients->setObjectName(QStringLiteral("cbRecipients"));
    cbRecipients->setEditable(true);
    // Pressing Enter must not add the typed text to the drop-down list. That list is filled from
    // the settings in showEvent and its stored form is updated in done.
    cbRecipients->setInsertPolicy(QComboBox::NoInsert);
    // Key presses go to the embedded line edit and not to the combo box, so the filter has to sit
    // there.
    cbRecipients->lineEdit()->installEventFilter(this);
    connect(cbRecipients, &QComboBox::editTextChanged, this,
            &TEditActivityStateForm::cbRecipientsChange);
    layout->addWidget(lblRecipients);
    layout->addWidget(cbRecipients);

    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    btnOK = buttons.ok;
    btnCancel = buttons.cancel;

    tmrUpdate = new QTimer(this);
    // Time passes while the dialog is open, so the next-start label is recomputed every 10
    // seconds. The window list and the chart are not refreshed by this timer.
    tmrUpdate->setInterval(10000);
    connect(tmrUpdate, &QTimer::timeout, this, &TEditActivityStateForm::tmrUpdateTimer);
    tmrUpdate->start();

    connect(btnOK, &QPushButton::clicked, this, &TEditActivityStateForm::btnOKClick);
    // Filling the combo box or selecting an item from code also emits this signal. Without the
    // guard such a change would store the widgets into the pending state in the middle of a load.
    connect(cbActStates, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_) cbActStatesChange();
    });
    connect(btnActAdd, &QPushButton::clicked, this, &TEditActivityStateForm::actAddExecute);
    connect(btnActEdit, &QPushButton::clicked, this, &TEditActivityStateForm::actEditExecute);
    connect(btnActRemove, &QPushButton::clicked, this, &TEditActivityStateForm::actRemoveExecute);
    // No states are set yet, so this shows the default values, disables the three groups and
    // builds the first cron text.
    LoadState();
    resize(720, 620);
}

TEditActivityStateForm::~TEditActivityStateForm() = default;

TDateTime TEditActivityStateForm::Now() const {
    return clock_ ? clock_() : NowDateTime();
}

QLineEdit* TEditActivityStateForm::StartEdit(int field) const {
    QLineEdit* edits[7] = {edSTSeconds, edSTMinutes,  edSTHours, edSTDays,
                           edSTMonths,  edSTWeekDays, edSTYears};
    return edits[field];
}

QSpinBox* TEditActivityStateForm::DurationSpin(int part) const {
    QSpinBox* spins[7] = {edtDYears, edtDMonths,  edtDWeeks,  edtDDays,
                          edtDHours, edtDMinutes, edtDSeconds};
    return spins[part];
}

// Gives None until an item with an owning list is set, so callers need no null checks of their
// own.
TASSendKind TEditActivityStateForm::Kind() const {
    return item_ && item_->Owner() ? item_->Owner()->Kind() : TASSendKind::None;
}

// Passing the same pointer again does nothing, so a list changed from outside is not reread. A new
// list fills the combo box with nothing selected.
void TEditActivityStateForm::SetActivityStates(TASActivityStates* states) {
    if (states == states_) return;
    states_ = states;
    FillStates();
}

void TEditActivityStateForm::SetScheduleItem(TASScheduleItem* item) {
    if (item == item_) return;
    item_ = item;
    LoadItem();
}

// Combo positions equal list positions, and the other methods use the one as the index of the
// other. The first added entry would select itself, hence the guard and the reset to -1. As the
// guard also keeps LoadState from running, the two buttons are disabled here by hand.
void TEditActivityStateForm::FillStates() {
    loading_ = true;
    cbActStates->clear();
    if (states_)
        for (int i = 0; i < states_->Count(); ++i) cbActStates->addItem(states_->At(i)->Name);
    cbActStates->setCurrentIndex(-1);
    loading_ = false;
    btnActEdit->setEnabled(false);
    btnActRemove->setEnabled(false);
}

void TEditActivityStateForm::edSTChange() {
    if (loading_) return;
    BuildCronText();
    UpdatePreview();
}

// Joins the trimmed fields with single blanks, an empty one counting as "*", and marks the field
// in which the check failed. The pieces are kept in cronFields_ so that StoreState saves what was
// checked. Example: "0", "30", "8", "*", "*", "1-5", "*" give "0 30 8 * * 1-5 *".
void TEditActivityStateForm::BuildCronText() {
    cronText_.clear();
    stError_ = 0;
    // Every field is reset first, so a mark from an earlier check does not remain once the fault
    // is corrected or has moved.
    for (int f = 0; f < 7; ++f) SetBackground(StartEdit(f), WindowColour());
    for (int f = 0; f < 7; ++f) {
        QString piece = StartEdit(f)->text().trimmed();
        if (piece.isEmpty()) piece = QStringLiteral("*");
        cronFields_[f] = piece;
        if (f == 0) {
            fieldStart_[f] = 1;
        } else {
            // Starts are 1-based to match the position Validate reports, and the blank belongs to
            // the field after it. In "0 30 8 ..." the first three fields start at 1, 2 and 5.
            fieldStart_[f] = int(cronText_.size()) + 1;  // the blank before it
            cronText_ += QLatin1Char(' ');
        }
        cronText_ += piece;
    }
    const int p = TCronSchedule::Validate(cronText_);
    if (p != 0) {
        stError_ = 1;
        int field = 0;
        // The starts increase, so the last one not beyond p is the field holding the fault. With
        // starts 1, 2 and 5, a fault at position 3 falls in field 1, the minutes.
        for (int f = 0; f < 7; ++f)
            if (fieldStart_[f] <= p) field = f;
        SetBackground(StartEdit(field), kFaultColour);
    }
    ShowNextStart();
}

// Shows dashes for a faulty text and also for a valid one that has no further start, such as a
// year already past. The stored error flag is tested first, so a text known to be faulty is not
// parsed again.
void TEditActivityStateForm::ShowNextStart() {
    TCronSchedule schedule;
    TDateTime next = 0;
    if (stError_ != 0 || !schedule.SetText(cronText_) || !schedule.NextEvent(Now(), next)) {
        lblNextSTValue->setText(QStringLiteral("---"));
        return;
    }
    lblNextSTValue->setText(
        QLocale().toString(FromDateTime(next), QStringLiteral("ddd, d MMM yyyy hh:mm:ss")));
}

void TEditActivityStateForm::tmrUpdateTimer() {
    ShowNextStart();
}

// The narrowing casts lose nothing, as the largest spin box limit is 9999.
void TEditActivityStateForm::DurationFromSpins(TASActTimeSpan& span) const {
    span.SetParts(std::uint16_t(edtDYears->value()), std::uint16_t(edtDMonths->value()),
                  std::uint16_t(edtDWeeks->value()), std::uint16_t(edtDDays->value()),
                  std::uint16_t(edtDHours->value()), std::uint16_t(edtDMinutes->value()),
                  std::uint16_t(edtDSeconds->value()));
}

// Lists up to count windows as pairs of start and end, in the order of their starts. The result is
// shorter when the schedule runs out of events and empty when the text is rejected. Windows may
// overlap: an hourly start with a duration of two hours gives 8:00 to 10:00, then 9:00 to 11:00.
std::vector<std::pair<TDateTime, TDateTime>> TEditActivityStateForm::Windows(
    const QString& cron, const TASActTimeSpan& span, TDateTime start0, int count) const {
    std::vector<std::pair<TDateTime, TDateTime>> windows;
    TCronSchedule schedule;
    if (!schedule.SetText(cron)) return windows;
    TDateTime previous = start0;
    for (int i = 0; i < count; ++i) {
        TDateTime start = 0;
        // Searching from one second after the previous start keeps the same event from being found
        // again. The first search therefore begins at start0 plus one second, which callers offset
        // by subtracting a second.
        if (!schedule.NextEvent(previous + kOneSecond, start)) break;
        windows.emplace_back(start, span.AddTo(start));
        previous = start;
    }
    return windows;
}

namespace {
QCPAbstractItem* AddBar(QCustomPlot* plot, TDateTime from, TDateTime to, double row,
                        const QColor& colour) {
    auto* rect = new QCPItemRect(plot);  // owned by the plot
    rect->topLeft->setCoords(QCPAxisTickerDateTime::dateTimeToKey(FromDateTime(from)), row + 0.35);
    rect->bottomRight->setCoords(QCPAxisTickerDateTime::dateTimeToKey(FromDateTime(to)),
                                 row - 0.35);
    rect->setBrush(colour);
    rect->setPen(QPen(colour.darker()));
    return rect;
}
}  // namespace

// Redraws only the edited entry's windows, from the widgets and not from the stored state, so
// unsaved edits show at once. The other entries' bars stay as they are but still count towards the
// axis range.
void TEditActivityStateForm::UpdatePreview() {
    // removeItem deletes the bar, so the vector must be cleared before anything else reads it.
    for (QCPAbstractItem* item : serDur_) chtTimePreview->removeItem(item);
    serDur_.clear();
    lvTimePreview->clear();
    if (cbActStates->currentIndex() >= 0 && stError_ == 0) {
        TASActTimeSpan span;
        DurationFromSpins(span);
        // Going back by one duration includes a window that is already running. With now at 12:00
        // and a duration of two hours, the search begins at 10:00, so a daily start at 11:00 still
        // shows today's window.
        const TDateTime start0 = span.SubtractFrom(Now()) - kOneSecond;
        int i = 0;
        for (const auto& [from, to] : Windows(cronText_, span, start0, edtRangesCount->value())) {
            auto* row = new QTreeWidgetItem(lvTimePreview);
            row->setText(0, QString::number(++i));
            row->setText(1, PreviewText(from));
            row->setText(2, PreviewText(to));
            serDur_.push_back(AddBar(chtTimePreview, from, to, 2, QColor(0, 255, 0)));
        }
    }
    // The axis spans the outermost edges of both groups of bars. The first position seen sets both
    // limits, because starting from 0 would stretch the axis back to 1970.
    double low = 0;
    double high = 0;
    bool any = false;
    for (QCPAbstractItem* item : serBkg_)
        for (QCPItemPosition* pos : static_cast<QCPItemRect*>(item)->positions()) {
            low = any ? std::min(low, pos->key()) : pos->key();
            high = any ? std::max(high, pos->key()) : pos->key();
            any = true;
        }
    for (QCPAbstractItem* item : serDur_)
        for (QCPItemPosition* pos : static_cast<QCPItemRect*>(item)->positions()) {
            low = any ? std::min(low, pos->key()) : pos->key();
            high = any ? std::max(high, pos->key()) : pos->key();
            any = true;
        }
    // Keys are seconds, so 3600 is one hour. It applies when all edges coincide, as with a single
    // window of zero length, since an axis needs a range of some width. Without bars the previous
    // range stays.
    if (any) chtTimePreview->xAxis->setRange(low, high > low ? high : low + 3600);
    // A queued replot merges several requests made in one pass of the event loop into one drawing.
    chtTimePreview->replot(QCustomPlot::rpQueuedReplot);
}

// Rebuilds the other entries' bars from their stored states and then calls UpdatePreview, because
// the axis range depends on both groups. A caller need not call UpdatePreview as well.
void TEditActivityStateForm::DrawOtherItemsWindows() {
    for (QCPAbstractItem* item : serBkg_) chtTimePreview->removeItem(item);
    serBkg_.clear();
    if (item_ && item_->Owner()) {
        const TDateTime now = Now();
        TDateTime start0 = now;
        TASScheduleList* list = item_->Owner();
        // All schedules are listed from one common start, set by the longest look-back. With now
        // at 12:00 and durations of one hour and one day, it is 11:59:59 yesterday, so the shorter
        // schedule also shows windows that have already ended.
        for (int i = 0; i < list->Count(); ++i)
            if (TASActivityState* state = list->At(i)->GetActivityState())
                start0 = std::min(start0, state->Duration.SubtractFrom(now) - kOneSecond);
        for (int i = 0; i < list->Count(); ++i) {
            TASScheduleItem* other = list->At(i);
            TASActivityState* state = other->GetActivityState();
            // The edited entry has its own row, and an entry whose state cannot be found has
            // nothing to draw.
            if (other->ID == item_->ID || !state) continue;
            for (const auto& [from, to] : Windows(state->FromTime.CronFormat(), state->Duration,
                                                  start0, edtRangesCount->value()))
                serBkg_.push_back(AddBar(chtTimePreview, from, to, 1, QColor(0, 0xBF, 0)));
        }
    }
    UpdatePreview();
}

void TEditActivityStateForm::edtDurationChange() {
    if (loading_) return;
    DrawOtherItemsWindows();
}

// Shows the selected state in the widgets, or default values with the groups disabled when there
// is none. It overwrites whatever the widgets hold, so edits worth keeping must go through
// StoreState first.
void TEditActivityStateForm::LoadState() {
    const int position = cbActStates->currentIndex();
    TASActivityState* state = states_ ? states_->At(position) : nullptr;
    const TASActivityState defaults;
    const TASActivityState& shown = state ? *state : defaults;
    for (QGroupBox* g : {grpStartTime, grpDuration, grpPreview}) g->setEnabled(state != nullptr);
    btnActEdit->setEnabled(state != nullptr);
    btnActRemove->setEnabled(state != nullptr);
    // Unguarded, each setText would check a mixture of old and new fields and redraw the preview.
    // Instead the text is built once afterwards, before UpdatePreview, which reads its result.
    loading_ = true;
    const QString fields[7] = {
        shown.FromTime.Seconds, shown.FromTime.Minutes,  shown.FromTime.Hours, shown.FromTime.Days,
        shown.FromTime.Months,  shown.FromTime.WeekDays, shown.FromTime.Years};
    for (int f = 0; f < 7; ++f) StartEdit(f)->setText(fields[f]);
    const std::uint16_t parts[7] = {
        shown.Duration.Years, shown.Duration.Months,  shown.Duration.Weeks,  shown.Duration.Days,
        shown.Duration.Hours, shown.Duration.Minutes, shown.Duration.Seconds};
    for (int p = 0; p < 7; ++p) DurationSpin(p)->setValue(parts[p]);
    loading_ = false;
    BuildCronText();
    UpdatePreview();
}

// Writes the widgets into the state at the given position and makes the schedule item refer to it.
// With a faulty start time the state keeps its former start fields, while name and duration are
// still stored. The name comes from the combo entry at that position, not from the current
// selection.
void TEditActivityStateForm::StoreState(int position) {
    if (position < 0 || !states_) return;
    TASActivityState* state = states_->At(position);
    if (!state) return;
    state->Name = cbActStates->itemText(position);
    // The fields as they were checked: a raw empty field would shift the
    // others when the text is read back.
    if (stError_ == 0) {
        TASActTimeSch& from = state->FromTime;
        QString* targets[7] = {&from.Seconds, &from.Minutes,  &from.Hours, &from.Days,
                               &from.Months,  &from.WeekDays, &from.Years};
        for (int f = 0; f < 7; ++f) *targets[f] = cronFields_[f];
    }
    DurationFromSpins(state->Duration);
    if (item_) item_->ActivityStateID = state->ID;
}

// When the signal arrives the combo box has already moved, but the other widgets still hold the
// old state's values. Moving from 0 to 2 thus stores them at pending position 0, sets pending_ to
// 2 and only then loads state 2.
void TEditActivityStateForm::cbActStatesChange() {
    if (pending_ >= 0) StoreState(pending_);
    pending_ = cbActStates->currentIndex();
    LoadState();
}

void TEditActivityStateForm::LoadItem() {
    FillStates();
    // The widgets may still hold values from the previous item, so no position may be pending when
    // the new one is loaded.
    pending_ = -1;
    if (!item_) return;
    loading_ = true;
    cbRecipients->setEditText(item_->RecipientsText());
    loading_ = false;
    // The guard silenced the change signal, so the check is called directly. It is needed even for
    // an unchanged text, because the new item may be of another kind.
    ValidateRecipients();
    // With no list or no matching ID the dialog opens with no state selected, and the user has to
    // choose one.
    const int index = states_ ? states_->IndexOfID(item_->ActivityStateID) : -1;
    if (index >= 0) {
        loading_ = true;
        cbActStates->setCurrentIndex(index);
        loading_ = false;
        // Edits of the entry's own state are kept when the selection moves.
        pending_ = index;
        LoadState();
    }
}

void TEditActivityStateForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const bool sms = Kind() == TASSendKind::SMS;
    setWindowTitle(QStringLiteral("%1 (%2)").arg(Tr("Defining the activity state"),
                                                 sms ? Tr("SMS") : Tr("E-mail")));
    lblRecipients->setText(
        sms ? Tr("Phone numbers of SMS recipients") + QLatin1Char(' ') + Tr("(comma separated)")
            : Tr("Email addresses of recipients") + QLatin1Char(' ') + Tr("(comma separated)"));
    // Clearing the combo box also erases the edit text, and adding entries may replace it, so the
    // text is saved here and put back after the list is filled.
    const QString text = cbRecipients->currentText();
    loading_ = true;
    cbRecipients->clear();
    auto settings = OpenSettings(SettingsScope::User, SectionName());
    for (int i = 0; i < kMruCapacity; ++i) {
        const QString entry = settings->value(QStringLiteral("Item%1").arg(i)).toString();
        if (!entry.isEmpty()) cbRecipients->addItem(entry);
    }
    cbRecipients->setEditText(text);
    loading_ = false;
    // The background bars come first, so that the UpdatePreview at the end of LoadState fits the
    // axis around them too.
    DrawOtherItemsWindows();
    LoadState();
}

// Phone numbers and mail addresses keep separate histories. showEvent reads the same section that
// done writes.
QString TEditActivityStateForm::SectionName() const {
    return Kind() == TASSendKind::SMS ? QStringLiteral("SMSRecipients")
                                      : QStringLiteral("EmailRecipients");
}

// QDialog calls this for accept and reject alike, so the recipients text is remembered after
// Cancel too. The current text moves to the front without a duplicate: stored a, b, c with the
// text b become b, a, c.
void TEditActivityStateForm::done(int result) {
    const QString text = cbRecipients->currentText().trimmed();
    if (!text.isEmpty()) {
        auto settings = OpenSettings(SettingsScope::User, SectionName());
        QStringList entries{text};
        // All old entries are read before the first one is written, because writing shifts them. A
        // new text on top of ten stored ones makes eleven, and the last is dropped.
        for (int i = 0; i < kMruCapacity; ++i) {
            const QString entry = settings->value(QStringLiteral("Item%1").arg(i)).toString();
            if (!entry.isEmpty() && !entries.contains(entry)) entries << entry;
        }
        for (int i = 0; i < kMruCapacity; ++i)
            if (i < entries.size()) settings->setValue(QStringLiteral("Item%1").arg(i), entries[i]);
        settings->sync();
    }
    QDialog::done(result);
}

// Returns 0 for valid recipients and colours the field otherwise. The validator is built for one
// kind, so it is kept between calls and replaced only when the item's kind differs.
int TEditActivityStateForm::ValidateRecipients() {
    if (!validator_ || validatorKind_ != Kind()) {
        validatorKind_ = Kind();
        validator_ = std::make_unique<TRecipientValidator>(validatorKind_);
    }
    recipientsResult_ = validator_->Validate(cbRecipients->currentText());
    SetBackground(cbRecipients->lineEdit(), recipientsResult_ ? kFaultColour : WindowColour());
    return recipientsResult_;
}

void TEditActivityStateForm::cbRecipientsChange() {
    if (!loading_) ValidateRecipients();
}

// Returning true swallows a character the current kind does not accept. Characters below the
// blank, such as backspace or Ctrl+C, pass through. Pasted text is not filtered here but is
// checked by ValidateRecipients when the text changes.
bool TEditActivityStateForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbRecipients->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Keys without text (arrows, delete) keep working.
        if (!text.isEmpty() && text[0].unicode() >= ' ' &&
            !TRecipientValidator::AcceptsKey(Kind(), text[0]))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Stops at the first failed check, shows its message and moves the focus to the field concerned.
// It stores nothing, so the user can correct the input and try again.
int TEditActivityStateForm::ValidateScheduleItem() {
    MessageBoxRequest request;
    request.caption = Tr("Schedule item creation error");
    request.icon = MsgIcon::Warning;
    request.buttons = MsgButtons::Ok;
    const int position = cbActStates->currentIndex();
    TASActivityState* state = states_ ? states_->At(position) : nullptr;
    if (!state) {
        request.text = Tr("Please select an activity state!");
        ShowMessageBox(request);
        cbActStates->setFocus();
        cbActStates->showPopup();
        return -2;
    }
    if (cbRecipients->currentText().trimmed().isEmpty() || ValidateRecipients() != 0) {
        request.text = Tr("Please specify valid recipients!");
        ShowMessageBox(request);
        cbRecipients->setFocus();
        return -3;
    }
    // Only a changed state can clash with another entry. If this entry moves from state 1 to state
    // 2 while another entry already uses 2, the result is -4.
    if (item_ && item_->Owner() && state->ID != item_->ActivityStateID) {
        // The entry's own stored version does not count as a duplicate.
        TASScheduleList* list = item_->Owner();
        for (int i = 0; i < list->Count(); ++i)
            if (list->At(i)->ActivityStateID == state->ID && list->At(i)->ID != item_->ID) {
                request.text =
                    Tr("Selected activity state is already on the schedule list! Choose "
                       "another one.");
                ShowMessageBox(request);
                cbActStates->setFocus();
                cbActStates->showPopup();
                return -4;
            }
    }
    return 0;
}

// The caller's own check runs first, and a nonzero result keeps the dialog open. Nothing is stored
// until both checks pass. StoreState is needed here because edits to the selected state are
// otherwise written only when the selection moves or a state is added.
void TEditActivityStateForm::btnOKClick() {
    if (onFormDataCheck_ && onFormDataCheck_(this) != 0) return;
    if (ValidateScheduleItem() != 0) return;
    const int position = cbActStates->currentIndex();
    StoreState(position);
    if (item_) {
        // states_ needs no null test, as ValidateScheduleItem returns 0 only when a state was
        // found in it.
        if (TASActivityState* state = states_->At(position)) item_->ActivityStateID = state->ID;
        if (ValidateRecipients() == 0) item_->SetRecipientsText(cbRecipients->currentText());
    }
    accept();
}

// name is both the proposed text and the result, and it stays unchanged on Cancel. The signal
// comes after the field is filled and before exec blocks, so a receiver sees the dialog as the
// user will.
bool TEditActivityStateForm::AskName(const QString& caption, QString& name) {
    TActStNameForm dialog(this);
    dialog.setWindowTitle(caption);
    dialog.edName->setText(name);
    dialog.edName->selectAll();
    emit NameDialogOpened(&dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    name = dialog.edName->text();
    return true;
}

void TEditActivityStateForm::actAddExecute() {
    if (!states_) return;
    // The proposed name carries the next number: with LastID at 4 it is "Activity state 5".
    QString name =
        Tr("Activity state %d").replace(QLatin1String("%d"), QString::number(states_->LastID + 1));
    if (!AskName(Tr("Add activity state"), name)) return;
    // Edits to the current state are saved before LoadState overwrites the widgets. This happens
    // after the name dialog, so cancelling that dialog stores nothing.
    StoreState(cbActStates->currentIndex());
    TASActivityState state;
    state.Name = name;
    const int position = states_->Add(state);
    if (position < 0) return;
    loading_ = true;
    cbActStates->addItem(name);
    cbActStates->setCurrentIndex(position);
    loading_ = false;
    // The new state is the one whose edits are now pending.
    pending_ = position;
    LoadState();
}

void TEditActivityStateForm::actEditExecute() {
    const int position = cbActStates->currentIndex();
    TASActivityState* state = states_ ? states_->At(position) : nullptr;
    if (!state) return;
    QString name = state->Name;
    if (!AskName(Tr("Edit activity state"), name)) return;
    state->Name = name;
    // The combo text must follow the list, because StoreState copies it back into the state's name
    // and would otherwise restore the old one.
    cbActStates->setItemText(position, name);
}

void TEditActivityStateForm::actRemoveExecute() {
    const int position = cbActStates->currentIndex();
    TASActivityState* state = states_ ? states_->At(position) : nullptr;
    if (!state) return;
    // The state pointer must not be used after this call. The combo entry is removed next, so that
    // positions in both lists match again.
    states_->DeleteByID(state->ID);
    loading_ = true;
    cbActStates->removeItem(position);
    // The entry before the removed one is selected: removing position 2 selects 1, and removing 0
    // selects the entry that moved up to 0. An empty list leaves no selection, and LoadState then
    // shows the defaults.
    cbActStates->setCurrentIndex(cbActStates->count() == 0 ? -1 : std::max(0, position - 1));
    loading_ = false;
    pending_ = -1;
    LoadState();
}

}  // namespace tervane
