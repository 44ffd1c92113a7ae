/*
 * Builds trees from small XML texts and checks child search, attribute decoding and the conversion
 * of node text to chars and integers. The fixture parses one document afresh for each test and
 * frees it afterwards, so attributes decoded in one test are not yet decoded in the next. The
 * conversion tests skip the parser and put their text straight into a node the fixture owns. Two
 * tests without the fixture cover refused input and a deeply nested tree.
 */
#include "engine/data/XmlTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const char kLibrary[] = "<MATERIAL_LIBRARY version='2'>\n"
                        "  <MATERIAL name='stone' shader='lit'>grey<PASS>1</PASS>ish</MATERIAL>\n"
                        "  <NOTE>skip</NOTE>\n"
                        "  <MATERIAL name='glass'/>\n"
                        "  <MATERIAL name='ice'><PASS> 3 </PASS></MATERIAL>\n"
                        "</MATERIAL_LIBRARY>";

class XmlTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // sizeof counts the literal's closing NUL; the - 1 keeps that byte out of the parsed text.
        tree = qv_XmlTree_Parse(kLibrary, sizeof kLibrary - 1, "materials.xml");
        ASSERT_NE(tree, nullptr);
        root = qv_XmlTree_Root(tree);
    }
    void TearDown() override { qv_XmlTree_Free(tree); }

    // Overwrites and returns the one fixture node, so a result holds its text only until the next
    // call. The node belongs to no tree and must not be freed.
    qvXmlNode* textNode(const std::wstring& text)
    {
        node.text = text;
        return &node;
    }

    qvXmlTree* tree = nullptr;
    qvXmlNode* root = nullptr;
    qvXmlNode node;
};

TEST_F(XmlTreeTest, FindsChildrenInOrderAndAfterAGivenOne)
{
    // With a null parent the search covers the top level, so the root itself is found by name.
    EXPECT_EQ(qv_XmlNode_FindChildW(tree, nullptr, L"MATERIAL_LIBRARY", nullptr), root);
    EXPECT_EQ(root->name, L"MATERIAL_LIBRARY");
    qvXmlNode* first = qv_XmlNode_FindChild(root, "MATERIAL");
    ASSERT_NE(first, nullptr);
    // Passing the previous match resumes the search behind it; the NOTE between stone and glass is
    // passed over.
    qvXmlNode* second = qv_XmlNode_FindChildW(tree, root, L"MATERIAL", first);
    qvXmlNode* third = qv_XmlNode_FindChildW(tree, root, L"MATERIAL", second);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(*qv_XmlNode_GetAttribute(second, L"name"), L"glass");
    EXPECT_EQ(*qv_XmlNode_GetAttribute(third, L"name"), L"ice");
    EXPECT_EQ(qv_XmlNode_FindChildW(tree, root, L"MATERIAL", third), nullptr);
    EXPECT_EQ(qv_XmlNode_FindChildW(tree, root, L"MATERIAL", &node), nullptr); // not a child
    EXPECT_EQ(qv_XmlNode_FindChild(root, "material"), nullptr);                // names keep their case
    EXPECT_EQ(qv_XmlNode_FindChild(nullptr, "MATERIAL"), nullptr);
}

TEST_F(XmlTreeTest, AttributesAreDecodedOnFirstUse)
{
    qvXmlNode* first = qv_XmlNode_FindChild(root, "MATERIAL");
    EXPECT_FALSE(first->attributesParsed);
    const auto& attributes = qv_XmlNode_ParseAttributes(first);
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[1].name, L"shader");
    EXPECT_EQ(attributes[1].value, L"lit");
    EXPECT_TRUE(first->attributesParsed);
    // The same address and an unchanged size show that a second call returns the stored list and
    // does not append the two attributes again.
    EXPECT_EQ(&qv_XmlNode_ParseAttributes(first), &attributes);
    EXPECT_EQ(qv_XmlNode_ParseAttributes(first).size(), 2u);
    EXPECT_EQ(qv_XmlNode_GetAttribute(first, L"missing"), nullptr);
}

