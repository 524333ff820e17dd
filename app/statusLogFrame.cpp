/*
 * Shows the shared TStatusLog in two ways: its lines in a collapsible table, and its status items
 * one at a time in the bar below. The frame registers itself as the log's view; LinesAdded then
 * grows the table, and OfferStatusItem may fill an idle bar at once. Timer1 moves the bar on to
 * the next active item. The model holds only a row count and reads each line from the log when the
 * table asks for it. Opening and closing the list goes through ShowLog and HandleMessage, which
 * also make the layout ask sizeHint again.
 */
#include "app/statusLogFrame.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/common/WindowMessages.h"
#include "platform/Translate.h"

namespace tervane {
namespace {
constexpr int kDateWidth = 150;
constexpr int kDescriptionWidth = 423;
constexpr int kPanelWidth = 100;
// Used both by the layout and in the height sums of Localize and sizeHint, which must agree with
// it.
constexpr int kSpacing = 2;
}  // namespace

// A valid parent is a cell, and cells have no children in a flat table.
int TStatusLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TStatusLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

// Rows are checked against rows_, not against the log, so a line stays out of the table until
// SetRowCount has announced it. An empty QVariant leaves the view's own colour or font in force.
QVariant TStatusLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    const alarmRec line = TStatusLog::Instance().Line(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return index.column() == 0
                       ? FromDateTime(line.time).toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"))
                       : line.text;
        case Qt::ForegroundRole:
            return line.info ? QVariant() : QVariant(QColor(255, 0, 0));
        case Qt::FontRole: {
            if (line.info) return {};
            QFont font;
            font.setBold(true);
            return font;
        }
        default:
            return {};
    }
}

QVariant TStatusLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? Tr("Date") : Tr("Description");
}

// The count only grows; an equal or smaller one is ignored, so a repeated report does no harm.
// Going from 3 to 5 announces rows 3 and 4. rows_ has to change between the begin and end calls,
// as Qt's model protocol demands.
void TStatusLogModel::SetRowCount(int rows) {
    if (rows <= rows_) return;
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
}

// StatusBar is created before the button, text and gauge because they take it as their parent; the
// order of the members in the class decides this.
TstatusLogFr::TstatusLogFr(QWidget* parent)
    : QWidget(parent),
      model_(new TStatusLogModel(this)),
      AlarmLogVST(new QTableView(this)),
      StatusBar(new QWidget(this)),
      LogBT(new QPushButton(Tr("Log"), StatusBar)),
      statusText_(new QLabel(StatusBar)),
      gauge_(new QProgressBar(StatusBar)) {
    setObjectName(QStringLiteral("statusLogFr"));
    AlarmLogVST->setObjectName(QStringLiteral("AlarmLogVST"));
    AlarmLogVST->setModel(model_);
    AlarmLogVST->verticalHeader()->hide();
    AlarmLogVST->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    AlarmLogVST->setSelectionBehavior(QAbstractItemView::SelectRows);
    AlarmLogVST->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AlarmLogVST->setShowGrid(false);
    AlarmLogVST->horizontalHeader()->setStretchLastSection(false);
    AlarmLogVST->horizontalHeader()->resizeSection(0, kDateWidth);
    AlarmLogVST->horizontalHeader()->resizeSection(1, kDescriptionWidth);
    AlarmLogVST->setMinimumHeight(100);
    QPalette palette = AlarmLogVST->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    AlarmLogVST->setPalette(palette);

    LogBT->setObjectName(QStringLiteral("LogBT"));
    statusText_->setObjectName(QStringLiteral("StatusText"));
    statusText_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    statusText_->setTextFormat(Qt::PlainText);
    gauge_->setTextVisible(false);
    gauge_->hide();
    // The panels are placed by hand: a layout would move the button when
    // the gauge is hidden.
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    // A fixed height also sets minimumHeight(), which Localize and sizeHint read as the bar's
    // height even before the first layout.
    StatusBar->setFixedHeight(LogBT->sizeHint().height());
    StatusBar->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSpacing);
    layout->addWidget(AlarmLogVST, 1);
    layout->addWidget(StatusBar);
    AlarmLogVST->hide();

    connect(LogBT, &QPushButton::clicked, this, &TstatusLogFr::LogBTClick);
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TstatusLogFr::Timer1Timer);
    Timer1.start();

    // Registering before reading the count leaves no gap between the two in which a line could go
    // unnoticed.
    TStatusLog::Instance().SetView(this);
    model_->SetRowCount(TStatusLog::Instance().LineCount());
}

// The log must not keep a pointer to a frame that is gone.
TstatusLogFr::~TstatusLogFr() {
    TStatusLog::Instance().SetView(nullptr);
}

// With a bar 24 pixels high this gives 200 + 2 + 24 = 226. The header signal makes the table fetch
// its translated titles again.
void TstatusLogFr::Localize() {
    // The list 200 pixels high, the status bar below it.
    frameHeight_ = 200 + kSpacing + StatusBar->minimumHeight();
    model_->headerDataChanged(Qt::Horizontal, 0, 1);
    updateGeometry();
}

