#pragma once
// An XML document that can be read and changed: parsed from text, searched
// with XPath 1.0, elements appended, attributes set and the markup written
// back. Nodes share their document, so a node keeps it alive. Texts are
// UTF-8; a document parsed from text ignores the encoding its declaration
// names, since the text is already decoded.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Exceptions.h"

namespace xml {

// An XPath expression that cannot be compiled or does not select nodes.
ORVANE_EXCEPTION_CLASS(EXmlPathError, EPlatformError);

struct TDomData;

// An element, an attribute or the document node, or none (Valid() false).
class TDomNode {
public:
    TDomNode() = default;
    bool Valid() const { return FNode != nullptr || FAttribute != nullptr; }
    bool IsAttribute() const { return FAttribute != nullptr; }
    bool IsDocument() const;
    std::string Name() const;
    // An attribute's value; an element's text (all its text descendants
    // joined, as the DOM's text property gives it).
    std::string Text() const;
    // The node's markup: an element with its content; an attribute as
    // name="value"; the document's whole text.
    std::string Xml() const;

    // The first node the path selects with this node as context; none when
    // nothing matches. Raises EXmlPathError for a path that is no XPath.
    TDomNode SelectNode(std::string_view path) const;
    // Every node the path selects, in document order, at most limit of them.
    std::vector<TDomNode> SelectNodes(std::string_view path, std::size_t limit) const;
    // A new element appended as the last child of this element (or as the
    // document's root when the document has none); none for an attribute,
    // or for a name that is not an XML name.
    TDomNode AppendElement(std::string_view name) const;
    // Renames an element; false for other nodes or a name that is no XML name.
    bool SetName(std::string_view name) const;
    // False when the element has no such attribute.
    bool GetAttribute(std::string_view name, std::string& value) const;
    // Sets or replaces the attribute; false for an attribute node or a name
    // that is not an XML name.
    bool SetAttribute(std::string_view name, std::string_view value) const;

private:
    friend class TDomDocument;
    TDomNode(std::shared_ptr<TDomData> doc, void* node, void* attribute)
        : FDoc(std::move(doc)), FNode(node), FAttribute(attribute)
    {
    }
    std::shared_ptr<TDomData> FDoc;
    void* FNode = nullptr;
    void* FAttribute = nullptr;
};

class TDomDocument {
public:
    // Texts longer than this are refused rather than parsed.
    static constexpr std::size_t MaxTextSize = 16u << 20;

    // A new empty document.
    TDomDocument();
    // Parses the text; a failure leaves the document empty (no root) with
    // the reason in ErrorText. A DOCTYPE with an internal subset is accepted
    // without validation.
    bool LoadText(std::string_view text);
    const std::string& ErrorText() const;

    TDomNode DocumentNode() const;
    // The root element; none for an empty document.
    TDomNode Root() const;
    std::string Xml() const;

private:
    std::shared_ptr<TDomData> FData;
};

// Whether the text is an XML name (letters, digits, "_", "-", ".", ":" and
// characters beyond ASCII, not starting with a digit, "-" or ".").
bool IsXmlName(std::string_view name);

} // namespace xml
