/*
 * Helpers over the XML document type: attribute escaping, loading with a header fix-up that adds
 * the GB2312 declaration and the DOCTYPE declaring "stdd", XPath lookup with optional creation,
 * checked attribute access, and a web-service call through a dynamically loaded library. The
 * web-service path keeps process-wide state: the library handle, guarded by a mutex, and a call
 * counter that keeps answer file names apart.
 */
#include "runtime/LibXml.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/os/Library.h"
#include "runtime/LibStrs.h"

std::string XmlAttribute(const std::string& Text)
{
    std::string out;
    // Bytes are examined one by one, and bytes of multi-byte UTF-8 characters never match these
    // four, so they pass unchanged.
    for (char c : Text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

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
    // Only the first 100 bytes are inspected. They are lower-cased, stripped of CR LF pairs and
    // trimmed, so "<?XML" matches and leading blank lines do not hide the declaration.
    std::string head = LowerCase(Text.substr(0, 100));
    for (std::size_t p; (p = head.find("\r\n")) != std::string::npos;) head.erase(p, 2);
    head = Trim(head);
    const bool hasDeclaration = head.rfind("<?xml", 0) == 0;
    const bool hasDoctype = head.find("<!doctype") != std::string::npos;
    const bool hasEncoding = head.find("encoding=") != std::string::npos;
    // Example: "<r/>" becomes declaration + DOCTYPE + "<r/>".
    if (!hasDeclaration) return std::string(XmlDeclarationGB) + (hasDoctype ? "" : XmlDoctypeSC) + Text;
    // The declaration's end is looked for in the text itself, so blanks or
    // line breaks before it cannot shift the insertions.
    const std::size_t q = Text.find("?>");
    if (q == std::string::npos || q + 2 > Text.size()) return Text;
    std::string fixed = Text;
    // The DOCTYPE goes in after "?>" before the encoding is inserted ahead of it; the other order
    // would move "?>" and misplace the DOCTYPE.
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

namespace {

using TCallWebServiceFx = int(const char* address, const char* method, const char* request, const char* answerFile,
                              char* error);

// The library's export; null while the library cannot be loaded (it is
// looked for again on the next call).
TCallWebServiceFx* WebServiceFunction()
{
    static std::mutex lock;
    static std::unique_ptr<os::TLibrary> library;
    // The lock covers both the load and the lookup, so simultaneous first calls load the library
    // once; a failed load leaves the pointer empty and is retried on the next call.
    const std::lock_guard<std::mutex> guard(lock);
    if (!library) library = os::TLibrary::Load("CallWebService.dll");
    return library ? library->GetProc<TCallWebServiceFx>("CallWebServiceFx") : nullptr;
}

// "~Ulvek_" + the time to the millisecond; a number counted in the process
// keeps two calls of the same millisecond apart.
std::string AnswerFileName()
{
    static std::atomic<unsigned> calls{0};
    // The first call of the process gets no suffix; later ones get "_2", "_3" and so on.
    const unsigned n = ++calls;
    return GetTempDir() + "~Ulvek_" + FormatDateTime("yyyymmddhhnnsszzz", Now()) + (n > 1 ? "_" + IntToStr(n) : "") +
           ".tmp";
}

} // namespace

void CallWebService(const std::string& Address, const std::string& Method, const std::string& Request,
                    std::string& Response)
{
    const std::string file = AnswerFileName();
    Response.clear();
    TCallWebServiceFx* call = WebServiceFunction();
    if (!call) return;
    struct TRemove {
        const std::string& File;
        // Deletes the answer file on every exit from here on, including a failed call and the size
        // error below.
        ~TRemove() { std::remove(File.c_str()); }
    } remove{file};
    // Zero-filled, so a library that gives no reason leaves it empty and the generic message is
    // used instead.
    char error[256] = {};
    if (!call(Address.c_str(), Method.c_str(), Request.c_str(), file.c_str(), error))
        throw EPlatformError(*error ? error : "The web-service call failed");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw EPlatformError("The web service's answer cannot be read from " + file);
    std::string line;
    while (std::getline(in, line)) {
        // A CR before the LF is dropped, and each line, the last included, gets CR LF back: "a\nb"
        // becomes "a\r\nb\r\n".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Response += line + "\r\n";
        if (Response.size() > xml::TDomDocument::MaxTextSize)
            throw EPlatformError("The web service's answer is larger than " +
                                 IntToStr(static_cast<std::int64_t>(xml::TDomDocument::MaxTextSize)) + " bytes");
    }
}
