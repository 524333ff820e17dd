#pragma once

#include <QDialog>
#include <QFont>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/common/commonClass.h"
#include "views/CurrTableGen.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tervane {

class TColorButton;
class TIndicatorObj;
class TMeasCondition;
class TShapeObj;

// The base of the settings dialogs: a page of controls on the left, a live
// preview on the right; OK stays disabled until something changed.
class TVisObjSettingsForm : public QDialog {
    Q_OBJECT
  public:
    explicit TVisObjSettingsForm(QWidget* parent = nullptr);

    void EnableOK();
    // Runs the font dialog on the font; an applied or confirmed font is
    // stored in `font` and shown on the button. True when confirmed.
    // `applied` runs after the font dialog's Apply button took a font.
    bool ChooseFont(TFontDesc& font, QPushButton* button,
                    const std::function<void()>& applied = {});
    static void ShowFontOnButton(const TFontDesc& font, QPushButton* button);
    // The font button with a colour button beside it; a chosen colour goes
    // into `font`, shows on the font button and runs `changed`.
    QWidget* FontRow(QPushButton* fontButton, TColorButton*& colorButton, TFontDesc& font,
                     const std::function<void()>& changed);
    // Shows a loaded font on its buttons without counting as an edit.
    static void ShowFont(const TFontDesc& font, QPushButton* fontButton, TColorButton* colorButton);

    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QStackedWidget* pglstObjType = nullptr;
    QScrollArea* scrlbxPreview = nullptr;
    QWidget* previewSurface = nullptr;  // the scroll box's content

  protected:
    // A page with a vertical form layout, added to the page list.
    QWidget* AddPage(const QString& objectName);
    // The preview area grows and shrinks with the preview control.
    void WatchPreview(QWidget* control);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void FitPreview(const QWidget* control);
};

// Edits one indicator's settings on its kind's page.
class TIndSettingsForm : public TVisObjSettingsForm {
    Q_OBJECT
  public:
    explicit TIndSettingsForm(QWidget* parent = nullptr);
    ~TIndSettingsForm() override;

    // Not owned. The same indicator again changes nothing.
    void SetIndicator(TIndicatorObj* indicator);
    TIndicatorObj* Indicator() const { return edited_; }
    TIndicatorObj* Preview() const { return preview_.get(); }

    void ShowPageForKind();
    void LoadFromIndicator(TIndicatorObj* indicator);
    void ApplyToIndicator(TIndicatorObj* indicator);

    void Change();
    void btnOKClick();
    void cbboxTankStyleChange();
    void LimitSectorPercentChange();
    void cboxLEDShapeChange();
    void edtLEDHeightChange();
    void btnValueIndFontClick();
    void btnTDFontClick();
    // The LED condition list.
    void actAddExecute();
    void actEditExecute();
    void actRemoveExecute();
    void actEditRemoveUpdate();
    // -1 up, +1 down.
    void MoveCondition(int direction);
    void SetPreviewLED(bool on);
    // The condition held by a row (owned by the dialog).
    TMeasCondition* RowCondition(int row) const;

    // Pages.
    QWidget* pgHBar = nullptr;
    QWidget* pgVBar = nullptr;
    QWidget* pgThermometer = nullptr;
    QWidget* pgTank = nullptr;
    QWidget* pgHMeter = nullptr;
    QWidget* pgVMeter = nullptr;
    QWidget* pgRMeter = nullptr;
    QWidget* pgValueInd = nullptr;
    QWidget* pgTimeDisplay = nullptr;
    QWidget* pgLED = nullptr;

    // The bar-like pages (horizontal bar, vertical bar, thermometer).
    struct TBarPage {
        QGroupBox* grpValue = nullptr;
        QComboBox* cbboxValueFormat = nullptr;
        TColorButton* cbtnColor = nullptr;
        TColorButton* cbtnBkColor = nullptr;
        QSpinBox* edtMinSize = nullptr;
        QCheckBox* chbName1Show = nullptr;
        QSpinBox* edtSteps = nullptr;     // thermometer only
        QSpinBox* edtSubsteps = nullptr;  // thermometer only
    };
    TBarPage hbar;
    TBarPage vbar;
    TBarPage ther;

    QGroupBox* grpTankValue = nullptr;
    QComboBox* cbboxTankValueFormat = nullptr;
    TColorButton* cbtnTankValueColor = nullptr;
    TColorButton* cbtnTankValueBkColor = nullptr;
    TColorButton* cbtnTankColor = nullptr;
    TColorButton* cbtnTankBkColor = nullptr;
    QSpinBox* edtTankHeight = nullptr;
    QSpinBox* edtTankWidth = nullptr;
    QComboBox* cbboxTankStyle = nullptr;
    QLabel* lblTankCraterWidth = nullptr;
    QSpinBox* edtTankCraterWidth = nullptr;

    QSpinBox* edtHMeterSteps = nullptr;
    QSpinBox* edtHMeterSubsteps = nullptr;
    QSpinBox* edtHMeterFontSize = nullptr;
    QCheckBox* chbHMeterUnitShow = nullptr;
    QCheckBox* chbHMeterName1Show = nullptr;
    QDoubleSpinBox* edtHMeterLimitSectorPercent = nullptr;

