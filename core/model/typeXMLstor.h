#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "core/model/XmlDoc.h"

namespace tervane {

class TTypeListV4;

// The empty base of the type stores.
class TtypeBASEstor {
  public:
    virtual ~TtypeBASEstor() = default;
};

// Reads the server's type dictionary into a type list.
class TtypeXMLstor : public TtypeBASEstor {
  public:
    TtypeXMLstor() = default;

    // 0 when the whole document was read: its types then replace those of the
    // list at once. -1 when it is not a dictionary (not XML, a mandatory
    // element or attribute missing, an SpcFnc that is not an integer): the
    // list stays as it was and LastError() says why.
    int Load(const QByteArray& document, TTypeListV4* typeList);
    const QString& LastError() const { return lastError_; }

  private:
    TXmlDocument doc_;
    QString lastError_;
};

// The register type code of a RegType text (exact, case-sensitive); -1 for
// any other text.
std::int32_t RegTypeCode(const QString& text);

}  // namespace tervane
