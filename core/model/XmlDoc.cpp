#include "core/model/XmlDoc.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "platform/Translate.h"

namespace tervane {

TXmlElement::TXmlElement(QString name, TXmlElement* parent)
    : name_(std::move(name)), parent_(parent) {}

const QString* TXmlElement::FindAttribute(const QString& name, Qt::CaseSensitivity cs) const {
    for (const auto& attribute : attributes_)
        if (attribute.first.compare(name, cs) == 0) return &attribute.second;
    return nullptr;
}

void TXmlElement::SetAttribute(const QString& name, const QString& value) {
    for (auto& attribute : attributes_)
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    attributes_.append({name, value});
}

TXmlElement* TXmlElement::FindChild(const QString& name, Qt::CaseSensitivity cs) const {
    for (const auto& child : children_)
        if (child->Name().compare(name, cs) == 0) return child.get();
    return nullptr;
}

TXmlElement* TXmlElement::AddChild(const QString& name) {
    children_.push_back(std::make_unique<TXmlElement>(name, this));
    return children_.back().get();
}

void TXmlElement::Clear() {
    text_.clear();
    attributes_.clear();
    children_.clear();
}

TXMLelemArray FindChildElements(const TXmlElement* element, const QString& name) {
    TXMLelemArray found;
    if (!element) return found;
    for (const auto& child : element->Children())
        if (child->Name() == name) found.append(child.get());
    return found;
}

bool TXmlDocument::LoadFromBytes(const QByteArray& bytes, QString* error) {
    root_.reset();
    QXmlStreamReader reader(bytes);
    std::unique_ptr<TXmlElement> root;
    TXmlElement* current = nullptr;
    int depth = 0;
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
                return fail(Tr("document type declarations are not accepted"));
            case QXmlStreamReader::EntityReference:
                return fail(Tr("entity references are not accepted"));
            case QXmlStreamReader::StartElement: {
                if (++depth > kMaxDepth) return fail(Tr("elements nested too deep"));
                const QString name = reader.name().toString();
                if (!current) {
                    if (root) return fail(Tr("more than one root element"));
                    root = std::make_unique<TXmlElement>(name);
                    current = root.get();
                } else {
                    current = current->AddChild(name);
                }
                for (const QXmlStreamAttribute& attribute : reader.attributes())
                    current->SetAttribute(attribute.qualifiedName().toString(),
                                          attribute.value().toString());
                break;
            }
            case QXmlStreamReader::EndElement:
                --depth;
                if (current) current = current->Parent();
                break;
            case QXmlStreamReader::Characters:
                // Appended in place: text split into many pieces (by comments,
                // say) must not be copied whole for every piece.
                if (current) current->AppendText(reader.text());
                break;
            default:
                break;
        }
    }
    if (reader.hasError())
        return fail(TrFormat("line %d, column %d: %s", reader.lineNumber(), reader.columnNumber(),
                             reader.errorString()));
    if (!root) return fail(Tr("no root element"));
    root_ = std::move(root);
    return true;
}

TXmlElement* TXmlDocument::ResetRoot(const QString& name) {
    root_ = std::make_unique<TXmlElement>(name);
    return root_.get();
}

namespace {
void WriteElement(QXmlStreamWriter& writer, const TXmlElement& element) {
    writer.writeStartElement(element.Name());
    for (const auto& attribute : element.Attributes())
        writer.writeAttribute(attribute.first, attribute.second);
    if (!element.Text().isEmpty()) writer.writeCharacters(element.Text());
    for (const auto& child : element.Children()) WriteElement(writer, *child);
    writer.writeEndElement();
}
}  // namespace

QString TXmlDocument::SaveToText() const {
    QString text;
    QXmlStreamWriter writer(&text);
    writer.writeStartDocument();
    if (root_) WriteElement(writer, *root_);
    writer.writeEndDocument();
    return text;
}

}  // namespace tervane
