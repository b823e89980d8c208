/*
 * A small editable DOM over pugixml. TDomDocument keeps the pugixml document and its last error in
 * a shared TDomData, and each TDomNode carries that shared pointer with a raw node pointer and,
 * for an attribute, a raw attribute pointer. Nodes are reached from DocumentNode or Root and then
 * by XPath. Edits go through node methods that check names with IsXmlName and refuse attribute
 * nodes.
 */
#include "platform/xml/XmlDom.h"

#include <pugixml.hpp>

#include <sstream>

namespace xml {

struct TDomData {
    pugi::xml_document Doc;
    std::string Error;
};

namespace {

pugi::xml_node NodeOf(void* p) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(p)); }
pugi::xml_attribute AttributeOf(void* p) { return pugi::xml_attribute(static_cast<pugi::xml_attribute_struct*>(p)); }

} // namespace

bool IsXmlName(std::string_view name)
{
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Only ASCII letters, '_', ':' and bytes from 0x80 up may start a name; digits, '-' and
        // '.' are allowed from the second byte on. So "a-1" passes, "1a" and "-a" fail, and a
        // space fails anywhere.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!letter && !(other && i > 0)) return false;
    }
    return true;
}

bool TDomNode::IsDocument() const { return FNode && NodeOf(FNode).type() == pugi::node_document; }

std::string TDomNode::Name() const
{
    if (FAttribute) return AttributeOf(FAttribute).name();
    return FNode ? NodeOf(FNode).name() : "";
}

std::string TDomNode::Text() const
{
    if (FAttribute) return AttributeOf(FAttribute).value();
    if (!FNode) return {};
    std::string text;
    // Joins the values of the text nodes below this node in document order, so <a>x<b>y</b></a>
    // gives "xy".
    for (const pugi::xpath_node& n : NodeOf(FNode).select_nodes(".//text()")) text += n.node().value();
    return text;
}

std::string TDomNode::Xml() const
{
    if (FAttribute) {
        std::ostringstream out;
        pugi::xml_document scratch;
        // An attribute cannot be printed alone, so it is copied onto a scratch element and printed
        // raw. The substr then drops the 3 leading characters "<a " and the 2 trailing ones "/>".
        pugi::xml_node e = scratch.append_child("a");
        e.append_attribute(AttributeOf(FAttribute).name()) = AttributeOf(FAttribute).value();
        e.print(out, "", pugi::format_raw);
        const std::string s = out.str(); // <a name="value"/>
        return s.substr(3, s.size() - 5);
    }
    if (!FNode) return {};
    std::ostringstream out;
    NodeOf(FNode).print(out, "", pugi::format_raw);
    return out.str();
}

namespace {

pugi::xpath_node_set Select(pugi::xml_node context, std::string_view path)
{
    // The path is compiled on every call. A path that does not compile, whether pugixml reports it
    // by result or by exception, raises EXmlPathError, and so does one whose result is not a node
    // set.
    try {
        pugi::xpath_query query(std::string(path).c_str());
        if (!query) throw EXmlPathError("Invalid XPath \"" + std::string(path) + "\": " + query.result().description());
        if (query.return_type() != pugi::xpath_type_node_set)
            throw EXmlPathError("The XPath \"" + std::string(path) + "\" selects no nodes");
        pugi::xpath_node_set found = query.evaluate_node_set(context);
        // Sorting puts the set into document order, so SelectNode's single result is the match
        // that comes first in the document.
        found.sort();
        return found;
    } catch (const pugi::xpath_exception& e) {
        throw EXmlPathError("Invalid XPath \"" + std::string(path) + "\": " + e.what());
    }
}

} // namespace

TDomNode TDomNode::SelectNode(std::string_view path) const
{
    if (!FNode) return {};
    const std::vector<TDomNode> found = SelectNodes(path, 1);
    return found.empty() ? TDomNode() : found.front();
}

std::vector<TDomNode> TDomNode::SelectNodes(std::string_view path, std::size_t limit) const
{
    std::vector<TDomNode> nodes;
    if (!FNode) return nodes;
    for (const pugi::xpath_node& found : Select(NodeOf(FNode), path)) {
        // The limit is checked before each push, so a limit of 0 yields an empty vector.
        if (nodes.size() >= limit) break;
        // An attribute match is kept as its parent element plus the attribute, which makes Name,
        // Text and Xml act on the attribute.
        if (found.attribute())
            nodes.push_back(TDomNode(FDoc, found.parent().internal_object(), found.attribute().internal_object()));
        else if (found.node())
            nodes.push_back(TDomNode(FDoc, found.node().internal_object(), nullptr));
    }
    return nodes;
}

TDomNode TDomNode::AppendElement(std::string_view name) const
{
    if (!FNode || FAttribute || !IsXmlName(name)) return {};
    pugi::xml_node node = NodeOf(FNode);
    // A document holds at most one element, so appending to a document node that already has one
    // is refused.
    if (node.type() == pugi::node_document && node.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; }))
        return {};
    pugi::xml_node child = node.append_child(std::string(name).c_str());
    return child ? TDomNode(FDoc, child.internal_object(), nullptr) : TDomNode();
}

bool TDomNode::SetName(std::string_view name) const
{
    if (!FNode || FAttribute || !IsXmlName(name) || NodeOf(FNode).type() != pugi::node_element) return false;
    return NodeOf(FNode).set_name(std::string(name).c_str());
}

bool TDomNode::GetAttribute(std::string_view name, std::string& value) const
{
    if (!FNode || FAttribute) return false;
    const pugi::xml_attribute a = NodeOf(FNode).attribute(std::string(name).c_str());
    if (!a) return false;
    value = a.value();
    return true;
}

bool TDomNode::SetAttribute(std::string_view name, std::string_view value) const
{
    if (!FNode || FAttribute || !IsXmlName(name)) return false;
    pugi::xml_node node = NodeOf(FNode);
    if (node.type() != pugi::node_element) return false;
    const std::string n(name);
    pugi::xml_attribute a = node.attribute(n.c_str());
    // An existing attribute of that name is overwritten in place; a new one is added after the
    // others.
    if (!a) a = node.append_attribute(n.c_str());
    return a.set_value(std::string(value).c_str());
}

TDomDocument::TDomDocument() : FData(std::make_shared<TDomData>()) {}

bool TDomDocument::LoadText(std::string_view text)
{
    FData->Doc.reset();
    FData->Error.clear();
    if (text.size() > MaxTextSize) {
        FData->Error = "The XML text is larger than " + std::to_string(MaxTextSize) + " bytes";
        return false;
    }
    const pugi::xml_parse_result r = FData->Doc.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype, pugi::encoding_utf8);
    if (!r || !FData->Doc.document_element()) {
        // r is true on success, so a parse that succeeded without an element gets its own message;
        // otherwise pugixml's description and byte offset are reported.
        FData->Error = r ? std::string("The XML text has no root element") : std::string(r.description()) +
                                                                                 " at offset " + std::to_string(r.offset);
        FData->Doc.reset();
        return false;
    }
    return true;
}

const std::string& TDomDocument::ErrorText() const { return FData->Error; }

TDomNode TDomDocument::DocumentNode() const { return TDomNode(FData, FData->Doc.internal_object(), nullptr); }

TDomNode TDomDocument::Root() const
{
    const pugi::xml_node root = FData->Doc.document_element();
    return root ? TDomNode(FData, root.internal_object(), nullptr) : TDomNode();
}

std::string TDomDocument::Xml() const { return DocumentNode().Xml(); }

} // namespace xml