    QGroupBox* grpVMeterValue = nullptr;
    QComboBox* cbboxVMeterValueFormat = nullptr;
    TColorButton* cbtnVMeterValueColor = nullptr;
    TColorButton* cbtnVMeterValueBkColor = nullptr;
    QSpinBox* edtVMeterSteps = nullptr;
    QSpinBox* edtVMeterSubsteps = nullptr;
    QSpinBox* edtVMeterFontSize = nullptr;
    QCheckBox* chbVMeterName1Show = nullptr;
    QDoubleSpinBox* edtVMeterLimitSectorPercent = nullptr;

    QComboBox* cbboxRMeterArrowShape = nullptr;
    QCheckBox* chbRMeterUnitShow = nullptr;
    QCheckBox* chbRMeterName1Show = nullptr;
    QComboBox* cbboxRMeterMeterSize = nullptr;
    QDoubleSpinBox* edtRMeterLimitSectorPercent = nullptr;

    QComboBox* cbboxValueIndValueFormat = nullptr;
    TColorButton* cbtnValueIndValueBkColor = nullptr;
    QPushButton* btnValueIndFont = nullptr;
    TColorButton* cbtnValueIndFontColor = nullptr;
    QCheckBox* chbValueIndName1Show = nullptr;
    TFontDesc valueIndFont;  // the holder of the chosen font

    QComboBox* cboxTDFormat = nullptr;
    TColorButton* cbtnTDBkColor = nullptr;
    QPushButton* btnTDFont = nullptr;
    TColorButton* cbtnTDFontColor = nullptr;
    QComboBox* cbTDIndicate = nullptr;
    QLineEdit* redtTDPartsSeparator = nullptr;
    QComboBox* cbTDSourceDataUnit = nullptr;
    QComboBox* cbTDUnitsStyle = nullptr;
    QCheckBox* chbTDUnitsAddLeadingSpace = nullptr;
    TFontDesc tdFont;

    QComboBox* cboxLEDShape = nullptr;
    QComboBox* cboxlLEDPosition = nullptr;
    QSpinBox* edtLEDHeight = nullptr;
    QSpinBox* edtLEDWidth = nullptr;
    TColorButton* cbtnLEDOffColor = nullptr;
    QSpinBox* edtLEDSpace = nullptr;
    QCheckBox* chbLEDShowName = nullptr;
    QTreeWidget* lvLEDConditions = nullptr;
    QPushButton* btnLEDCondAdd = nullptr;
    QPushButton* btnLEDCondRemove = nullptr;
    QPushButton* btnLEDCondEdit = nullptr;
    QPushButton* btnLEDCondUp = nullptr;
    QPushButton* btnLEDCondDown = nullptr;

    // Runs the condition dialog modally; tests replace it. True on OK.
    std::function<bool(const QString& caption, TMeasCondition& condition)> editCondition;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildPages();
    void AddConditionRow(std::unique_ptr<TMeasCondition> condition, int at = -1);
    void ShowConditionRow(QTreeWidgetItem* item, const TMeasCondition& condition);
    void ClearConditionRows();
    void ApplyPreviewScale();
    bool loading_ = false;

    TIndicatorObj* edited_ = nullptr;  // not owned: the panel's
    std::unique_ptr<TIndicatorObj> preview_;
    std::unique_ptr<TInUnitV4> placeholder_;
    TcurrTableData sampleRow_;
    std::vector<std::unique_ptr<TMeasCondition>> rowConditions_;  // by row
};

// Edits a label's or a drawn shape's settings.
class TShpSettingsForm : public TVisObjSettingsForm {
    Q_OBJECT
  public:
    explicit TShpSettingsForm(QWidget* parent = nullptr);
    ~TShpSettingsForm() override;

    void SetShape(TShapeObj* shape);
    TShapeObj* Shape() const { return edited_; }
    TShapeObj* Preview() const { return preview_.get(); }
    void ShowPageForKind();
    void LoadFromShape(TShapeObj* shape);
    void ApplyToShape(TShapeObj* shape);
    void Change();
    void btnOKClick();
    void btnLabelFontClick();
    void cbboxShapeShapeChange();

    QWidget* pgLabel = nullptr;
    QWidget* pgShape = nullptr;
    QLineEdit* edtLabelText = nullptr;
    QPushButton* btnLabelFont = nullptr;
    TColorButton* cbtnLabelFontColor = nullptr;
    TFontDesc labelFont;
    QGroupBox* grpShapeFrame = nullptr;
    TColorButton* cbtnShapeFrameColor = nullptr;
    QSpinBox* edtShapeLineWidth = nullptr;
    QGroupBox* grpShapeBackground = nullptr;
    TColorButton* cbtnShapeColor = nullptr;
    QDoubleSpinBox* edtShapeAngle = nullptr;
    QSpinBox* edtShapeHeight = nullptr;
    QSpinBox* edtShapeWidth = nullptr;
    QComboBox* cbboxShapeShape = nullptr;
    QLabel* lblShapeRounding = nullptr;
    QSpinBox* edtShapeRounding = nullptr;

  private:
    bool loading_ = false;
    TShapeObj* edited_ = nullptr;  // not owned
    std::unique_ptr<TShapeObj> preview_;
};

}  // namespace tervane
