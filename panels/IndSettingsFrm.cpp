#include "panels/IndSettingsFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "core/model/DevUnitV4.h"
#include "panels/AbIndicatorsU.h"
#include "panels/LedCondition.h"
#include "panels/ShapeWidget.h"
#include "panels/VisObjects.h"
#include "platform/Translate.h"
#include "views/DialogButtons.h"

namespace tervane {

namespace {

const std::array<const char*, 28> kValueFormats = {
    "0",      "0.0",     "0.00",     "0.000", "#0",     "#0.0",    "#0.00",
    "#0.000", "00",      "00.0",     "00.00", "00.000", "##0",     "##0.0",
    "##0.00", "##0.000", "000",      "000.0", "000.00", "000.000", "###0",
    "###0.0", "###0.00", "###0.000", "0000",  "0000.0", "0000.00", "0000.000"};

// The tank's style list in dialog order.
constexpr std::array<TTankStyle, 6> kTankStyles = {tsHorizontal, tsVertical, tsRectangle,
                                                   tsRoundRect,  tsEllipse,  tsCrater};
// The shape list in dialog order.
constexpr std::array<TAdvShapeType, 6> kShapeTypes = {stRectangle, stRoundRect, stCircle,
                                                      stEllipse,   stTriangle,  stStar};

void SetFlag(unsigned& options, unsigned flag, bool on) {
    if (on)
        options |= flag;
    else
        options &= ~flag;
}

QComboBox* FormatList(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    for (const char* format : kValueFormats) box->addItem(QLatin1String(format));
    box->setCurrentText(QStringLiteral("#0.000"));
    return box;
}

QSpinBox* Spinner(QWidget* parent, int min, int max, int value = 0) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(min, max);
    spin->setValue(value);
    return spin;
}

QDoubleSpinBox* PercentSpinner(QWidget* parent) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(0, 100);
    spin->setDecimals(0);
    spin->setSuffix(QStringLiteral(" %"));
    return spin;
}

QGroupBox* ValueGroup(QWidget* parent, bool checkable) {
    auto* group = new QGroupBox(Tr("Value"), parent);
    group->setCheckable(checkable);
    new QFormLayout(group);
    return group;
}

QFormLayout* FormOf(QWidget* widget) {
    return static_cast<QFormLayout*>(widget->layout());
}

}  // namespace

// ---- base ----

TVisObjSettingsForm::TVisObjSettingsForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tr("Indicator Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* spl1 = new QSplitter(Qt::Horizontal, this);
    pglstObjType = new QStackedWidget(spl1);
    auto* grpPreview = new QGroupBox(Tr("Preview"), spl1);
    auto* previewLayout = new QVBoxLayout(grpPreview);
    scrlbxPreview = new QScrollArea(grpPreview);
    previewSurface = new QWidget;
    scrlbxPreview->setWidget(previewSurface);  // the scroll area owns it
    previewLayout->addWidget(scrlbxPreview);
    layout->addWidget(spl1, 1);
    const TOkCancelButtons buttons = AddOkCancelRow(this, layout);
    btnOK = buttons.ok;
    btnCancel = buttons.cancel;
    btnOK->setEnabled(false);
    resize(720, 460);
    setMinimumSize(720, 460);
}

QWidget* TVisObjSettingsForm::AddPage(const QString& objectName) {
    auto* page = new QWidget(pglstObjType);
    page->setObjectName(objectName);
    new QFormLayout(page);
    pglstObjType->addWidget(page);
    return page;
}

void TVisObjSettingsForm::EnableOK() {
    btnOK->setEnabled(true);
}

namespace {
// Smaller fonts are unreadable on a panel.
constexpr int kMinFontSize = 6;
TFontDesc ClampedFontSize(TFontDesc font) {
    font.size = std::max(font.size, kMinFontSize);
    return font;
}
}  // namespace

