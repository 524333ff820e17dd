#include "app/statusLogFrame.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/common/WindowMessages.h"
#include "platform/Translate.h"

namespace tervane {

int TStatusLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TStatusLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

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

void TStatusLogModel::SetRowCount(int rows) {
    if (rows <= rows_) return;
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
}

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
    AlarmLogVST->horizontalHeader()->resizeSection(0, 150);
    AlarmLogVST->horizontalHeader()->setStretchLastSection(true);
    AlarmLogVST->setMinimumHeight(100);
    QPalette palette = AlarmLogVST->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    AlarmLogVST->setPalette(palette);

    LogBT->setObjectName(QStringLiteral("LogBT"));
    LogBT->setFixedWidth(100);
    statusText_->setObjectName(QStringLiteral("StatusText"));
    gauge_->setTextVisible(false);
    gauge_->setFixedWidth(100);
    gauge_->hide();
    auto* barLayout = new QHBoxLayout(StatusBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(LogBT);
    barLayout->addWidget(statusText_, 1);
    barLayout->addWidget(gauge_);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(AlarmLogVST, 1);
    layout->addWidget(StatusBar);
    AlarmLogVST->hide();

    connect(LogBT, &QPushButton::clicked, this, &TstatusLogFr::LogBTClick);
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, &TstatusLogFr::Timer1Timer);
    Timer1.start();

    TStatusLog::Instance().SetView(this);
    model_->SetRowCount(TStatusLog::Instance().LineCount());
}

TstatusLogFr::~TstatusLogFr() {
    TStatusLog::Instance().SetView(nullptr);
}

void TstatusLogFr::Localize() {
    frameHeight_ = qMax(frameHeight_, 200);
    model_->headerDataChanged(Qt::Horizontal, 0, 1);
    updateGeometry();
}

int TstatusLogFr::AddLogLine(const QString& text, bool info, TDateTime) {
    TStatusLog::Instance().AddLine(text, info);
    return TStatusLog::Instance().LineCount() - 1;
}

void TstatusLogFr::LinesAdded(int lineCount, bool errorAmongThem) {
    model_->SetRowCount(lineCount);
    if (errorAmongThem) ShowLog(true);
}

void TstatusLogFr::ShowLog(bool show) {
    SendMessage(this, UM_LOG_SHOW, show ? 1 : 0, 0);
}

std::intptr_t TstatusLogFr::HandleMessage(unsigned msg, std::intptr_t wParam, std::intptr_t) {
    if (msg == UM_LOG_SHOW) {
        AlarmLogVST->setVisible(wParam != 0);
        if (wParam != 0) AlarmLogVST->scrollToBottom();
        if (height() < 100) frameHeight_ = 200;
        updateGeometry();
    }
    return 0;
}

QSize TstatusLogFr::sizeHint() const {
    const int bar = StatusBar->sizeHint().height();
    return {QWidget::sizeHint().width(),
            AlarmLogVST->isVisible() ? qMax(frameHeight_, bar + 100) : bar};
}

void TstatusLogFr::LogBTClick() {
    StatusBar->setFocus();
    ShowLog(!AlarmLogVST->isVisible());
}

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

void TstatusLogFr::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    statusText_->setFixedWidth(qMax(0, StatusBar->width() - 200));
}

void TstatusLogFr::OfferStatusItem(const alarmRec* item) {
    if (currentItem_ == nullptr || currentItem_ == item) {
        currentItem_ = item;
        ShowItem(item);
    }
}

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
