/*
 * Builds the inputs for the model tests in two ways: as type dictionary XML for the reader, or as
 * a filled type object with no XML at all. InUnitXml and OutUnitXml make the register elements,
 * DeviceXml takes their joined text as its body, and Dictionary puts the devices under one root
 * and encodes the whole as UTF-8. Texts go in unescaped, so a test can pass markup where it wants
 * it and must escape plain text itself.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

#include "core/common/cmdParms.h"
#include "core/model/DevListV4.h"
#include "core/model/TypeUnitV4.h"

namespace tervane::test {

// One inUnit element of a type dictionary.
struct InRegSpec {
    int idReg = 1;
    QString name = QStringLiteral("Temp");
    QString regType = QStringLiteral("UINT16");
    int reg = 100;
    int statReg = -1;
    int statMask = 0;
    QString multiplier = QStringLiteral("1");
    bool progPoint = true;
    int pointReg = 0;
    int pointValue = 1;
};

// Each arg call fills the lowest marker still left, so the calls must stay in the order %1 to %10,
// and a value must not itself contain such a marker.
inline QString InUnitXml(const InRegSpec& s) {
    return QStringLiteral(
               "<inUnit IDReg=\"%1\"><Name>%2</Name><PhUnit>u</PhUnit>"
               "<Reg Register=\"%3\"><RegType>%4</RegType><SpcFnc>0</SpcFnc></Reg>"
               "<Status StatReg=\"%5\"><StatRegM>%6</StatRegM></Status>"
               "<Multiplier>%7</Multiplier>"
               "<Point><IsProgPoint>%8</IsProgPoint><PointReg>%9</PointReg>"
               "<PointRegM>0</PointRegM><PointValue>%10</PointValue><CanChange>1</CanChange>"
               "</Point></inUnit>")
        .arg(s.idReg)
        .arg(s.name)
        .arg(s.reg)
        .arg(s.regType)
        .arg(s.statReg)
        .arg(s.statMask)
        .arg(s.multiplier)
        .arg(s.progPoint ? QStringLiteral("True") : QStringLiteral("False"))
        .arg(s.pointReg)
        .arg(s.pointValue);
}

// The name is passed as a whole element: an empty string leaves it out, and the test chooses the
// case of the tag.
inline QString OutUnitXml(int idReg, const QString& nameElement, int reg = 200,
                          const QString& regType = QStringLiteral("UINT16")) {
    return QStringLiteral(
               "<outUnit IDReg=\"%1\">%2<Reg Register=\"%3\"><RegType>%4</RegType></Reg>"
               "<Point><IfPoint>0</IfPoint><PointReg>0</PointReg><PointRegM>0</PointRegM></Point>"
               "</outUnit>")
        .arg(idReg)
        .arg(nameElement)
        .arg(reg)
        .arg(regType);
}

// The body is filled in last, so percent signs inside it are not taken for markers.
inline QString DeviceXml(int id, const QString& name, const QString& body, int mbusId = 0,
                         int mask = -1) {
    return QStringLiteral(
               "<Device id=\"%1\"><MBusID>%2</MBusID><MBusIDM_ORA>%3</MBusIDM_ORA>"
               "<Name>%4</Name>%5</Device>")
        .arg(id)
        .arg(mbusId)
        .arg(mask)
        .arg(name)
        .arg(body);
}

inline QByteArray Dictionary(const QString& devices) {
    return (QStringLiteral("<?xml version=\"1.0\"?><Devices>") + devices +
            QStringLiteral("</Devices>"))
        .toUtf8();
}

inline QByteArray ReadDataFile(const char* name) {
    QFile file(QStringLiteral(TERVANE_MODEL_DATA_DIR "/") + QLatin1String(name));
    // A file that cannot be opened gives an empty array, just as an empty file does.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// A type made by hand: n input definitions (UINT16, fixed point 1) and m
// output definitions.
inline TTypePtr MakeType(int id, const QString& name, int inputs, int outputs) {
    auto type = std::make_shared<TTypeV4>(id);
    type->Name = name;
    for (int i = 0; i < inputs; ++i) {
        auto reg = std::make_unique<TPomRegV4>();
        reg->IDReg = i + 1;
        // Inputs take registers from 100 and outputs from 200, with IDs from 1: two inputs get IDs
        // 1 and 2 at registers 100 and 101.
        reg->Register = static_cast<std::uint16_t>(100 + i);
        reg->RegType = REG_UINT16;
        reg->RegCount = 1;
        reg->IsProgPoint = true;
        reg->PointValue = 1;
        reg->Multiplier = 1;
        reg->Name = QStringLiteral("In%1").arg(i + 1);
        type->AddInReg(std::move(reg));
    }
    for (int i = 0; i < outputs; ++i) {
        auto reg = std::make_unique<TOutRegV4>();
        reg->IDReg = i + 1;
        reg->Register = static_cast<std::uint16_t>(200 + i);
        reg->Name = QStringLiteral("Out%1").arg(i + 1);
        type->AddOutReg(std::move(reg));
    }
    return type;
}

}  // namespace tervane::test