QWidget* TVisObjSettingsForm::FontRow(QPushButton* fontButton, TColorButton*& colorButton,
                                      TFontDesc& font, const std::function<void()>& changed) {
    auto* row = new QWidget(fontButton->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    colorButton = new TColorButton(row);
    colorButton->setToolTip(Tr("Font Colour"));
    layout->addWidget(fontButton, 1);
    layout->addWidget(colorButton);
    connect(colorButton, &TColorButton::ColorChanged, this,
            [&font, fontButton, changed](TColor color) {
                font.color = color;
                ShowFontOnButton(font, fontButton);
                if (changed) changed();
            });
    return row;
}

void TVisObjSettingsForm::ShowFont(const TFontDesc& font, QPushButton* fontButton,
                                   TColorButton* colorButton) {
    ShowFontOnButton(font, fontButton);
    if (colorButton == nullptr) return;
    const QSignalBlocker blocker(colorButton);
    colorButton->SetColor(font.color);
}

bool TVisObjSettingsForm::ChooseFont(TFontDesc& font, QPushButton* button,
                                     const std::function<void()>& applied) {
    QFontDialog dialog(FontFromDesc(font), this);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // An applied font stays, even when the dialog is then cancelled.
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* apply = box->addButton(QDialogButtonBox::Apply);
        connect(apply, &QPushButton::clicked, &dialog, [&] {
            font = ClampedFontSize(DescFromFont(dialog.currentFont(), font));
            ShowFontOnButton(font, button);
            if (applied) applied();
        });
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    font = ClampedFontSize(DescFromFont(dialog.selectedFont(), font));
    ShowFontOnButton(font, button);
    return true;
}

void TVisObjSettingsForm::ShowFontOnButton(const TFontDesc& font, QPushButton* button) {
    if (button == nullptr) return;
    button->setText(QStringLiteral("%1, %2p").arg(font.name).arg(font.size));
    QFont shown = button->font();
    shown.setBold(font.bold);
    shown.setItalic(font.italic);
    shown.setUnderline(font.underline);
    shown.setStrikeOut(font.strikeOut);
    button->setFont(shown);
    QPalette palette = button->palette();
    const QColor color = ColorFromTColor(font.color);
    if (color.isValid()) palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
}

// ---- indicator dialog ----

TIndSettingsForm::TIndSettingsForm(QWidget* parent) : TVisObjSettingsForm(parent) {
    placeholder_ = std::make_unique<TInUnitV4>(nullptr, nullptr);
    sampleRow_.channel = placeholder_.get();
    BuildPages();
    connect(btnOK, &QPushButton::clicked, this, [this] {
        btnOKClick();
        accept();
    });
    editCondition = [this](const QString& caption, TMeasCondition& condition) {
        TEditMeasConditionForm dialog(this);
        dialog.setWindowTitle(caption);
        dialog.SetCondition(&condition);
        return dialog.exec() == QDialog::Accepted;
    };
}

TIndSettingsForm::~TIndSettingsForm() {
    loading_ = true;  // nothing is applied while the controls go
    preview_.reset();
}

void TIndSettingsForm::BuildPages() {
    const auto change = [this] { Change(); };
    const auto hookSpin = [this, change](QSpinBox* spin) {
        connect(spin, &QSpinBox::valueChanged, this, change);
    };
    const auto hookCheck = [this, change](QCheckBox* box) {
        connect(box, &QCheckBox::toggled, this, change);
    };
    const auto hookCombo = [this, change](QComboBox* box) {
        connect(box, &QComboBox::currentTextChanged, this, change);
    };
    const auto hookColor = [this, change](TColorButton* button) {
        connect(button, &TColorButton::ColorChanged, this, change);
    };
    const auto hookGroup = [this, change](QGroupBox* group) {
        connect(group, &QGroupBox::toggled, this, change);
    };
    const auto hookPercent = [this](QDoubleSpinBox* spin) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this] { LimitSectorPercentChange(); });
    };

    // Bars and thermometer.
    const auto barPage = [&](TBarPage& p, const QString& name, const QString& sizeCaption,
                             bool thermometer) {
        QWidget* page = AddPage(name);
        p.grpValue = ValueGroup(page, true);
        p.cbboxValueFormat = FormatList(p.grpValue);
        p.cbtnColor = new TColorButton(p.grpValue);
        p.cbtnBkColor = new TColorButton(p.grpValue);
        FormOf(p.grpValue)->addRow(Tr("Format"), p.cbboxValueFormat);
        FormOf(p.grpValue)->addRow(Tr("Colour"), p.cbtnColor);
        FormOf(p.grpValue)->addRow(Tr("Background Colour"), p.cbtnBkColor);
        FormOf(page)->addRow(p.grpValue);
        p.edtMinSize = Spinner(page, 0, 1000, 5);
        FormOf(page)->addRow(sizeCaption, p.edtMinSize);
        if (thermometer) {
            p.edtSteps = Spinner(page, -1000000, 1000000);
            p.edtSubsteps = Spinner(page, -1000000, 1000000);
            FormOf(page)->addRow(Tr("Steps"), p.edtSteps);
            FormOf(page)->addRow(Tr("Substeps"), p.edtSubsteps);
            hookSpin(p.edtSteps);
            hookSpin(p.edtSubsteps);
        }
        p.chbName1Show = new QCheckBox(Tr("Show name"), page);
        FormOf(page)->addRow(p.chbName1Show);
        hookGroup(p.grpValue);
        hookCombo(p.cbboxValueFormat);
        hookColor(p.cbtnColor);
        hookColor(p.cbtnBkColor);
        hookSpin(p.edtMinSize);
        hookCheck(p.chbName1Show);
        return page;
    };
    pgHBar = barPage(hbar, QStringLiteral("pgHBar"), Tr("Min width"), false);
    pgVBar = barPage(vbar, QStringLiteral("pgVBar"), Tr("Min height"), false);
    pgThermometer = barPage(ther, QStringLiteral("pgThermometer"), Tr("Min height"), true);

    // Tank.
    pgTank = AddPage(QStringLiteral("pgTank"));
    grpTankValue = ValueGroup(pgTank, true);
    cbboxTankValueFormat = FormatList(grpTankValue);
    cbtnTankValueColor = new TColorButton(grpTankValue);
    cbtnTankValueBkColor = new TColorButton(grpTankValue);
    FormOf(grpTankValue)->addRow(Tr("Format"), cbboxTankValueFormat);
    FormOf(grpTankValue)->addRow(Tr("Colour"), cbtnTankValueColor);
    FormOf(grpTankValue)->addRow(Tr("Background Colour"), cbtnTankValueBkColor);
    FormOf(pgTank)->addRow(grpTankValue);
    cbtnTankColor = new TColorButton(pgTank);
    cbtnTankBkColor = new TColorButton(pgTank);
    edtTankHeight = Spinner(pgTank, 0, 1000);
    edtTankWidth = Spinner(pgTank, 0, 1000);
    cbboxTankStyle = new QComboBox(pgTank);
    for (const char* text : {TrNoop("Horizontal"), TrNoop("Vertical"), TrNoop("Rectangle"),
                             TrNoop("Rounded rectangle"), TrNoop("Ellipse"), TrNoop("Crater")})
        cbboxTankStyle->addItem(Tr(text));
    lblTankCraterWidth = new QLabel(Tr("Crater width"), pgTank);
    edtTankCraterWidth = Spinner(pgTank, 0, 500);
    FormOf(pgTank)->addRow(Tr("Colour"), cbtnTankColor);
    FormOf(pgTank)->addRow(Tr("Background Colour"), cbtnTankBkColor);
    FormOf(pgTank)->addRow(Tr("Height"), edtTankHeight);
    FormOf(pgTank)->addRow(Tr("Width"), edtTankWidth);
    FormOf(pgTank)->addRow(Tr("Style"), cbboxTankStyle);
    FormOf(pgTank)->addRow(lblTankCraterWidth, edtTankCraterWidth);
    hookGroup(grpTankValue);
    hookCombo(cbboxTankValueFormat);
    for (TColorButton* b :
         {cbtnTankValueColor, cbtnTankValueBkColor, cbtnTankColor, cbtnTankBkColor})
        hookColor(b);
    for (QSpinBox* s : {edtTankHeight, edtTankWidth, edtTankCraterWidth}) hookSpin(s);
    connect(cbboxTankStyle, &QComboBox::currentIndexChanged, this,
            [this] { cbboxTankStyleChange(); });

    // Horizontal meter.
    pgHMeter = AddPage(QStringLiteral("pgHMeter"));
    edtHMeterSteps = Spinner(pgHMeter, -1000000, 1000000);
    edtHMeterSubsteps = Spinner(pgHMeter, -1000000, 1000000);
    edtHMeterFontSize = Spinner(pgHMeter, 1, 100, 8);
    chbHMeterUnitShow = new QCheckBox(Tr("Show unit"), pgHMeter);
    chbHMeterName1Show = new QCheckBox(Tr("Show name"), pgHMeter);
    edtHMeterLimitSectorPercent = PercentSpinner(pgHMeter);
    FormOf(pgHMeter)->addRow(Tr("Steps"), edtHMeterSteps);
    FormOf(pgHMeter)->addRow(Tr("Substeps"), edtHMeterSubsteps);
    FormOf(pgHMeter)->addRow(Tr("Font size"), edtHMeterFontSize);
    FormOf(pgHMeter)->addRow(chbHMeterUnitShow);
    FormOf(pgHMeter)->addRow(chbHMeterName1Show);
    FormOf(pgHMeter)->addRow(Tr("Indication expansion"), edtHMeterLimitSectorPercent);
    for (QSpinBox* s : {edtHMeterSteps, edtHMeterSubsteps, edtHMeterFontSize}) hookSpin(s);
    hookCheck(chbHMeterUnitShow);
    hookCheck(chbHMeterName1Show);
    hookPercent(edtHMeterLimitSectorPercent);

    // Vertical meter.
    pgVMeter = AddPage(QStringLiteral("pgVMeter"));
    grpVMeterValue = ValueGroup(pgVMeter, true);
    cbboxVMeterValueFormat = FormatList(grpVMeterValue);
    cbtnVMeterValueColor = new TColorButton(grpVMeterValue);
    cbtnVMeterValueBkColor = new TColorButton(grpVMeterValue);
    FormOf(grpVMeterValue)->addRow(Tr("Format"), cbboxVMeterValueFormat);
    FormOf(grpVMeterValue)->addRow(Tr("Colour"), cbtnVMeterValueColor);
    FormOf(grpVMeterValue)->addRow(Tr("Background Colour"), cbtnVMeterValueBkColor);
    FormOf(pgVMeter)->addRow(grpVMeterValue);
    edtVMeterSteps = Spinner(pgVMeter, -1000000, 1000000);
    edtVMeterSubsteps = Spinner(pgVMeter, -1000000, 1000000);
    edtVMeterFontSize = Spinner(pgVMeter, 1, 100, 8);
    chbVMeterName1Show = new QCheckBox(Tr("Show name"), pgVMeter);
    edtVMeterLimitSectorPercent = PercentSpinner(pgVMeter);
    FormOf(pgVMeter)->addRow(Tr("Steps"), edtVMeterSteps);
    FormOf(pgVMeter)->addRow(Tr("Substeps"), edtVMeterSubsteps);
    FormOf(pgVMeter)->addRow(Tr("Font size"), edtVMeterFontSize);
    FormOf(pgVMeter)->addRow(chbVMeterName1Show);
    FormOf(pgVMeter)->addRow(Tr("Indication expansion"), edtVMeterLimitSectorPercent);
    hookGroup(grpVMeterValue);
    hookCombo(cbboxVMeterValueFormat);
    hookColor(cbtnVMeterValueColor);
    hookColor(cbtnVMeterValueBkColor);
    for (QSpinBox* s : {edtVMeterSteps, edtVMeterSubsteps, edtVMeterFontSize}) hookSpin(s);
    hookCheck(chbVMeterName1Show);
    hookPercent(edtVMeterLimitSectorPercent);

    // Round meters.
    pgRMeter = AddPage(QStringLiteral("pgRMeter"));
    cbboxRMeterArrowShape = new QComboBox(pgRMeter);
    for (int i = 1; i <= 8; ++i)
        cbboxRMeterArrowShape->addItem(Tr("Shape %d").replace("%d", QString::number(i)));
    chbRMeterUnitShow = new QCheckBox(Tr("Show unit"), pgRMeter);
    chbRMeterName1Show = new QCheckBox(Tr("Show name"), pgRMeter);
    cbboxRMeterMeterSize = new QComboBox(pgRMeter);
    for (const char* text : {TrNoop("Small"), TrNoop("Medium"), TrNoop("Large")})
        cbboxRMeterMeterSize->addItem(Tr(text));
    edtRMeterLimitSectorPercent = PercentSpinner(pgRMeter);
    FormOf(pgRMeter)->addRow(Tr("Arrow shape"), cbboxRMeterArrowShape);
    FormOf(pgRMeter)->addRow(chbRMeterUnitShow);
    FormOf(pgRMeter)->addRow(chbRMeterName1Show);
    FormOf(pgRMeter)->addRow(Tr("Meter size"), cbboxRMeterMeterSize);
    FormOf(pgRMeter)->addRow(Tr("Indication expansion"), edtRMeterLimitSectorPercent);
    hookCombo(cbboxRMeterArrowShape);
    hookCombo(cbboxRMeterMeterSize);
    hookCheck(chbRMeterUnitShow);
    hookCheck(chbRMeterName1Show);
    hookPercent(edtRMeterLimitSectorPercent);

    // Value.
    pgValueInd = AddPage(QStringLiteral("pgValueInd"));
    auto* grpValueIndValue = ValueGroup(pgValueInd, false);
    cbboxValueIndValueFormat = FormatList(grpValueIndValue);
    cbtnValueIndValueBkColor = new TColorButton(grpValueIndValue);
    btnValueIndFont = new QPushButton(grpValueIndValue);
    FormOf(grpValueIndValue)->addRow(Tr("Format"), cbboxValueIndValueFormat);
    FormOf(grpValueIndValue)->addRow(Tr("Background Colour"), cbtnValueIndValueBkColor);
    FormOf(grpValueIndValue)
        ->addRow(Tr("Font"), FontRow(btnValueIndFont, cbtnValueIndFontColor, valueIndFont, change));
    FormOf(pgValueInd)->addRow(grpValueIndValue);
    chbValueIndName1Show = new QCheckBox(Tr("Show name"), pgValueInd);
    FormOf(pgValueInd)->addRow(chbValueIndName1Show);
    hookCombo(cbboxValueIndValueFormat);
    hookColor(cbtnValueIndValueBkColor);
    hookCheck(chbValueIndName1Show);
    connect(btnValueIndFont, &QPushButton::clicked, this, [this] { btnValueIndFontClick(); });

    // Time display.
    pgTimeDisplay = AddPage(QStringLiteral("pgTimeDisplay"));
    cboxTDFormat = FormatList(pgTimeDisplay);
    cbtnTDBkColor = new TColorButton(pgTimeDisplay);
    btnTDFont = new QPushButton(pgTimeDisplay);
    cbTDIndicate = new QComboBox(pgTimeDisplay);
    cbTDIndicate->addItems(
        TTervTimeDisplay::IndicateLabels(true, QStringLiteral(":"), usShortName));
    redtTDPartsSeparator = new QLineEdit(pgTimeDisplay);
    {
        // The field's own background is white so that blanks are visible.
        QPalette palette = redtTDPartsSeparator->palette();
        palette.setColor(QPalette::Base, Qt::white);
        redtTDPartsSeparator->setPalette(palette);
    }
    cbTDSourceDataUnit = new QComboBox(pgTimeDisplay);
    for (const char* text : {TrNoop("seconds"), TrNoop("minutes"), TrNoop("hours"), TrNoop("days")})
        cbTDSourceDataUnit->addItem(Tr(text));
    auto* grpUnits = new QGroupBox(Tr("Units"), pgTimeDisplay);
    auto* unitsForm = new QFormLayout(grpUnits);
    cbTDUnitsStyle = new QComboBox(grpUnits);
    for (const char* text : {TrNoop("(None)"), TrNoop("Short Names"), TrNoop("Full Names")})
        cbTDUnitsStyle->addItem(Tr(text));
    chbTDUnitsAddLeadingSpace = new QCheckBox(Tr("Add leading space"), grpUnits);
    unitsForm->addRow(Tr("Style"), cbTDUnitsStyle);
    unitsForm->addRow(chbTDUnitsAddLeadingSpace);
    FormOf(pgTimeDisplay)->addRow(Tr("Numbers Format"), cboxTDFormat);
    FormOf(pgTimeDisplay)->addRow(Tr("Background Colour"), cbtnTDBkColor);
    FormOf(pgTimeDisplay)->addRow(Tr("Font"), FontRow(btnTDFont, cbtnTDFontColor, tdFont, change));
    FormOf(pgTimeDisplay)->addRow(Tr("Display Format"), cbTDIndicate);
    FormOf(pgTimeDisplay)->addRow(Tr("Fields Separator"), redtTDPartsSeparator);
    FormOf(pgTimeDisplay)->addRow(Tr("Source Data Unit"), cbTDSourceDataUnit);
    FormOf(pgTimeDisplay)->addRow(grpUnits);
    for (QComboBox* b : {cboxTDFormat, cbTDIndicate, cbTDSourceDataUnit, cbTDUnitsStyle})
        hookCombo(b);
    hookColor(cbtnTDBkColor);
    hookCheck(chbTDUnitsAddLeadingSpace);
    connect(redtTDPartsSeparator, &QLineEdit::textChanged, this, change);
    connect(btnTDFont, &QPushButton::clicked, this, [this] { btnTDFontClick(); });

    // LED.
    pgLED = AddPage(QStringLiteral("pgLED"));
    cboxLEDShape = new QComboBox(pgLED);
    for (const char* text : {TrNoop("Round"), TrNoop("Arrow (Left)"), TrNoop("Arrow (Right)"),
                             TrNoop("Arrow (Up)"), TrNoop("Arrow (Down)"), TrNoop("Rectangle"),
                             TrNoop("Backslash (\\)"), TrNoop("Slash (/)")})
        cboxLEDShape->addItem(Tr(text));
    cboxlLEDPosition = new QComboBox(pgLED);
    for (const char* text : {TrNoop("Left"), TrNoop("Right"), TrNoop("Top"), TrNoop("Bottom")})
        cboxlLEDPosition->addItem(Tr(text));
    edtLEDHeight = Spinner(pgLED, 5, 80, 8);
    edtLEDWidth = Spinner(pgLED, 5, 80, 8);
    cbtnLEDOffColor = new TColorButton(pgLED);
    edtLEDSpace = Spinner(pgLED, 0, 1000, 5);
    chbLEDShowName = new QCheckBox(Tr("Show name"), pgLED);
    FormOf(pgLED)->addRow(Tr("Shape"), cboxLEDShape);
    FormOf(pgLED)->addRow(Tr("Layout"), cboxlLEDPosition);
    FormOf(pgLED)->addRow(Tr("Height"), edtLEDHeight);
    FormOf(pgLED)->addRow(Tr("Width"), edtLEDWidth);
    FormOf(pgLED)->addRow(Tr("Idle Colour"), cbtnLEDOffColor);
    FormOf(pgLED)->addRow(Tr("Space"), edtLEDSpace);
    FormOf(pgLED)->addRow(chbLEDShowName);
    auto* grpConditions = new QGroupBox(Tr("Activate Conditions"), pgLED);
    auto* condLayout = new QHBoxLayout(grpConditions);
    lvLEDConditions = new QTreeWidget(grpConditions);
    lvLEDConditions->setColumnCount(3);
    lvLEDConditions->setHeaderHidden(true);
    lvLEDConditions->setRootIsDecorated(false);
    // The description takes what the colour column leaves, so both stay in view.
    lvLEDConditions->header()->setStretchLastSection(false);
    lvLEDConditions->header()->setMinimumSectionSize(19);
    lvLEDConditions->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvLEDConditions->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    lvLEDConditions->setColumnWidth(1, 19);
    lvLEDConditions->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    lvLEDConditions->setColumnWidth(2, 19);
    lvLEDConditions->installEventFilter(this);
    condLayout->addWidget(lvLEDConditions, 1);
    auto* condButtons = new QVBoxLayout;
    btnLEDCondAdd = new QPushButton(Tr("Add"), grpConditions);
    btnLEDCondRemove = new QPushButton(Tr("Remove"), grpConditions);
    btnLEDCondEdit = new QPushButton(Tr("Edit"), grpConditions);
    btnLEDCondUp = new QPushButton(QStringLiteral("\u25B2"), grpConditions);
    btnLEDCondDown = new QPushButton(QStringLiteral("\u25BC"), grpConditions);
    for (QPushButton* b :
         {btnLEDCondAdd, btnLEDCondRemove, btnLEDCondEdit, btnLEDCondUp, btnLEDCondDown})
        condButtons->addWidget(b);
    condButtons->addStretch();
    condLayout->addLayout(condButtons);
    FormOf(pgLED)->addRow(grpConditions);
    connect(cboxLEDShape, &QComboBox::currentIndexChanged, this, [this] { cboxLEDShapeChange(); });
    hookCombo(cboxlLEDPosition);
    connect(edtLEDHeight, &QSpinBox::valueChanged, this, [this] { edtLEDHeightChange(); });
    hookSpin(edtLEDWidth);
    hookSpin(edtLEDSpace);
    hookColor(cbtnLEDOffColor);
    hookCheck(chbLEDShowName);
    connect(btnLEDCondAdd, &QPushButton::clicked, this, [this] { actAddExecute(); });
    connect(btnLEDCondRemove, &QPushButton::clicked, this, [this] { actRemoveExecute(); });
    connect(btnLEDCondEdit, &QPushButton::clicked, this, [this] { actEditExecute(); });
    connect(btnLEDCondUp, &QPushButton::clicked, this, [this] { MoveCondition(-1); });
    connect(btnLEDCondDown, &QPushButton::clicked, this, [this] { MoveCondition(+1); });
    connect(lvLEDConditions, &QTreeWidget::itemDoubleClicked, this, [this] { actEditExecute(); });
    connect(lvLEDConditions, &QTreeWidget::currentItemChanged, this, [this] {
        actEditRemoveUpdate();
        if (lvLEDConditions->currentItem()) SetPreviewLED(true);
    });
    actEditRemoveUpdate();
    lblTankCraterWidth->setEnabled(false);
    edtTankCraterWidth->setEnabled(false);
}

