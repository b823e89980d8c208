#pragma once
// A read-only XML document over pugixml. Files may be UTF-8 or UTF-16 (with
// a byte-order mark) or declare one of the code pages the system knows
// ("GB2312"/"GBK"/"GB18030" read as 936, "Big5" as 950, "windows-1252" and
// "ISO-8859-1" as 1252); names and texts handed out are UTF-8. Loading never
// raises: a failed load leaves the document empty with the reason in
// ErrorText.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xml {

class TXmlDocument;

// One attribute of an element: its name and text.
struct TXmlAttribute {
    std::string Name;
    std::string Value;
};

// An element of a document, or none (Valid() false). It stays usable while
// its document lives.
class TXmlElement {
public:
    TXmlElement() = default;
    bool Valid() const { return FNode != nullptr; }
    std::string Name() const;
    int AttributeCount() const;
    // All attributes in document order.
    std::vector<TXmlAttribute> Attributes() const;
    // Attribute by position (0 ... count-1); out of range gives false.
    bool Attribute(int index, TXmlAttribute& out) const;
    // Attribute by name (exact); false when absent.
    bool Attribute(std::string_view name, std::string& value) const;

private:
    friend class TXmlDocument;
    explicit TXmlElement(const void* node) : FNode(node) {}
    const void* FNode = nullptr;
};

class TXmlDocument {
public:
    // Larger files are refused rather than read.
    static constexpr std::size_t MaxFileSize = 16u << 20;

    TXmlDocument();
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    bool LoadFile(const std::string& fileName);
    bool LoadText(std::string_view text);
    const std::string& ErrorText() const { return FError; }

    // The root element; invalid for an empty document.
    TXmlElement Root() const;
    // The first element in document order (the root included) whose name
    // is exactly `name`, as the path "//name" selects it; invalid when none.
    TXmlElement FindElement(std::string_view name) const;

private:
    bool Parse(std::string bytes);
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    std::string FError;
};

} // namespace xml
