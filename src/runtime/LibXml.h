#pragma once
// Small functions around the XML document: new documents, loading from
// text (with the suite's header fix-up), selecting a node by XPath with an
// optional creation, and reading and writing attributes.
#include <string>

#include "platform/xml/XmlDom.h"

// The declaration, DOCTYPE and encoding attribute FixXmlHeader adds.
inline constexpr const char* XmlDeclarationGB = "<?xml version=\"1.0\" encoding=\"GB2312\"?>";
inline constexpr const char* XmlDoctypeSC = "<!DOCTYPE SC[<!ENTITY stdd \"&amp;stdd;\">]>";
inline constexpr const char* XmlEncodingGB = " encoding=\"GB2312\"";

// A text as an XML attribute value in double quotes (&, <, > and " escaped).
std::string XmlAttribute(const std::string& Text);

// A new empty document.
xml::TDomDocument NewXmlDocument();
// A new document with the text parsed as it is; a text that does not parse
// leaves the document without root (no error).
xml::TDomDocument LoadXml(const std::string& Text);
// LoadXml(FixXmlHeader(Text)).
xml::TDomDocument LoadXmlText(const std::string& Text);
// Gives the text the GB2312 declaration and the DOCTYPE that declares the
// entity "stdd": a text without declaration gets both in front; a text that
// begins with a declaration gets the DOCTYPE after it and the encoding
// attribute inside it, each only when missing from its first 100 characters.
std::string FixXmlHeader(const std::string& Text);
// The first node the XPath Path selects below Node. When there is none and
// Create is set, a new element named Path is appended as Node's last child
// and returned (none when Path is not an element name).
xml::TDomNode SelectNode(const xml::TDomNode& Node, const std::string& Path, bool Create);
// The attribute's value; "" when the element has none of that name. Both
// raise EPlatformError when Element is no element (a node that was not
// found), and SetAttr for a name that is no XML name.
std::string GetAttr(const xml::TDomNode& Element, const std::string& Name);
// Sets or replaces the attribute.
void SetAttr(const xml::TDomNode& Element, const std::string& Name, const std::string& Value);

// Calls the web service at Address through the suite's web-service library
// ("CallWebService.dll", loaded by that fixed name once and kept): the
// request text is posted with the method name and the service's answer,
// which the library writes into a new file of the temporary folder, becomes
// Response, each line followed by CR LF (the file is deleted). Without the
// library or its export Response stays empty. A failed call raises
// EPlatformError with the library's reason.
void CallWebService(const std::string& Address, const std::string& Method, const std::string& Request,
                    std::string& Response);