void TVisObjSettingsForm::WatchPreview(QWidget* control) {
    control->installEventFilter(this);
    FitPreview(control);
}

void TVisObjSettingsForm::FitPreview(const QWidget* control) {
    constexpr int kMargin = 5;  // as the control's place from the corner
    previewSurface->resize(control->x() + control->width() + kMargin,
                           control->y() + control->height() + kMargin);
}

bool TVisObjSettingsForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
        auto* control = qobject_cast<QWidget*>(watched);
        if (control && control->parentWidget() == previewSurface) FitPreview(control);
    }
    return QDialog::eventFilter(watched, event);
}

bool TIndSettingsForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvLEDConditions) {
        if (event->type() == QEvent::FocusIn && lvLEDConditions->currentItem())
            SetPreviewLED(true);
        else if (event->type() == QEvent::FocusOut)
            SetPreviewLED(false);
    } else if (preview_ && watched == preview_->Control() && event->type() == QEvent::ToolTip) {
        return true;  // the preview shows no hints
    }
    return TVisObjSettingsForm::eventFilter(watched, event);
}

void TIndSettingsForm::SetIndicator(TIndicatorObj* indicator) {
    if (indicator == edited_) return;
    edited_ = indicator;
    loading_ = true;
    preview_.reset();
    loading_ = false;
    if (indicator == nullptr) return;

    std::optional<TcurrTableData> row;
    if (TVisConfig* config = indicator->Config())
        if (TcurrMeasList* rows = config->Indicators().CurrMeasList())
            row = rows->FindRowByNumber(indicator->ChannelNumber());
    preview_ = std::make_unique<TIndicatorObj>(previewSurface, false, indicator->kind, false, row);
    QWidget* control = preview_->Control();
    if (auto* analog = qobject_cast<TAbAnalogIndicator*>(control)) {
        const TAbSignalSettings& s = analog->SignalSettings;
        analog->SetValue(s.ValueFrom + (s.ValueTo - s.ValueFrom) / 2);
        analog->ResetMinMax();
    } else if (auto* time = qobject_cast<TTervTimeDisplay*>(control)) {
        time->SetSourceValue(746777554.5678);
    } else if (auto* led = qobject_cast<TAbLED*>(control)) {
        sampleRow_ = row ? *row : TcurrTableData{};
        if (!row) sampleRow_.channel = placeholder_.get();
        sampleRow_.currentValue = 40;
        sampleRow_.minimum = 0;
        sampleRow_.maximum = 100;
        sampleRow_.average = 60;
        led->SetValueSource(sampleRow_);
    }
    if (control) {
        control->move(5, 5);
        WatchPreview(control);
        control->show();
    }
    ShowPageForKind();
    ApplyToIndicator(preview_.get());
}

