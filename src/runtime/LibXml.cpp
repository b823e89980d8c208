#include "runtime/LibXml.h"

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"

xml::TDomDocument NewXmlDocument() { return xml::TDomDocument(); }

xml::TDomDocument LoadXml(const std::string& Text)
{
    xml::TDomDocument doc;
    doc.LoadText(Text);
    return doc;
}

xml::TDomDocument LoadXmlText(const std::string& Text) { return LoadXml(FixXmlHeader(Text)); }

std::string FixXmlHeader(const std::string& Text)
{
    std::string head = LowerCase(Text.substr(0, 100));
    for (std::size_t p; (p = head.find("\r\n")) != std::string::npos;) head.erase(p, 2);
    head = Trim(head);
    const bool hasDeclaration = head.rfind("<?xml", 0) == 0;
    const bool hasDoctype = head.find("<!doctype") != std::string::npos;
    const bool hasEncoding = head.find("encoding=") != std::string::npos;
    if (!hasDeclaration) return std::string(XmlDeclarationGB) + (hasDoctype ? "" : XmlDoctypeSC) + Text;
    // The declaration's end is looked for in the text itself, so blanks or
    // line breaks before it cannot shift the insertions.
    const std::size_t q = Text.find("?>");
    if (q == std::string::npos || q + 2 > Text.size()) return Text;
    std::string fixed = Text;
    if (!hasDoctype) fixed.insert(q + 2, XmlDoctypeSC);
    if (!hasEncoding) fixed.insert(q, XmlEncodingGB);
    return fixed;
}

xml::TDomNode SelectNode(const xml::TDomNode& Node, const std::string& Path, bool Create)
{
    xml::TDomNode found = Node.SelectNode(Path);
    if (!found.Valid() && Create) found = Node.AppendElement(Path);
    return found;
}

namespace {

void CheckElement(const xml::TDomNode& Element, const std::string& Name)
{
    if (!Element.Valid() || Element.IsAttribute() || Element.IsDocument())
        throw EPlatformError("No XML element to access the attribute \"" + Name + "\" of");
}

} // namespace

std::string GetAttr(const xml::TDomNode& Element, const std::string& Name)
{
    CheckElement(Element, Name);
    std::string value;
    Element.GetAttribute(Name, value);
    return value;
}

void SetAttr(const xml::TDomNode& Element, const std::string& Name, const std::string& Value)
{
    CheckElement(Element, Name);
    if (!Element.SetAttribute(Name, Value)) throw EPlatformError("\"" + Name + "\" is no attribute name");
}
