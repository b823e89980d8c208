// XML texts as the suite exchanges them: loaded with and without the header
// fix-up, a node selected by a path given in the input, its attributes read
// and written, and the markup written back and loaded again.
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/core/Exceptions.h"
#include "runtime/LibXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput input(data, size);
    const std::string path = input.Line();
    const std::string attribute = input.Line();
    const std::string text = input.Rest();
    LoadXml(text);
    xml::TDomDocument document = LoadXmlText(text);
    const xml::TDomNode root = document.Root();
    if (!root.Valid()) return 0;
    try {
        const xml::TDomNode node = SelectNode(root, path, true);
        if (node.Valid() && !node.IsAttribute()) {
            GetAttr(node, attribute);
            SetAttr(node, attribute, text.substr(0, 64));
            node.Text();
        }
    } catch (const EPlatformError&) {
        // A path that is no XPath, or a name that is no XML name.
    }
    xml::TDomDocument again;
    again.LoadText(document.Xml());
    return 0;
}