void TIndSettingsForm::ShowPageForKind() {
    if (edited_ == nullptr) return;
    struct PageOf {
        const char* caption;
        QWidget* page;
    };
    PageOf p{TrNoop("Indicator Settings"), nullptr};
    switch (edited_->kind) {
        case otHBar:
            p = {TrNoop("Horizontal Bar Settings"), pgHBar};
            break;
        case otVBar:
            p = {TrNoop("Vertical Bar Settings"), pgVBar};
            break;
        case otThermometer:
            p = {TrNoop("Thermometer Settings"), pgThermometer};
            break;
        case otTank:
            p = {TrNoop("Tank Settings"), pgTank};
            break;
        case otHMeter:
            p = {TrNoop("Horizontal Meter Settings"), pgHMeter};
            break;
        case otVMeter:
            p = {TrNoop("Vertical Meter Settings"), pgVMeter};
            break;
        case ot120Meter:
        case ot180Meter:
        case ot270Meter:
            p = {TrNoop("Circle Meter Settings"), pgRMeter};
            break;
        case otValue:
            p = {TrNoop("Value Settings"), pgValueInd};
            break;
        case otTimeDisplay:
            p = {TrNoop("Time Display Settings"), pgTimeDisplay};
            break;
        case otLED:
            p = {TrNoop("LED Settings"), pgLED};
            break;
        default:
            break;
    }
    setWindowTitle(Tr(p.caption));
    if (p.page) pglstObjType->setCurrentWidget(p.page);
    LoadFromIndicator(edited_);
}

