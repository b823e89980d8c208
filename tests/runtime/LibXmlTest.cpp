/*
 * Checks the XML helpers on literal documents. FixXmlHeader adds a declaration and doctype only
 * where they are missing, and LoadXml and LoadXmlText report bad input as a document without root.
 * SelectNode finds a node by path and creates a child element only when asked, while GetAttr and
 * SetAttr read and write attributes. Results are compared by the markup that Xml() writes back,
 * which also shows what each helper changed in the document.
 */
#include "runtime/LibXml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Exceptions.h"

namespace {

// These are the default declaration, which the cases below show uses GB2312 encoding, and the
// default doctype that FixXmlHeader inserts.
const std::string Decl = XmlDeclarationGB;
const std::string Doctype = XmlDoctypeSC;

TEST(LibXml, FixXmlHeaderAddsWhatIsMissing)
{
    const struct {
        std::string text, fixed;
    } cases[] = {
        {"<root/>", Decl + Doctype + "<root/>"},
        {"<?xml version=\"1.0\"?><r/>", "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + Doctype + "<r/>"},
        {Decl + Doctype + "<r/>", Decl + Doctype + "<r/>"},
        {"<!DOCTYPE r><r/>", Decl + "<!DOCTYPE r><r/>"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Doctype + "<r/>"},
        {"<?xml version=\"1.0\"?><!DOCTYPE r><r/>", "<?xml version=\"1.0\" encoding=\"GB2312\"?><!DOCTYPE r><r/>"},
        {"", Decl + Doctype},
    };
    for (const auto& c : cases) EXPECT_EQ(FixXmlHeader(c.text), c.fixed) << c.text;
}

TEST(LibXml, LoadXmlTextAcceptsTheDeclaredEntityAndKeepsTexts)
{
    // &stdd; is not one of XML's five predefined entities, so this parses only because LoadXmlText
    // brings a declaration for it. The &amp; in the attribute comes back as &.
    const xml::TDomDocument doc = LoadXmlText("<Root Name=\"收款 &amp; 付款\"><T>&stdd;</T></Root>");
    ASSERT_TRUE(doc.Root().Valid()) << doc.ErrorText();
    EXPECT_EQ(GetAttr(doc.Root(), "Name"), "收款 & 付款");
    EXPECT_EQ(doc.Root().Name(), "Root");
}

TEST(LibXml, TextThatDoesNotParseGivesADocumentWithoutRoot)
{
    // Bad input gives a document without root and an error text instead of an exception; a
    // declaration alone has no root element.
    for (const std::string text : {"<a><b></a>", "", "just text", "<?xml version=\"1.0\"?>"}) {
        const xml::TDomDocument doc = LoadXml(text);
        EXPECT_FALSE(doc.Root().Valid()) << text;
        EXPECT_FALSE(doc.ErrorText().empty()) << text;
    }
    // A text longer than MaxTextSize is refused as well.
    EXPECT_FALSE(LoadXml("<a>" + std::string(xml::TDomDocument::MaxTextSize, ' ') + "</a>").Root().Valid());
}

TEST(LibXml, SelectNodeFindsOrCreatesOnlyWhenAsked)
{
    xml::TDomDocument doc = LoadXml("<MD007><Receiver><R1 ID=\"A\"/></Receiver><Title Value=\"标题\"/></MD007>");
    const xml::TDomNode root = doc.Root();
    const std::string before = doc.Xml();

    // The create flag is true but Receiver exists, so the existing node is returned and the markup
    // stays the same.
    const xml::TDomNode receiver = SelectNode(root, "Receiver", true);
    ASSERT_TRUE(receiver.Valid());
    EXPECT_EQ(receiver.Xml(), "<Receiver><R1 ID=\"A\"/></Receiver>");
    EXPECT_EQ(doc.Xml(), before) << "an existing node is returned, nothing is created";

    // An absolute path from the document node may end in an attribute step, which gives an
    // attribute node.
    const xml::TDomNode title = SelectNode(doc.DocumentNode(), "//MD007/Title/@Value", false);
    ASSERT_TRUE(title.IsAttribute());
    EXPECT_EQ(title.Text(), "标题");

    EXPECT_FALSE(SelectNode(root, "Missing", false).Valid());
    EXPECT_EQ(doc.Xml(), before);
    // The new element is created as the last child of root. Setting K twice leaves one attribute
    // holding the later value.
    const xml::TDomNode made = SelectNode(root, "Missing", true);
    ASSERT_TRUE(made.Valid());
    SetAttr(made, "K", "v1");
    SetAttr(made, "K", "v2");
    EXPECT_EQ(root.Xml(),
              "<MD007><Receiver><R1 ID=\"A\"/></Receiver><Title Value=\"标题\"/><Missing K=\"v2\"/></MD007>");
    // With a path rather than a plain name, nothing is created and an invalid node comes back.
    EXPECT_FALSE(SelectNode(root, "a/b", true).Valid()) << "a path is no element name to create";
    // SetName accepts only a valid element name and refuses to rename an attribute.
    EXPECT_TRUE(receiver.SetName("Root"));
    EXPECT_FALSE(receiver.SetName("no name"));
    EXPECT_FALSE(title.SetName("Other")) << "an attribute is not renamed";
    EXPECT_EQ(receiver.Xml(), "<Root><R1 ID=\"A\"/></Root>");
    // A malformed path raises EXmlPathError rather than giving an invalid node.
    EXPECT_THROW(SelectNode(root, "[[", false), xml::EXmlPathError);
}

TEST(LibXml, AttributesOfElementsAndOfNodesThatWereNotFound)
{
    xml::TDomDocument doc = NewXmlDocument();
    EXPECT_FALSE(doc.Root().Valid());
    // A new document has no root, so selecting Root on the document node with create makes it the
    // root element.
    const xml::TDomNode root = SelectNode(doc.DocumentNode(), "Root", true);
    ASSERT_TRUE(root.Valid());
    EXPECT_EQ(GetAttr(root, "Absent"), "");
    // Markup characters in a value are escaped on write and read back as they were.
    SetAttr(root, "Msg", "Y<N>&\"");
    EXPECT_EQ(GetAttr(root, "Msg"), "Y<N>&\"");
    EXPECT_EQ(LoadXml(doc.Xml()).Root().Xml(), root.Xml()) << "written markup reads back the same";
    // Unlike SelectNode, GetAttr and SetAttr raise EPlatformError on an invalid node or an invalid
    // attribute name.
    EXPECT_THROW(GetAttr(SelectNode(root, "Nothing", false), "A"), EPlatformError);
    EXPECT_THROW(SetAttr(xml::TDomNode(), "A", "x"), EPlatformError);
    EXPECT_THROW(SetAttr(root, "not a name", "x"), EPlatformError);
}

TEST(LibXml, SelectNodesGivesEveryMatchInDocumentOrderUpToTheLimit)
{
    const xml::TDomDocument doc = LoadXml("<Root><R3/><X/><R1/><R2/></Root>");
    std::vector<std::string> names;
    // The limit of 10 exceeds the three matches, so all of them come back in document order, not
    // name order; a limit of 2 cuts the list.
    for (const xml::TDomNode& n : doc.Root().SelectNodes("*[starts-with(name(), 'R')]", 10)) names.push_back(n.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"R3", "R1", "R2"}));
    EXPECT_EQ(2u, doc.Root().SelectNodes("*", 2).size());
    EXPECT_TRUE(doc.Root().SelectNodes("Nothing", 10).empty());
}

// The web-service library is looked for only by its fixed name in the
// program's folders; without it there is no answer and no error.
TEST(LibXml, WithoutTheWebServiceLibraryTheAnswerStaysEmpty)
{
    std::string response = "old";
    // Uses port 1 on the loopback address. The earlier content of response is cleared.
    EXPECT_NO_THROW(CallWebService("http://127.0.0.1:1/", "PORTAL.getAllUser", "<Request/>", response));
    EXPECT_EQ("", response);
}

} // namespace
