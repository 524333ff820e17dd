#pragma once

#include <QString>

#include "core/model/XmlDoc.h"

namespace tervane {

// Base of the XML serialisers of configuration lists: each owns one
// document, builds it and hands back its text.
class TBaseXMLStor {
  public:
    TBaseXMLStor() = default;
    virtual ~TBaseXMLStor() = default;
    TBaseXMLStor(const TBaseXMLStor&) = delete;
    TBaseXMLStor& operator=(const TBaseXMLStor&) = delete;

  protected:
    // Clears the document and gives it a new root of that name.
    TXmlElement* ResetRoot(const QString& name) { return doc_.ResetRoot(name); }
    // A list root: the name with its MaxID attribute.
    TXmlElement* ResetListRoot(const QString& name, int maxId);
    // One child per item, with its ID attribute.
    static TXmlElement* AddItem(TXmlElement* parent, const QString& name, int id);
    QString DocumentText() const { return doc_.SaveToText(); }
    TXmlDocument& Document() { return doc_; }

  private:
    TXmlDocument doc_;
};

}  // namespace tervane