void TIndSettingsForm::LoadFromIndicator(TIndicatorObj* indicator) {
    if (indicator == nullptr) return;
    QWidget* control = indicator->Control();
    loading_ = true;
    const double percent = indicator->LimitSectorPercent;
    if (auto* a = qobject_cast<TAbAnalogIndicator*>(control)) {
        const auto loadBar = [a](TBarPage& p, bool width) {
            p.grpValue->setChecked(a->Options & opValue);
            p.cbboxValueFormat->setCurrentText(a->SignalSettings.ValueFormat);
            p.cbtnColor->SetColor(a->FontValue.color);
            p.cbtnBkColor->SetColor(a->BevelValue.Color);
            p.edtMinSize->setValue(width ? a->BarSettings.minWidth : a->BarSettings.minHeight);
            p.chbName1Show->setChecked(a->Options & opName1);
            if (p.edtSteps) p.edtSteps->setValue(a->ScaleSettings.Steps);
            if (p.edtSubsteps) p.edtSubsteps->setValue(a->ScaleSettings.SubSteps);
        };
        switch (indicator->kind) {
            case otHBar:
                loadBar(hbar, true);
                break;
            case otVBar:
                loadBar(vbar, false);
                break;
            case otThermometer:
                loadBar(ther, false);
                break;
            case otTank: {
                grpTankValue->setChecked(a->Options & opValue);
                cbboxTankValueFormat->setCurrentText(a->SignalSettings.ValueFormat);
                cbtnTankValueColor->SetColor(a->Font.color);
                cbtnTankValueBkColor->SetColor(a->BevelValue.Color);
                cbtnTankColor->SetColor(a->TankSettings.Color);
                cbtnTankBkColor->SetColor(a->TankSettings.BkColor);
                edtTankHeight->setValue(a->height());
                edtTankWidth->setValue(a->width());
                for (int i = 0; i < int(kTankStyles.size()); ++i)
                    if (kTankStyles[std::size_t(i)] == a->TankSettings.Style)
                        cbboxTankStyle->setCurrentIndex(i);
                edtTankCraterWidth->setValue(a->TankSettings.CraterWidth);
                break;
            }
            case otHMeter:
                edtHMeterSteps->setValue(a->ScaleSettings.Steps);
                edtHMeterSubsteps->setValue(a->ScaleSettings.SubSteps);
                edtHMeterFontSize->setValue(a->ScaleSettings.Font.size);
                chbHMeterUnitShow->setChecked(a->Options & opUnit);
                chbHMeterName1Show->setChecked(a->Options & opName1);
                edtHMeterLimitSectorPercent->setValue(percent);
                break;
            case otVMeter:
                grpVMeterValue->setChecked(a->Options & opValue);
                cbboxVMeterValueFormat->setCurrentText(a->SignalSettings.ValueFormat);
                cbtnVMeterValueColor->SetColor(a->FontValue.color);
                cbtnVMeterValueBkColor->SetColor(a->BevelValue.Color);
                edtVMeterSteps->setValue(a->ScaleSettings.Steps);
                edtVMeterSubsteps->setValue(a->ScaleSettings.SubSteps);
                edtVMeterFontSize->setValue(a->ScaleSettings.Font.size);
                chbVMeterName1Show->setChecked(a->Options & opName1);
                edtVMeterLimitSectorPercent->setValue(percent);
                break;
            case ot120Meter:
            case ot180Meter:
            case ot270Meter:
                cbboxRMeterArrowShape->setCurrentIndex(std::clamp(a->ArrowSettings.Shape, 0, 7));
                chbRMeterUnitShow->setChecked(a->Options & opUnit);
                chbRMeterName1Show->setChecked(a->Options & opName1);
                if (a->ScaleSettings.Font.size == 8) cbboxRMeterMeterSize->setCurrentIndex(0);
                if (a->ScaleSettings.Font.size == 12) cbboxRMeterMeterSize->setCurrentIndex(1);
                if (a->ScaleSettings.Font.size == 14) cbboxRMeterMeterSize->setCurrentIndex(2);
                edtRMeterLimitSectorPercent->setValue(percent);
                break;
            case otValue:
                cbboxValueIndValueFormat->setCurrentText(a->SignalSettings.ValueFormat);
                cbtnValueIndValueBkColor->SetColor(a->BevelValue.Color);
                valueIndFont = a->FontValue;
                ShowFont(valueIndFont, btnValueIndFont, cbtnValueIndFontColor);
                chbValueIndName1Show->setChecked(a->Options & opName1);
                break;
            default:
                break;
        }
    } else if (auto* t = qobject_cast<TTervTimeDisplay*>(control)) {
        cboxTDFormat->setCurrentText(t->ValueFormat());
        cbtnTDBkColor->SetColor(t->Color());
        tdFont = t->FontDesc();
        ShowFont(tdFont, btnTDFont, cbtnTDFontColor);
        cbTDIndicate->setCurrentIndex(int(t->Indicate()));
        redtTDPartsSeparator->setText(t->ValuesSeparator());
        cbTDSourceDataUnit->setCurrentIndex(int(t->SourceUnit()));
        cbTDUnitsStyle->setCurrentIndex(int(t->UnitStyle()));
        chbTDUnitsAddLeadingSpace->setChecked(t->ValueUnitSpace());
    } else if (auto* led = qobject_cast<TAbLED*>(control)) {
        cboxLEDShape->setCurrentIndex(int(led->LED().Shape));
        cboxlLEDPosition->setCurrentIndex(int(led->LED_Position()));
        edtLEDHeight->setValue(led->LED().Height);
        edtLEDWidth->setValue(led->LED().Width);
        cbtnLEDOffColor->SetColor(led->LEDColorOff());
        edtLEDSpace->setValue(led->Spacing());
        chbLEDShowName->setChecked(led->ShowName());
        ClearConditionRows();
        const TMeasConditions& list = led->MeasConditions();
        for (int i = 0; i < list.Count(); ++i) {
            auto copy = std::make_unique<TMeasCondition>(nullptr);
            copy->Assign(*list.Item(i));
            AddConditionRow(std::move(copy));
        }
    }
    loading_ = false;
    indicator->ApplyScale();
    if (qobject_cast<TAbLED*>(control)) cboxLEDShapeChange();
}

