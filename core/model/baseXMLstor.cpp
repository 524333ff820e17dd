/*
 * Starts a list document whose root carries the MaxID attribute and appends children numbered by
 * ID, handing each new element back for the caller to fill.
 */
#include "core/model/baseXMLstor.h"

namespace tervane {

TXmlElement* TBaseXMLStor::ResetListRoot(const QString& name, int maxId) {
    TXmlElement* root = doc_.ResetRoot(name);
    root->SetAttribute(QStringLiteral("MaxID"), QString::number(maxId));
    return root;
}

TXmlElement* TBaseXMLStor::AddItem(TXmlElement* parent, const QString& name, int id) {
    if (!parent) return nullptr;
    TXmlElement* item = parent->AddChild(name);
    item->SetAttribute(QStringLiteral("ID"), QString::number(id));
    return item;
}

}  // namespace tervane
