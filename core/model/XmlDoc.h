#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>
#include <memory>
#include <vector>

namespace tervane {

// One element of a small XML tree: the documents the terminal reads and
// writes are walked as trees (name, attributes in order, direct text,
// children in order).
class TXmlElement {
  public:
    explicit TXmlElement(QString name, TXmlElement* parent = nullptr);

    const QString& Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    TXmlElement* Parent() const { return parent_; }

    // The character data directly inside the element, concatenated.
    const QString& Text() const { return text_; }
    void SetText(const QString& text) { text_ = text; }
    void AppendText(QStringView text) { text_.append(text); }

    const QVector<QPair<QString, QString>>& Attributes() const { return attributes_; }
    // The value of the first attribute with that name, or nullptr.
    const QString* FindAttribute(const QString& name,
                                 Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;
    // Replaces the value of an attribute of that exact name, or appends one.
    void SetAttribute(const QString& name, const QString& value);
    // Appends without looking for the name: for a name known to be new.
    void AppendAttribute(const QString& name, const QString& value) {
        attributes_.append({name, value});
    }

    const std::vector<std::unique_ptr<TXmlElement>>& Children() const { return children_; }
    // The first direct child with that name, or nullptr.
    TXmlElement* FindChild(const QString& name, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;
    TXmlElement* AddChild(const QString& name);
    void ClearChildren() { children_.clear(); }
    void Clear();

  private:
    QString name_;
    TXmlElement* parent_;
    QString text_;
    QVector<QPair<QString, QString>> attributes_;
    std::vector<std::unique_ptr<TXmlElement>> children_;
};

// An array of elements, as the loaders walk them.
using TXMLelemArray = QVector<TXmlElement*>;

// The direct children of an element whose name equals the name exactly, in
// document order; no element gives an empty array.
TXMLelemArray FindChildElements(const TXmlElement* element, const QString& name);

// An XML document: one root element. Parsing takes the encoding from the
// document itself, refuses DTDs (so no entity of any kind is expanded),
// nesting deeper than kMaxDepth and elements with more than kMaxAttributes.
class TXmlDocument {
  public:
    static constexpr int kMaxDepth = 64;
    // More attributes on one element than any document of the terminal has;
    // the parser's own duplicate check makes huge elements cost quadratic time.
    static constexpr int kMaxAttributes = 256;

    TXmlDocument() = default;
    // false with a reason when the bytes are not one well-formed document;
    // the document is then empty.
    bool LoadFromBytes(const QByteArray& bytes, QString* error = nullptr);
    TXmlElement* Root() const { return root_.get(); }
    // Starts a new document with an empty root of that name.
    TXmlElement* ResetRoot(const QString& name);
    void Clear() { root_.reset(); }
    // The whole document as text, special characters escaped.
    QString SaveToText() const;

  private:
    std::unique_ptr<TXmlElement> root_;
};

}  // namespace tervane