void TIndSettingsForm::ApplyToIndicator(TIndicatorObj* indicator) {
    if (indicator == nullptr) return;
    QWidget* control = indicator->Control();
    if (auto* a = qobject_cast<TAbAnalogIndicator*>(control)) {
        const auto applyBar = [a](const TBarPage& p, bool width) {
            SetFlag(a->Options, opValue, p.grpValue->isChecked());
            a->SignalSettings.ValueFormat = p.cbboxValueFormat->currentText();
            a->FontValue.color = p.cbtnColor->Color();
            a->BarSettings.Color = p.cbtnColor->Color();
            a->BevelValue.Color = p.cbtnBkColor->Color();
            a->BarSettings.BkColor = p.cbtnBkColor->Color();
            (width ? a->BarSettings.minWidth : a->BarSettings.minHeight) = p.edtMinSize->value();
            SetFlag(a->Options, opName1, p.chbName1Show->isChecked());
            if (p.edtSteps) a->ScaleSettings.Steps = p.edtSteps->value();
            if (p.edtSubsteps) a->ScaleSettings.SubSteps = p.edtSubsteps->value();
        };
        switch (indicator->kind) {
            case otHBar:
                applyBar(hbar, true);
                break;
            case otVBar:
                applyBar(vbar, false);
                break;
            case otThermometer:
                applyBar(ther, false);
                break;
            case otTank:
                SetFlag(a->Options, opValue, grpTankValue->isChecked());
                a->SignalSettings.ValueFormat = cbboxTankValueFormat->currentText();
                a->Font.color = cbtnTankValueColor->Color();
                a->BevelValue.Color = cbtnTankValueBkColor->Color();
                a->TankSettings.Color = cbtnTankColor->Color();
                a->TankSettings.BkColor = cbtnTankBkColor->Color();
                a->resize(edtTankWidth->value(), edtTankHeight->value());
                if (cbboxTankStyle->currentIndex() >= 0)
                    a->TankSettings.Style =
                        kTankStyles[std::size_t(cbboxTankStyle->currentIndex())];
                a->TankSettings.CraterWidth = edtTankCraterWidth->value();
                break;
            case otHMeter:
                a->ScaleSettings.Steps = edtHMeterSteps->value();
                a->ScaleSettings.SubSteps = edtHMeterSubsteps->value();
                a->ScaleSettings.Font.size = edtHMeterFontSize->value();
                a->FontUnit.size = edtHMeterFontSize->value();
                SetFlag(a->Options, opUnit, chbHMeterUnitShow->isChecked());
                SetFlag(a->Options, opName1, chbHMeterName1Show->isChecked());
                indicator->LimitSectorPercent = edtHMeterLimitSectorPercent->value();
                break;
            case otVMeter:
                SetFlag(a->Options, opValue, grpVMeterValue->isChecked());
                a->SignalSettings.ValueFormat = cbboxVMeterValueFormat->currentText();
                a->FontValue.color = cbtnVMeterValueColor->Color();
                a->BevelValue.Color = cbtnVMeterValueBkColor->Color();
                a->ScaleSettings.Steps = edtVMeterSteps->value();
                a->ScaleSettings.SubSteps = edtVMeterSubsteps->value();
                a->ScaleSettings.Font.size = edtVMeterFontSize->value();
                SetFlag(a->Options, opName1, chbVMeterName1Show->isChecked());
                indicator->LimitSectorPercent = edtVMeterLimitSectorPercent->value();
                break;
            case ot120Meter:
            case ot180Meter:
            case ot270Meter:
                a->ArrowSettings.Shape = std::max(0, cbboxRMeterArrowShape->currentIndex());
                SetFlag(a->Options, opUnit, chbRMeterUnitShow->isChecked());
                SetFlag(a->Options, opName1, chbRMeterName1Show->isChecked());
                switch (cbboxRMeterMeterSize->currentIndex()) {
                    case 0:
                        a->ScaleSettings.Font.size = 8;
                        a->ScaleSettings.Font.bold = true;
                        a->ScaleSettings.DrawLine = false;
                        break;
                    case 1:
                        a->ScaleSettings.Font.size = 12;
                        a->ScaleSettings.Font.bold = true;
                        a->ScaleSettings.DrawLine = false;
                        break;
                    case 2:
                        a->ScaleSettings.Font.size = 14;
                        a->ScaleSettings.Font.bold = false;
                        a->ScaleSettings.DrawLine = true;
                        break;
                    default:
                        break;
                }
                indicator->LimitSectorPercent = edtRMeterLimitSectorPercent->value();
                break;
            case otValue:
                a->SignalSettings.ValueFormat = cbboxValueIndValueFormat->currentText();
                a->BevelValue.Color = cbtnValueIndValueBkColor->Color();
                a->FontValue = valueIndFont;
                SetFlag(a->Options, opName1, chbValueIndName1Show->isChecked());
                break;
            default:
                break;
        }
        a->Changed();
    } else if (auto* t = qobject_cast<TTervTimeDisplay*>(control)) {
        t->SetValueFormat(cboxTDFormat->currentText());
        t->SetColor(cbtnTDBkColor->Color());
        t->SetFontDesc(tdFont);
        t->SetIndicate(TTimeIndicate(std::max(0, cbTDIndicate->currentIndex())));
        t->SetValuesSeparator(redtTDPartsSeparator->text());
        t->SetSourceUnit(TTimeSourceUnit(std::max(0, cbTDSourceDataUnit->currentIndex())));
        t->SetUnitStyle(TUnitStyle(std::max(0, cbTDUnitsStyle->currentIndex())));
        t->SetValueUnitSpace(chbTDUnitsAddLeadingSpace->isChecked());
        t->adjustSize();
    } else if (auto* led = qobject_cast<TAbLED*>(control)) {
        led->SetLEDShape(TLEDShape(std::max(0, cboxLEDShape->currentIndex())));
        led->SetLED_Position(TLEDPos(std::max(0, cboxlLEDPosition->currentIndex())));
        led->SetLEDHeight(edtLEDHeight->value());
        led->SetLEDWidth(edtLEDWidth->value());
        led->SetLEDColorOff(cbtnLEDOffColor->Color());
        led->SetSpacing(edtLEDSpace->value());
        led->SetShowName(chbLEDShowName->isChecked());
        TMeasConditions& list = led->MeasConditions();
        list.Clear();
        for (const auto& condition : rowConditions_)
            list.Item(list.AddNew())->AssignValues(*condition);
        led->AdjustSize();
    }
    indicator->ApplyScale();
}

void TIndSettingsForm::ApplyPreviewScale() {
    if (preview_ == nullptr || edited_ == nullptr) return;
    double percent = preview_->LimitSectorPercent;
    switch (edited_->kind) {
        case otHMeter:
            percent = edtHMeterLimitSectorPercent->value();
            break;
        case otVMeter:
            percent = edtVMeterLimitSectorPercent->value();
            break;
        case ot120Meter:
        case ot180Meter:
        case ot270Meter:
            percent = edtRMeterLimitSectorPercent->value();
            break;
        default:
            break;
    }
    preview_->LimitSectorPercent = percent;
    preview_->ApplyScale();
}

void TIndSettingsForm::Change() {
    if (loading_) return;
    ApplyToIndicator(preview_.get());
    if (preview_ && preview_->Control()) FitPreview(preview_->Control());
    EnableOK();
}

