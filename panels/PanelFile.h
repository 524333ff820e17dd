#pragma once

#include <QByteArray>
#include <QLocale>
#include <QPair>
#include <QString>
#include <QVector>
#include <cstdint>

namespace tervane {

// The kinds of panel objects, stored in panel files by value name.
enum TObjType : std::uint8_t {
    otNONE = 0,
    otHBar = 1,
    otVBar = 2,
    otThermometer = 3,
    otTank = 4,
    otHMeter = 5,
    otVMeter = 6,
    ot120Meter = 7,
    ot180Meter = 8,
    ot270Meter = 9,
    otValue = 10,
    otTimeDisplay = 11,
    otLED = 12,
    otLabel = 13,
    otShape = 14,
};

QString ObjTypeName(int kind);
// Case-insensitive; -1 for an unknown name.
int ObjTypeFromName(const QString& name);
inline bool IsIndicatorKind(int kind) {
    return kind >= otHBar && kind <= otLED;
}
inline bool IsAnalogKind(int kind) {
    return kind >= otHBar && kind <= otValue;
}
inline bool IsShapeKind(int kind) {
    return kind == otLabel || kind == otShape;
}

// One object of a panel file as stored: its position in content
// coordinates, its kind's name and the children of its Settings element in
// document order (repeated names, such as MeasCond, stay repeated).
struct TPanelObjRec {
    std::int32_t channel = -1;  // IDLogDev, indicators only
    std::int32_t left = 0;
    std::int32_t top = 0;
    QString kindName;
    QVector<QPair<QString, QString>> settings;

    int Kind() const { return ObjTypeFromName(kindName); }
    // The text of the first setting of that name; missing gives empty text.
    QString Setting(const QString& name) const;
    bool HasSetting(const QString& name) const;
    QStringList Settings(const QString& name) const;
    void Add(const QString& name, const QString& text) { settings.append({name, text}); }
};

// A whole panel file, read or to be written. Reading fills everything before
// the panel is touched, so a bad file changes nothing.
struct TPanelFileData {
    // 30 when the element is missing, -1 when it is no number.
    std::int32_t askingInterval = 30;
    QString bgPath;
    QString bgPathRelConf;
    QVector<TPanelObjRec> shapes;      // back to front
    QVector<TPanelObjRec> indicators;  // back to front
};

// A panel file is small; anything larger is refused before it is read.
inline constexpr qint64 kMaxPanelFileBytes = 16 * 1024 * 1024;
// Background images larger than this are not loaded.
inline constexpr qint64 kMaxBackgroundBytes = 64 * 1024 * 1024;

// false with a reason when the bytes are no panel document (no Area).
bool ParsePanelFile(const QByteArray& bytes, TPanelFileData& data, QString* error = nullptr);
// Indented by two blanks a level; whitespace-only texts are kept.
QByteArray BuildPanelFile(const TPanelFileData& data);
bool ReadPanelFile(const QString& path, TPanelFileData& data, QString* error = nullptr);
// Through QSaveFile: the old file stays whole when writing fails.
[[nodiscard]] bool WritePanelFile(const QString& path, const TPanelFileData& data,
                                  QString* error = nullptr);

// Value encodings of the Settings elements.
QString PanelBoolText(bool value);
bool PanelReadBool(const QString& text);
// -1 when the text is no integer (a missing element reads as empty text).
std::int32_t PanelReadInt(const QString& text);
// "%.3f" with the decimal separator of the locale.
QString PanelRealText(double value, const QLocale& locale = QLocale());
// Either decimal separator; 0 when the text is no number.
double PanelReadReal(const QString& text);

// The background path relative to the panel file's folder ("../pics/a.png");
// the absolute path when no relative path leads there.
QString PanelRelativePath(const QString& absolutePath, const QString& panelFile);
// A stored relative path (backslashes read as '/') made absolute against the
// panel file's folder; an absolute stored path stays as it is.
QString PanelResolvePath(const QString& storedPath, const QString& panelFile);

}  // namespace tervane