int TstatusLogFr::AddLogLine(const QString& text, bool info, TDateTime time) {
    return TStatusLog::Instance().AddLine(text, info, time);
}

// The rows come first, so that opening the list can scroll down to the new error. Lines without an
// error leave the list open or closed as it was.
void TstatusLogFr::LinesAdded(int lineCount, bool errorAmongThem) {
    model_->SetRowCount(lineCount);
    if (errorAmongThem) ShowLog(true);
}

void TstatusLogFr::ShowLog(bool show) {
    SendMessage(this, UM_LOG_SHOW, show ? 1 : 0, 0);
}

std::intptr_t TstatusLogFr::HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t) {
    if (msg == UM_LOG_SHOW) {
        // Only a frame that shows its list has a height of its own; hidden,
        // it is as high as the status bar.
        const bool wasShown = !AlarmLogVST->isHidden();
        // wasShown had to be read before this call changes the state. Without it, opening a
        // collapsed frame, which is only as high as the bar, would pass the height test below and
        // reset frameHeight_.
        AlarmLogVST->setVisible(wParam != 0);
        if (wParam != 0) AlarmLogVST->scrollToBottom();
        if (wasShown && height() < 100) frameHeight_ = 200;
        updateGeometry();
    }
    return 0;
}

// With a 24-pixel bar and the initial frameHeight_ of 120, an open frame asks for max(120, 126) =
// 126, which leaves the list its minimum of 100. A collapsed one asks for 24.
QSize TstatusLogFr::sizeHint() const {
    const int bar = StatusBar->minimumHeight();
    return {QWidget::sizeHint().width(),
            !AlarmLogVST->isHidden() ? qMax(frameHeight_, bar + kSpacing + 100) : bar};
}

void TstatusLogFr::LogBTClick() {
    StatusBar->setFocus();
    ShowLog(!AlarmLogVST->isVisible());
}

// isHidden() tells the list's own state; isVisible() would also be false while the window around
// it is not shown.
bool TstatusLogFr::LogVisible() const {
    return !AlarmLogVST->isHidden();
}
QString TstatusLogFr::StatusText() const {
    return statusText_->text();
}
bool TstatusLogFr::GaugeVisible() const {
    return !gauge_->isHidden();
}
int TstatusLogFr::GaugeValue() const {
    return gauge_->value();
}

// The event is only observed and still reaches the bar through the base class.
bool TstatusLogFr::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StatusBar && event->type() == QEvent::Resize) StatusBarResize();
    return QWidget::eventFilter(watched, event);
}

// A bar 700 wide gives 100 for the button, 500 for the text and 100 for the gauge. At 150 the text
// shrinks to 0 and the gauge gets the remaining 50.
void TstatusLogFr::StatusBarResize() {
    // Panel 0 carries the button, panel 1 the text, panel 2 the gauge.
    const int w = StatusBar->width();
    const int h = StatusBar->height();
    const int textWidth = qMax(0, w - 2 * kPanelWidth);
    LogBT->setGeometry(0, 0, kPanelWidth, h);
    statusText_->setGeometry(kPanelWidth, 0, textWidth, h);
    gauge_->setGeometry(kPanelWidth + textWidth, 0, qMax(0, w - kPanelWidth - textWidth), h);
}

// Another item does not push out the one on display; it has to wait for its turn in Timer1Timer.
void TstatusLogFr::OfferStatusItem(const alarmRec* item) {
    if (currentItem_ == nullptr || currentItem_ == item) {
        currentItem_ = item;
        ShowItem(item);
    }
}

// Restarting the timer gives what is shown now a full second. The item is read only through
// ItemSnapshot, and if that fails the bar is cleared as for null. A progress of -1 means no gauge;
// other values are clamped, so 130 shows as 100.
void TstatusLogFr::ShowItem(const alarmRec* item) {
    Timer1.stop();
    Timer1.start();
    alarmRec copy;
    if (item != nullptr && TStatusLog::Instance().ItemSnapshot(item, copy)) {
        statusText_->setText(copy.text);
        gauge_->setVisible(copy.progress != -1);
        if (copy.progress != -1) gauge_->setValue(qBound(0, copy.progress, 100));
    } else {
        gauge_->hide();
        statusText_->clear();
    }
}

void TstatusLogFr::Timer1Timer() {
    const QVector<const alarmRec*> items = TStatusLog::Instance().Items();
    const alarmRec* reached = nullptr;
    if (items.isEmpty()) {
        rotationIndex_ = -1;
    } else {
        const int count = static_cast<int>(items.size());
        // The search starts after the last position, so with 3 items and index 2 it tries 0, 1, 2
        // and 0 again. A lone active item is thus found again and its text refreshed. The modulo
        // also brings the index back into range when the list has become shorter.
        for (int step = 0; step < count + 1; ++step) {
            rotationIndex_ = (rotationIndex_ + 1) % count;
            alarmRec copy;
            if (TStatusLog::Instance().ItemSnapshot(items[rotationIndex_], copy) && copy.active) {
                reached = items[rotationIndex_];
                break;
            }
        }
        if (reached == nullptr) rotationIndex_ = -1;
    }
    currentItem_ = reached;
    ShowItem(currentItem_);
}

}  // namespace tervane