void TIndSettingsForm::btnOKClick() {
    ApplyToIndicator(edited_);
}

void TIndSettingsForm::cbboxTankStyleChange() {
    const bool crater = cbboxTankStyle->currentIndex() == 5;
    lblTankCraterWidth->setEnabled(crater);
    edtTankCraterWidth->setEnabled(crater);
    Change();
}

void TIndSettingsForm::LimitSectorPercentChange() {
    if (loading_) return;
    ApplyPreviewScale();
    Change();
}

void TIndSettingsForm::cboxLEDShapeChange() {
    const bool round = cboxLEDShape->currentIndex() == sRound;
    edtLEDWidth->setEnabled(!round);
    if (round) {
        const bool wasLoading = loading_;
        loading_ = true;
        edtLEDWidth->setValue(edtLEDHeight->value());
        loading_ = wasLoading;
    }
    Change();
}

void TIndSettingsForm::edtLEDHeightChange() {
    if (!edtLEDWidth->isEnabled()) {
        const bool wasLoading = loading_;
        loading_ = true;
        edtLEDWidth->setValue(edtLEDHeight->value());
        loading_ = wasLoading;
    }
    Change();
}

void TIndSettingsForm::btnValueIndFontClick() {
    if (ChooseFont(valueIndFont, btnValueIndFont, [this] { Change(); })) Change();
}

void TIndSettingsForm::btnTDFontClick() {
    if (ChooseFont(tdFont, btnTDFont, [this] { Change(); })) Change();
}

// ---- LED condition rows ----

TMeasCondition* TIndSettingsForm::RowCondition(int row) const {
    return row >= 0 && row < int(rowConditions_.size()) ? rowConditions_[std::size_t(row)].get()
                                                        : nullptr;
}

void TIndSettingsForm::ShowConditionRow(QTreeWidgetItem* item, const TMeasCondition& condition) {
    item->setText(0, condition.Description());
    item->setBackground(1, QBrush(ColorFromTColor(condition.ResultSettings.Color)));
    // The flashing mark stands beside the colour, so the colour shows whole.
    item->setText(2, condition.ResultSettings.Flashing ? QStringLiteral("*") : QString());
    item->setTextAlignment(2, Qt::AlignCenter);
}

void TIndSettingsForm::AddConditionRow(std::unique_ptr<TMeasCondition> condition, int at) {
    auto* item = new QTreeWidgetItem;
    ShowConditionRow(item, *condition);
    if (at < 0 || at > int(rowConditions_.size())) at = int(rowConditions_.size());
    rowConditions_.insert(rowConditions_.begin() + at, std::move(condition));
    lvLEDConditions->insertTopLevelItem(at, item);
}

void TIndSettingsForm::ClearConditionRows() {
    lvLEDConditions->clear();
    rowConditions_.clear();
    actEditRemoveUpdate();
}

static TAbLED* EditedLed(TIndicatorObj* indicator) {
    return indicator ? qobject_cast<TAbLED*>(indicator->Control()) : nullptr;
}

void TIndSettingsForm::actAddExecute() {
    TAbLED* led = EditedLed(edited_);
    auto condition = std::make_unique<TMeasCondition>(led ? &led->MeasConditions() : nullptr);
    if (!editCondition(Tr("Add Activation Condition"), *condition)) return;
    AddConditionRow(std::move(condition));
    Change();
}

void TIndSettingsForm::actEditExecute() {
    const int row = lvLEDConditions->indexOfTopLevelItem(lvLEDConditions->currentItem());
    TMeasCondition* condition = RowCondition(row);
    if (condition == nullptr) return;
    TMeasCondition copy(nullptr);
    copy.Assign(*condition);
    if (!editCondition(Tr("Edit Activation Condition"), copy)) return;
    condition->Assign(copy);
    ShowConditionRow(lvLEDConditions->topLevelItem(row), *condition);
    Change();
    SetPreviewLED(true);
}

void TIndSettingsForm::actRemoveExecute() {
    const int row = lvLEDConditions->indexOfTopLevelItem(lvLEDConditions->currentItem());
    if (RowCondition(row) == nullptr) return;
    delete lvLEDConditions->takeTopLevelItem(row);
    rowConditions_.erase(rowConditions_.begin() + row);
    const int count = lvLEDConditions->topLevelItemCount();
    if (count > 0) {
        QTreeWidgetItem* next = lvLEDConditions->topLevelItem(std::min(row, count - 1));
        lvLEDConditions->setCurrentItem(next);
        next->setSelected(true);
        lvLEDConditions->setFocus();
    } else {
        lvLEDConditions->setCurrentItem(nullptr);
    }
    actEditRemoveUpdate();
    Change();
}

void TIndSettingsForm::actEditRemoveUpdate() {
    const bool selected = lvLEDConditions->currentItem() != nullptr;
    btnLEDCondEdit->setEnabled(selected);
    btnLEDCondRemove->setEnabled(selected);
}

void TIndSettingsForm::MoveCondition(int direction) {
    lvLEDConditions->setFocus();
    const int row = lvLEDConditions->indexOfTopLevelItem(lvLEDConditions->currentItem());
    const int other = row + (direction < 0 ? -1 : 1);
    if (row < 0 || other < 0 || other >= lvLEDConditions->topLevelItemCount()) return;
    std::swap(rowConditions_[std::size_t(row)], rowConditions_[std::size_t(other)]);
    ShowConditionRow(lvLEDConditions->topLevelItem(row), *rowConditions_[std::size_t(row)]);
    ShowConditionRow(lvLEDConditions->topLevelItem(other), *rowConditions_[std::size_t(other)]);
    lvLEDConditions->setCurrentItem(lvLEDConditions->topLevelItem(other));
    Change();
}

void TIndSettingsForm::SetPreviewLED(bool on) {
    TAbLED* led = preview_ ? qobject_cast<TAbLED*>(preview_->Control()) : nullptr;
    if (led == nullptr) return;
    const int row = lvLEDConditions->indexOfTopLevelItem(lvLEDConditions->currentItem());
    if (on && RowCondition(row))
        led->ApplyResult(RowCondition(row)->ResultSettings);
    else if (!on)
        led->SwitchOff();
}

// ---- shape dialog ----

