/*
 * Turns XML bytes into a tree of elements and such a tree back into text. Loading first counts
 * attributes over the raw bytes, then drives a pull parser that builds a local tree, which becomes
 * the document's root only once the whole input was accepted. A parent owns its children, while
 * the link back to the parent is a plain pointer that the loader uses to climb at each end tag.
 * Saving walks the tree recursively from the root. Element pointers handed out are borrowed: they
 * end with the parent that owns them or with the root.
 */
#include "core/model/XmlDoc.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cstring>

#include "platform/Translate.h"

namespace tervane {

TXmlElement::TXmlElement(QString name, TXmlElement* parent)
    : name_(std::move(name)), parent_(parent) {}

// The result points into the attribute list, so appending an attribute can make it dangle. By
// default "ID" and "id" are the same name here, but SetAttribute tells them apart and can add the
// second beside the first; this search then returns the earlier one.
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

// The vector holds pointers, so the returned element stays where it is when more children are
// added.
TXmlElement* TXmlElement::AddChild(const QString& name) {
    children_.push_back(std::make_unique<TXmlElement>(name, this));
    return children_.back().get();
}

// Name and parent stay, so the element keeps its place in the tree; pointers to its descendants
// dangle afterwards.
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

namespace {

// The most attributes one start tag of the bytes holds, in one linear pass:
// an '=' outside quotes inside a tag. Comments, sections, instructions and
// declarations are skipped whole. Works on any ASCII-compatible or UTF-16
// bytes, as the markup characters stay single bytes there.
int MostAttributes(const QByteArray& bytes, int limit) {
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    // Gives the position just past the end mark, or the end of the bytes when the mark is missing,
    // so the scan of an unclosed section still ends.
    auto skipTo = [&](qsizetype from, const char* end) {
        const qsizetype at = bytes.indexOf(end, from);
        return at < 0 ? n : at + qsizetype(std::strlen(end));
    };
    int most = 0;
    qsizetype i = 0;
    while (i < n) {
        if (p[i] != '<') {
            ++i;
            continue;
        }
        // The comment and CDATA tests must come before the general "<!" one, which would stop at
        // the first '>' inside them.
        if (bytes.mid(i, 4) == "<!--") {
            i = skipTo(i + 4, "-->");
        } else if (bytes.mid(i, 9) == "<![CDATA[") {
            i = skipTo(i + 9, "]]>");
        } else if (i + 1 < n && p[i + 1] == '?') {
            i = skipTo(i + 2, "?>");
        } else if (i + 1 < n && p[i + 1] == '!') {
            i = skipTo(i + 2, ">");
        } else {
            int count = 0;
            char quote = 0;
            // For <a b="x=1" c='2'> the count is 2, as the '=' within the quotes is passed over.
            // End tags run through here too and count 0.
            for (++i; i < n; ++i) {
                const char c = p[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    // One above the limit is enough for the caller to refuse, so the rest of the
                    // bytes is not scanned.
                    if (++count > limit) return count;
                } else if (c == '>') {
                    break;
                }
            }
            most = std::max(most, count);
        }
    }
    return most;
}

}  // namespace

bool TXmlDocument::LoadFromBytes(const QByteArray& bytes, QString* error) {
    // The old tree goes first, so each failing return leaves the document empty.
    root_.reset();
    if (MostAttributes(bytes, kMaxAttributes) > kMaxAttributes) {
        if (error)
            *error = QStringLiteral("an element has more than %1 attributes").arg(kMaxAttributes);
        return false;
    }
    QXmlStreamReader reader(bytes);
    // Built apart from root_; on a failure the partial tree is destroyed with this local.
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
                // The root counts as depth 1, so 64 levels pass and the 65th is refused. This also
                // bounds the recursion of WriteElement for a loaded tree.
                if (++depth > kMaxDepth) return fail(Tr("elements nested too deep"));
                // The element name loses its namespace prefix, while attribute names keep theirs:
                // x:a with x:b gives "a" with "x:b".
                const QString name = reader.name().toString();
                if (!current) {
                    if (root) return fail(Tr("more than one root element"));
                    root = std::make_unique<TXmlElement>(name);
                    current = root.get();
                } else {
                    current = current->AddChild(name);
                }
                // The parser refuses a repeated name, so each one is appended.
                for (const QXmlStreamAttribute& attribute : reader.attributes())
                    current->AppendAttribute(attribute.qualifiedName().toString(),
                                             attribute.value().toString());
                break;
            }
            case QXmlStreamReader::EndElement:
                --depth;
                // The root has no parent, so its end tag sets current to null and white space
                // after it is dropped.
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
    // A parse error also ends the loop, so it is looked for here, ahead of the missing root: the
    // parser's reason is the more exact one.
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
// A reader turns every line end into a line feed, so a carriage return of the
// text goes out as a character reference and comes back as itself.
void WriteText(QXmlStreamWriter& writer, const QString& text) {
    qsizetype from = 0;
    // For "a\r\nb" this writes "a", then the reference, and the line below the loop writes "\nb".
    for (qsizetype at = text.indexOf(u'\r'); at >= 0; at = text.indexOf(u'\r', from)) {
        if (at > from) writer.writeCharacters(text.mid(from, at - from));
        writer.writeEntityReference(QStringLiteral("#13"));
        from = at + 1;
    }
    if (from < text.size()) writer.writeCharacters(text.mid(from));
}

void WriteElement(QXmlStreamWriter& writer, const TXmlElement& element) {
    writer.writeStartElement(element.Name());
    for (const auto& attribute : element.Attributes())
        writer.writeAttribute(attribute.first, attribute.second);
    // Text goes out before the children, whatever its place was: <a>x<b/>y</a> is saved with "xy"
    // ahead of b.
    if (!element.Text().isEmpty()) WriteText(writer, element.Text());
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