TEST_F(XmlTreeTest, ElementTextIsItsOwnCharacterDataJoined)
{
    char buffer[32];
    qvXmlNode* first = qv_XmlNode_FindChild(root, "MATERIAL");
    EXPECT_TRUE(qv_XmlNode_GetText(tree, first, buffer, sizeof buffer));
    // "grey" and "ish" are joined around PASS, whose own "1" is left out.
    EXPECT_STREQ(buffer, "greyish");
    int pass = -1;
    EXPECT_TRUE(qv_XmlNode_GetInt(qv_XmlNode_FindChild(first, "PASS"), &pass));
    EXPECT_EQ(pass, 1);
}

TEST_F(XmlTreeTest, GetTextLimitCountsTheTerminatorAndBlanksFrom255Up)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // Four characters and the terminator need a limit of 5. With 4 only "abc" fits, and the cut is
    // reported as false.
    EXPECT_TRUE(qv_XmlNode_GetText(tree, textNode(L"abcd"), buffer, 5));
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_FALSE(qv_XmlNode_GetText(tree, textNode(L"abcd"), buffer, 4));
    EXPECT_STREQ(buffer, "abc");
    // A null node still writes the terminator, which replaces the "abc" left by the call before.
    EXPECT_FALSE(qv_XmlNode_GetText(tree, nullptr, buffer, 4));
    EXPECT_STREQ(buffer, "");

    // U+00FE stays, U+00FF and above become blanks.
    EXPECT_TRUE(qv_XmlNode_GetText(tree, textNode(std::wstring{wchar_t(0xFE), wchar_t(0xFF), wchar_t(0x416), L'z'}),
                                   buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), std::string("\xFE  z"));
}

TEST_F(XmlTreeTest, GetIntAcceptsExactlyOneDecimalInteger)
{
    // The last two rows mark the length limit: 62 blanks and a digit make 63 characters and pass,
    // while one more blank makes 64 and is refused although the number itself is valid.
    struct Case {
        std::wstring text;
        bool ok;
        int value;
    } cases[] = {
        {L"12", true, 12},
        {L" 12", true, 12},
        {L"12 ", true, 12},
        {L"\n -7\n", true, -7},
        {L"+5", true, 5},
        {L"1 2", false, 0},
        {L"0x10", false, 0},
        {L"12a", false, 0},
        {L"99999999999", false, 0},
        {L"2147483647", true, 2147483647},
        {L"", false, 0},
        {L"+", false, 0},
        {L"+-5", false, 0},
        {L"-", false, 0},
        {std::wstring(62, L' ') + L"7", true, 7},
        {std::wstring(63, L' ') + L"7", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text.begin(), c.text.end())));
        // No row expects 99, so a refused text must have set the value to 0 and not merely left it
        // alone.
        int value = 99;
        EXPECT_EQ(qv_XmlNode_GetInt(textNode(c.text), &value), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

TEST(XmlTree, MalformedOrMissingGivesNull)
{
    EXPECT_EQ(qv_XmlTree_Parse("<a><b></a>", 10, "bad.xml"), nullptr);
    EXPECT_EQ(qv_XmlTree_Load("/nonexistent/brannoc/none.xml"), nullptr);
    qv_XmlTree_Free(nullptr);
    EXPECT_EQ(qv_XmlTree_Root(nullptr), nullptr);
}

// Each element is the only child of the one before it, so building and freeing both have to cope
// with a chain of 1024 levels.
TEST(XmlTree, DeepTreeAtTheLimitBuildsAndFrees)
{
    std::string text;
    for (int i = 0; i < 1024; ++i)
        text += "<n>";
    for (int i = 0; i < 1024; ++i)
        text += "</n>";
    qvXmlTree* tree = qv_XmlTree_Parse(text.data(), text.size());
    ASSERT_NE(tree, nullptr);
    qv_XmlTree_Free(tree);
}

} // namespace