TShpSettingsForm::TShpSettingsForm(QWidget* parent) : TVisObjSettingsForm(parent) {
    const auto change = [this] { Change(); };
    pgLabel = AddPage(QStringLiteral("pgLabel"));
    edtLabelText = new QLineEdit(pgLabel);
    btnLabelFont = new QPushButton(pgLabel);
    FormOf(pgLabel)->addRow(Tr("Text"), edtLabelText);
    FormOf(pgLabel)->addRow(Tr("Font"),
                            FontRow(btnLabelFont, cbtnLabelFontColor, labelFont, change));
    connect(edtLabelText, &QLineEdit::textChanged, this, change);
    connect(btnLabelFont, &QPushButton::clicked, this, [this] { btnLabelFontClick(); });

    pgShape = AddPage(QStringLiteral("pgShape"));
    grpShapeFrame = new QGroupBox(Tr("Frame"), pgShape);
    grpShapeFrame->setCheckable(true);
    auto* frameForm = new QFormLayout(grpShapeFrame);
    cbtnShapeFrameColor = new TColorButton(grpShapeFrame);
    edtShapeLineWidth = Spinner(grpShapeFrame, 1, 100, 1);
    frameForm->addRow(Tr("Colour"), cbtnShapeFrameColor);
    frameForm->addRow(Tr("Line width"), edtShapeLineWidth);
    grpShapeBackground = new QGroupBox(Tr("Background"), pgShape);
    grpShapeBackground->setCheckable(true);
    auto* bgForm = new QFormLayout(grpShapeBackground);
    cbtnShapeColor = new TColorButton(grpShapeBackground);
    bgForm->addRow(Tr("Colour"), cbtnShapeColor);
    // Degrees with the three decimals the panel file keeps.
    edtShapeAngle = new QDoubleSpinBox(pgShape);
    edtShapeAngle->setRange(0, 360);
    edtShapeAngle->setDecimals(3);
    edtShapeHeight = Spinner(pgShape, 0, 100000);
    edtShapeWidth = Spinner(pgShape, 0, 100000);
    cbboxShapeShape = new QComboBox(pgShape);
    for (const char* text : {TrNoop("Rectangle"), TrNoop("Rounded rectangle"), TrNoop("Circle"),
                             TrNoop("Ellipse"), TrNoop("Triangle"), TrNoop("Star")})
        cbboxShapeShape->addItem(Tr(text));
    lblShapeRounding = new QLabel(Tr("Rounding"), pgShape);
    edtShapeRounding = Spinner(pgShape, 0, 100000);
    FormOf(pgShape)->addRow(grpShapeFrame);
    FormOf(pgShape)->addRow(grpShapeBackground);
    FormOf(pgShape)->addRow(Tr("Rotation angle"), edtShapeAngle);
    FormOf(pgShape)->addRow(Tr("Height"), edtShapeHeight);
    FormOf(pgShape)->addRow(Tr("Width"), edtShapeWidth);
    FormOf(pgShape)->addRow(Tr("Shape"), cbboxShapeShape);
    FormOf(pgShape)->addRow(lblShapeRounding, edtShapeRounding);
    connect(grpShapeFrame, &QGroupBox::toggled, this, change);
    connect(grpShapeBackground, &QGroupBox::toggled, this, change);
    for (TColorButton* b : {cbtnShapeFrameColor, cbtnShapeColor})
        connect(b, &TColorButton::ColorChanged, this, change);
    for (QSpinBox* s : {edtShapeLineWidth, edtShapeHeight, edtShapeWidth, edtShapeRounding})
        connect(s, &QSpinBox::valueChanged, this, change);
    connect(edtShapeAngle, &QDoubleSpinBox::valueChanged, this, change);
    connect(cbboxShapeShape, &QComboBox::currentIndexChanged, this,
            [this] { cbboxShapeShapeChange(); });
    connect(btnOK, &QPushButton::clicked, this, [this] {
        btnOKClick();
        accept();
    });
}

TShpSettingsForm::~TShpSettingsForm() {
    loading_ = true;
    preview_.reset();
}

void TShpSettingsForm::SetShape(TShapeObj* shape) {
    if (shape == edited_) return;
    edited_ = shape;
    preview_.reset();
    if (shape == nullptr) return;
    preview_ = std::make_unique<TShapeObj>(previewSurface, shape->kind, false);
    if (QWidget* control = preview_->Control()) {
        control->move(5, 5);
        WatchPreview(control);
        control->show();
    }
    ShowPageForKind();
    ApplyToShape(preview_.get());
}

void TShpSettingsForm::ShowPageForKind() {
    if (edited_ == nullptr) return;
    if (edited_->kind == otLabel) {
        setWindowTitle(Tr("Label Settings"));
        pglstObjType->setCurrentWidget(pgLabel);
    } else {
        setWindowTitle(Tr("Shape Settings"));
        pglstObjType->setCurrentWidget(pgShape);
    }
    LoadFromShape(edited_);
}

void TShpSettingsForm::LoadFromShape(TShapeObj* shape) {
    if (shape == nullptr) return;
    loading_ = true;
    QWidget* control = shape->Control();
    if (auto* label = qobject_cast<QLabel*>(control)) {
        edtLabelText->setText(label->text());
        TFontDesc base;
        base.color = TColorFromColor(label->palette().color(QPalette::WindowText));
        labelFont = DescFromFont(label->font(), base);
        ShowFont(labelFont, btnLabelFont, cbtnLabelFontColor);
    } else if (auto* adv = qobject_cast<TAdvShape*>(control)) {
        grpShapeFrame->setChecked(adv->PenStyle() != psClear);
        cbtnShapeFrameColor->SetColor(adv->PenColor());
        edtShapeLineWidth->setValue(adv->PenWidth());
        grpShapeBackground->setChecked(adv->FillColor() != kClNone);
        if (adv->FillColor() != kClNone) cbtnShapeColor->SetColor(adv->FillColor());
        edtShapeAngle->setValue(adv->Angle());
        edtShapeHeight->setValue(adv->height());
        edtShapeWidth->setValue(adv->width());
        int index = 0;  // other types show as rectangles
        for (int i = 0; i < int(kShapeTypes.size()); ++i)
            if (kShapeTypes[std::size_t(i)] == adv->ShapeType()) index = i;
        cbboxShapeShape->setCurrentIndex(index);
        edtShapeRounding->setValue(adv->Rounding());
    }
    loading_ = false;
    const bool rounded = cbboxShapeShape->currentIndex() == 1;
    lblShapeRounding->setEnabled(rounded);
    edtShapeRounding->setEnabled(rounded);
}

void TShpSettingsForm::ApplyToShape(TShapeObj* shape) {
    if (shape == nullptr) return;
    QWidget* control = shape->Control();
    if (auto* label = qobject_cast<QLabel*>(control)) {
        const QString text = edtLabelText->text();
        label->setTextFormat(Qt::PlainText);
        label->setText(text.isEmpty() ? QStringLiteral("[]") : text);
        label->setFont(FontFromDesc(labelFont));
        QPalette palette = label->palette();
        const QColor color = ColorFromTColor(labelFont.color);
        if (color.isValid()) palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
        label->adjustSize();
    } else if (auto* adv = qobject_cast<TAdvShape*>(control)) {
        adv->SetPenStyle(grpShapeFrame->isChecked() ? psSolid : psClear);
        adv->SetPenColor(cbtnShapeFrameColor->Color());
        adv->SetPenWidth(edtShapeLineWidth->value());
        adv->SetFillColor(grpShapeBackground->isChecked() ? cbtnShapeColor->Color() : kClNone);
        adv->SetFillColor2(kClNone);
        adv->SetAngle(edtShapeAngle->value());
        adv->resize(edtShapeWidth->value(), edtShapeHeight->value());
        adv->SetShapeType(kShapeTypes[std::size_t(std::max(0, cbboxShapeShape->currentIndex()))]);
        adv->SetRounding(edtShapeRounding->value());
    }
}

void TShpSettingsForm::Change() {
    if (loading_) return;
    ApplyToShape(preview_.get());
    if (preview_ && preview_->Control()) FitPreview(preview_->Control());
    EnableOK();
}

void TShpSettingsForm::btnOKClick() {
    ApplyToShape(edited_);
}

void TShpSettingsForm::btnLabelFontClick() {
    if (ChooseFont(labelFont, btnLabelFont, [this] { Change(); })) Change();
}

void TShpSettingsForm::cbboxShapeShapeChange() {
    const bool rounded = cbboxShapeShape->currentIndex() == 1;
    lblShapeRounding->setEnabled(rounded);
    edtShapeRounding->setEnabled(rounded);
    Change();
}

}  // namespace tervane
