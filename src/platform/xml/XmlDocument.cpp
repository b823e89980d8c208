/*
 * Loads XML bytes from a file or a string into a pugixml document kept behind TImpl, and hands out
 * elements as opaque node pointers. LoadFile and LoadText both clear the document and the error,
 * check MaxFileSize, then give the bytes to Parse. Parse picks the decoding from the XML
 * declaration and turns code pages pugixml cannot read into UTF-8 first. A failure at any step
 * leaves the document empty, so Root and FindElement give invalid elements, and leaves the reason
 * in FError.
 */
#include "platform/xml/XmlDocument.h"

#include <pugixml.hpp>

#include <fstream>
#include <iterator>
#include <regex>

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/os/CodePage.h"

namespace xml {

struct TXmlDocument::TImpl {
    pugi::xml_document Doc;
};

namespace {

pugi::xml_node Node(const void* p)
{
    // Elements keep the pugixml node as a const void*, and this rebuilds the handle from it; every
    // use in this file only reads through it.
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(p)));
}

// The code page of an encoding named in the XML declaration, 0 for one
// pugixml reads itself (UTF-8, UTF-16 ...) or none, -1 for an unknown one.
int DeclaredCodePage(const std::string& bytes)
{
    // A first byte of 0xFE or 0xFF starts a UTF-16 byte-order mark, and a zero in either of the
    // first two bytes means UTF-16 without one. A UTF-8 mark (0xEF) is not caught here; the
    // pattern below allows it before the declaration.
    if (bytes.size() >= 2 && (static_cast<unsigned char>(bytes[0]) >= 0xFE || bytes[0] == '\0' || bytes[1] == '\0'))
        return 0; // a byte-order mark or UTF-16 without one: pugixml detects it
    static const std::regex declaration(R"re(^(?:\xEF\xBB\xBF)?<\?xml[^>]*?encoding\s*=\s*["']([A-Za-z0-9_.:-]+)["'])re");
    std::smatch m;
    // Only the first 200 bytes are searched, so a declaration that lies further in counts as none
    // and gives 0.
    const std::string head = bytes.substr(0, 200);
    if (!std::regex_search(head, m, declaration)) return 0;
    // UpperCase makes the match case-insensitive: encoding="gbk" becomes "GBK" and gives 936,
    // while "utf-16le" matches no entry and gives -1.
    const std::string name = UpperCase(m[1].str());
    if (name == "UTF-8" || name == "UTF8" || name == "UTF-16" || name == "US-ASCII") return 0;
    if (name == "GB2312" || name == "GBK" || name == "GB18030" || name == "CP936") return 936;
    if (name == "BIG5" || name == "CP950") return 950;
    if (name == "WINDOWS-1252" || name == "ISO-8859-1" || name == "CP1252" || name == "LATIN1") return 1252;
    return -1;
}

// A node whose name is `name`, looked for in document order.
struct TNameFinder {
    std::string_view name;
    bool operator()(pugi::xml_node n) const { return n.type() == pugi::node_element && name == n.name(); }
};

} // namespace

std::string TXmlElement::Name() const { return Valid() ? Node(FNode).name() : ""; }

int TXmlElement::AttributeCount() const
{
    if (!Valid()) return 0;
    int n = 0;
    for (auto a = Node(FNode).first_attribute(); a; a = a.next_attribute()) ++n;
    return n;
}

std::vector<TXmlAttribute> TXmlElement::Attributes() const
{
    std::vector<TXmlAttribute> all;
    if (!Valid()) return all;
    for (auto a = Node(FNode).first_attribute(); a; a = a.next_attribute()) all.push_back({a.name(), a.value()});
    return all;
}

bool TXmlElement::Attribute(int index, TXmlAttribute& out) const
{
    if (!Valid() || index < 0) return false;
    auto a = Node(FNode).first_attribute();
    // Steps along the attribute links; running past the last one leaves a null attribute, so the
    // call returns false.
    for (int i = 0; a && i < index; ++i) a = a.next_attribute();
    if (!a) return false;
    out.Name = a.name();
    out.Value = a.value();
    return true;
}

bool TXmlElement::Attribute(std::string_view name, std::string& value) const
{
    if (!Valid()) return false;
    for (auto a = Node(FNode).first_attribute(); a; a = a.next_attribute())
        if (name == a.name()) {
            value = a.value();
            return true;
        }
    return false;
}

TXmlDocument::TXmlDocument() : FImpl(std::make_unique<TImpl>()) {}
TXmlDocument::~TXmlDocument() = default;

bool TXmlDocument::LoadFile(const std::string& fileName)
{
    FImpl->Doc.reset();
    FError.clear();
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        FError = "Cannot open the file";
        return false;
    }
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::streamoff>(in.tellg());
    // tellg gives -1 when it fails, so a negative size is refused along with files over
    // MaxFileSize.
    if (size < 0 || static_cast<std::size_t>(size) > MaxFileSize) {
        FError = "The file is larger than " + std::to_string(MaxFileSize) + " bytes";
        return false;
    }
    in.seekg(0);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), size)) {
        FError = "Cannot read the file";
        return false;
    }
    return Parse(std::move(bytes));
}

bool TXmlDocument::LoadText(std::string_view text)
{
    FImpl->Doc.reset();
    FError.clear();
    if (text.size() > MaxFileSize) {
        FError = "The text is larger than " + std::to_string(MaxFileSize) + " bytes";
        return false;
    }
    return Parse(std::string(text));
}

bool TXmlDocument::Parse(std::string bytes)
{
    pugi::xml_encoding encoding = pugi::encoding_auto;
    const int codePage = DeclaredCodePage(bytes);
    if (codePage < 0) {
        FError = "Unsupported encoding in the XML declaration";
        return false;
    }
    if (codePage > 0) {
        // pugixml reads the declaration but cannot decode these code pages.
        bytes = os::DecodeFromCodePage(bytes, codePage);
        // The decoded bytes are UTF-8, so the encoding is fixed here rather than left to detection
        // against a declaration that still names the code page.
        encoding = pugi::encoding_utf8;
    }
    const pugi::xml_parse_result result =
        FImpl->Doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration, encoding);
    if (!result) {
        FError = std::string(result.description()) + " at offset " + std::to_string(result.offset);
        FImpl->Doc.reset();
        return false;
    }
    // A parse can succeed without any element, for example on a text holding only a comment; such
    // a document is refused, so a successful load always has a root.
    if (!FImpl->Doc.document_element()) {
        FError = "No root element";
        FImpl->Doc.reset();
        return false;
    }
    return true;
}

TXmlElement TXmlDocument::Root() const
{
    pugi::xml_node root = FImpl->Doc.document_element();
    if (!root) return {};
    return TXmlElement(root.internal_object());
}

TXmlElement TXmlDocument::FindElement(std::string_view name) const
{
    // find_node walks the whole tree depth-first from the document node, so the root element
    // itself can match.
    pugi::xml_node found = FImpl->Doc.find_node(TNameFinder{name});
    if (!found) return {};
    return TXmlElement(found.internal_object());
}

} // namespace xml
