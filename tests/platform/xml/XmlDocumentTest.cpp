/*
 * Tests for TXmlDocument: finding elements and reading their attributes, loading files in several
 * declared encodings, and failed loads. Each test loads a fresh document through LoadText or
 * LoadFile and reads it back through Root, FindElement and the element's attribute accessors. File
 * tests write into a TempDir and compare each case under SCOPED_TRACE.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/os/CodePage.h"
#include "platform/xml/XmlDocument.h"

namespace {

TEST(XmlDocumentTest, ElementsByNameAnywhereAndTheirAttributes)
{
    xml::TXmlDocument doc;
    // One Item is nested inside x and comes before the second Item, so FindElement must search
    // descendants, not just the root's children.
    ASSERT_TRUE(doc.LoadText("<Root a=\"1\"><x><Item b=\"first\" c=\"2\"/></x><Item b=\"second\"/></Root>"));
    EXPECT_EQ("Root", doc.Root().Name());
    EXPECT_EQ("Root", doc.FindElement("Root").Name()) << "the root is found too";
    const xml::TXmlElement item = doc.FindElement("Item");
    ASSERT_TRUE(item.Valid());
    std::string value;
    EXPECT_TRUE(item.Attribute("b", value));
    EXPECT_EQ("first", value) << "document order";
    EXPECT_EQ(2, item.AttributeCount());
    const auto all = item.Attributes();
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ("c", all[1].Name);
    EXPECT_EQ("2", all[1].Value);
    xml::TXmlAttribute attribute;
    ASSERT_TRUE(item.Attribute(1, attribute));
    EXPECT_EQ("c", attribute.Name);
    // Item has two attributes, so indices 0 and 1 succeed and 2 is past the end.
    EXPECT_FALSE(item.Attribute(2, attribute));
    EXPECT_FALSE(item.Attribute("missing", value));
    EXPECT_FALSE(doc.FindElement("item").Valid()) << "names are exact";
    // A default-constructed element is not valid, and its index lookup reports failure.
    EXPECT_FALSE(xml::TXmlElement().Attribute(0, attribute));
}

TEST(XmlDocumentTest, EncodingsAsDeclared)
{
    testsupport::TempDir dir;
    const std::string text = "<R t=\"调汇 調匯\"/>";
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // The UTF-16 bytes carry an explicit length of 22 because they contain NUL bytes, which would
    // end a plain C string early.
    const Case cases[] = {
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + text, "调汇 調匯"},
        {"GB2312 read as GBK", os::EncodeToCodePage("<?xml version='1.0' encoding='gb2312'?><R t=\"调汇\"/>", 936), "调汇"},
        {"Big5", os::EncodeToCodePage("<?xml version=\"1.0\" encoding=\"Big5\"?><R t=\"調匯\"/>", 950), "調匯"},
        {"UTF-16 with a byte-order mark", std::string("\xFF\xFE<\0R\0 \0t\0=\0\"\0\x03\x8C\"\0/\0>\0", 22), "调"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file, so each load sees only that case's bytes.
        testsupport::WriteFile(dir.File("p.xml"), c.bytes);
        xml::TXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile(dir.File("p.xml"))) << doc.ErrorText();
        std::string value;
        EXPECT_TRUE(doc.Root().Attribute("t", value));
        EXPECT_EQ(c.expected, value);
    }
}

TEST(XmlDocumentTest, FailuresLeaveAnEmptyDocumentWithTheReason)
{
    testsupport::TempDir dir;
    // MaxFileSize spaces plus the tags make the file larger than the limit by the length of the
    // tags.
    testsupport::WriteFile(dir.File("big.xml"), "<R>" + std::string(xml::TXmlDocument::MaxFileSize, ' ') + "</R>");
    struct Case {
        const char* name;
        std::string file;
        const char* reason;
    };
    testsupport::WriteFile(dir.File("bad.xml"), "<R><A></R>");
    const Case cases[] = {
        {"missing", dir.File("none.xml"), "Cannot open"},
        {"too large", dir.File("big.xml"), "larger than"},
        {"malformed", dir.File("bad.xml"), "offset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xml::TXmlDocument doc;
        EXPECT_FALSE(doc.LoadFile(c.file));
        // Only a fragment of the message is matched, so the rest of the wording may change.
        EXPECT_NE(std::string::npos, doc.ErrorText().find(c.reason)) << doc.ErrorText();
        // A failed load must leave no partial tree behind.
        EXPECT_FALSE(doc.Root().Valid());
        EXPECT_FALSE(doc.FindElement("R").Valid());
    }
}

} // namespace
