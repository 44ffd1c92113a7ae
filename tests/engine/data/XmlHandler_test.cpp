/*
 * Feeds small in-memory documents to XML2_Parse and checks which callbacks reach a QV::XMLHandler,
 * with narrow and wide strings. One templated handler flattens the callbacks into lines of text,
 * so a whole parse compares with a single expected list; another copies attribute lookups out
 * while a start tag is being handled. Later tests detach or redirect a handler's interfaces before
 * parsing, and check the result code and when the locator can be reached.
 */
#include "engine/data/Xml.h"
#include "engine/data/XmlHandler.h"
#include "engine/system/Utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The identity overload lets the templates below call utf8 for either string type, so narrow and
// wide records compare with the same expected list.
std::string utf8(const std::string& s) { return s; }
std::string utf8(const std::wstring& s) { return qv_WStrToUtf8(s); }

// Writes every event as one line, so a parse compares against the expected list in one go.
template <class T>
class Recorder : public QV::XMLHandler<T> {
public:
    std::vector<std::string> calls;
    // One entry per start tag, not per recorded call.
    std::vector<int> lines;

    void setDocumentLocator(const QV::XMLLocator& locator) override
    {
        // Only the address is kept. startElement dereferences it unchecked, so this call has to
        // come before the first start tag.
        m_locator = &locator;
        calls.push_back("locator " + locator.getSystemId());
    }
    void startDocument() override { calls.push_back("startDocument"); }
    void endDocument() override { calls.push_back("endDocument"); }
    void startElement(const T& uri, const T& local, const T& qName, const QV::XMLAttributes<T>& a) override
    {
        std::string line = "start " + utf8(qName) + " local=" + utf8(local) + " uri=" + utf8(uri);
        // Attributes are appended in index order, so the expected lines also pin that order.
        for (int i = 0; i < a.getLength(); ++i)
            line += " " + utf8(a.getQName(i)) + "=" + utf8(a.getValue(i));
        calls.push_back(line);
        lines.push_back(m_locator->getLineNumber());
    }
    void endElement(const T&, const T&, const T& qName) override { calls.push_back("end " + utf8(qName)); }
    // Joining stops at any other event: in the test document "Bolt & " and "<fire>" stay two
    // entries because startCDATA is recorded between them.
    void characters(const T& text) override
    {
        // Expat may split text anywhere; join neighbouring pieces so the record is stable.
        if (!calls.empty() && calls.back().rfind("text ", 0) == 0)
            calls.back() += utf8(text);
        else
            calls.push_back("text " + utf8(text));
    }
    void processingInstruction(const T& target, const T& data) override
    {
        calls.push_back("pi " + utf8(target) + " " + utf8(data));
    }
    void comment(const T& text) override { calls.push_back("comment " + utf8(text)); }
    void startCDATA() override { calls.push_back("startCDATA"); }
    void endCDATA() override { calls.push_back("endCDATA"); }
    void startDTD(const T& name, const T&, const T&) override { calls.push_back("startDTD " + utf8(name)); }
    void endDTD() override { calls.push_back("endDTD"); }
    void attributeDecl(const T& element, const T& attribute, const T& type, const T& value) override
    {
        calls.push_back("attlist " + utf8(element) + " " + utf8(attribute) + " " + utf8(type) + " " + utf8(value));
    }
    void fatalError(const QV::XMLParseError& e) override { calls.push_back("fatal " + e.message); }

private:
    const QV::XMLLocator* m_locator = nullptr;
};

const char kDocument[] = "<?xml version=\"1.0\"?>\n"
                         "<!DOCTYPE deck [<!ATTLIST card set CDATA \"core\">]>\n"
                         "<deck name=\"Red\" xmlns:x=\"urn:x\">\n"
                         "  <!-- starter -->\n"
                         "  <card id=\"1\" x:art=\"a.png\">Bolt &amp; <![CDATA[<fire>]]></card>\n"
                         "  <?layout fan?>\n"
                         "  <card id=\"2\"/>\n"
                         "</deck>";

// The XML declaration yields no entry, and whitespace between tags counts as text. xmlns:x shows
// up as an ordinary attribute with uri left empty, and the defaulted set=core follows the
// attributes written in the tag.
const std::vector<std::string> kExpected = {
    "locator deck.xml",
    "startDocument",
    "startDTD deck",
    "attlist card set CDATA core",
    "endDTD",
    "start deck local=deck uri= name=Red xmlns:x=urn:x",
    "text \n  ",
    "comment  starter ",
    "text \n  ",
    "start card local=card uri= id=1 x:art=a.png set=core",
    "text Bolt & ",
    "startCDATA",
    "text <fire>",
    "endCDATA",
    "end card",
    "text \n  ",
    "pi layout fan",
    "text \n  ",
    "start card local=card uri= id=2 set=core",
    "end card",
    "text \n",
    "end deck",
    "endDocument",
};

TEST(XmlHandler, NarrowAndWideGetTheSameEventsInDocumentOrder)
{
    Recorder<std::string> narrow;
    // The minus one leaves out the literal's terminating zero, which would otherwise be passed as
    // part of the document.
    ASSERT_EQ(XML2_Parse(kDocument, sizeof kDocument - 1, narrow, "deck.xml"), 0);
    EXPECT_EQ(narrow.calls, kExpected);
    EXPECT_EQ(narrow.lines, (std::vector<int>{3, 5, 7}));

    Recorder<std::wstring> wide;
    ASSERT_EQ(XML2_Parse(kDocument, sizeof kDocument - 1, wide, "deck.xml"), 0);
    EXPECT_EQ(wide.calls, kExpected);
}

// Reads one start tag's attributes through the interface a handler sees.
template <class T>
struct AttributeProbe : QV::XMLHandler<T> {
    // The start values show whether the callback ran: -1 is no possible count, and the indices use
    // -2 because -1 is the expected answer for a missing name.
    int count = -1, indexOfB = -2, indexOfMissing = -2, indexByLocal = -2;
    T nameAt1, valueAt1, valueOfA, outOfRange, local0, type0;
    void startElement(const T&, const T&, const T&, const QV::XMLAttributes<T>& a) override
    {
        count = a.getLength();
        nameAt1 = a.getQName(1);
        valueAt1 = a.getValue(1);
        // Looking up a fresh copy means the match has to come from the text, not from the identity
        // of the string object.
        indexOfB = a.getIndex(T(nameAt1));
        // The count-and-character constructor builds "z" for both string types, where a narrow
        // literal would not convert to std::wstring.
        indexOfMissing = a.getIndex(T(1, 'z'));
        valueOfA = a.getValue(a.getQName(0));
        // Index 7 lies past the two attributes; the test expects empty text rather than a failure.
        outOfRange = a.getValue(7);
        local0 = a.getLocalName(0);
        type0 = a.getType(0);
        indexByLocal = a.getIndexByLocalName(local0);
    }
};

TEST(XmlHandler, AttributesByIndexAndByName)
{
    // The ss prefix is not declared, yet the parse has to succeed and give "a" as the local name.
    // The second value checks that entities are decoded before a handler sees them.
    const char text[] = "<r ss:a='1' b='x&lt;y'/>";
    AttributeProbe<std::string> probe;
    ASSERT_EQ(XML2_Parse(text, probe), 0);
    EXPECT_EQ(probe.count, 2);
    EXPECT_EQ(probe.nameAt1, "b");
    EXPECT_EQ(probe.valueAt1, "x<y");
    EXPECT_EQ(probe.indexOfB, 1);
    EXPECT_EQ(probe.indexOfMissing, -1);
    EXPECT_EQ(probe.valueOfA, "1");
    EXPECT_EQ(probe.outOfRange, "");
    EXPECT_EQ(probe.local0, "a");
    EXPECT_EQ(probe.indexByLocal, 0);
    EXPECT_EQ(probe.type0, "CDATA");
}

TEST(XmlHandler, WideFormDecodesNonAsciiIncludingAboveTheBasicPlane)
{
    // U+00FC, U+0436 and U+1F0A1 (a playing card), as UTF-8.
    const char text[] = "<karte name='\xC3\xBC\xD0\xB6'>\xF0\x9F\x82\xA1</karte>";
    struct : QV::XMLHandler<std::wstring> {
        std::wstring name, body;
        void startElement(const std::wstring&, const std::wstring&, const std::wstring&,
                          const QV::XMLAttributes<std::wstring>& a) override
        {
            name = a.getValue(0);
        }
        // Appends because character data may arrive in several pieces.
        void characters(const std::wstring& t) override { body += t; }
    } handler;
    ASSERT_EQ(XML2_Parse(text, handler), 0);
    EXPECT_EQ(handler.name, std::wstring({wchar_t(0xFC), wchar_t(0x436)}));
    // Expecting a single element relies on a 32-bit wchar_t, since U+1F0A1 does not fit in 16
    // bits.
    EXPECT_EQ(handler.body, std::wstring(1, wchar_t(0x1F0A1)));
}

TEST(XmlHandler, RepeatedAttributeIsMalformed)
{
    Recorder<std::string> handler;
    EXPECT_NE(XML2_Parse("<r a='1' a='2'/>", handler), 0);
    // The error shows both in the result code and as the last event, so no endDocument may follow
    // it.
    EXPECT_EQ(handler.calls.back(), "fatal duplicate attribute");
}

TEST(XmlHandler, DetachedInterfacesReceiveNothing)
{
    Recorder<std::string> handler;
    handler.SetLexicalHandler(nullptr);
    ASSERT_EQ(XML2_Parse(kDocument, handler), 0);
    for (const auto& call : handler.calls)
        EXPECT_EQ(call.find("comment"), std::string::npos) << call;

    // Drops the first parse's events, so an empty list afterwards proves that the second parse
    // delivered nothing.
    handler.calls.clear();
    handler.ResetInterfaces();
    // With no interface attached the document is still parsed and still has to return 0.
    ASSERT_EQ(XML2_Parse(kDocument, handler), 0);
    EXPECT_TRUE(handler.calls.empty());
    EXPECT_EQ(handler.Interfaces().contentHandler, nullptr);
}

TEST(XmlHandler, ContentCanBeRoutedToAnotherHandler)
{
    Recorder<std::string> front, content;
    // Only content events move to the other handler; comments belong to the lexical interface,
    // which stays with front.
    front.SetContentHandler(&content);
    ASSERT_EQ(XML2_Parse("<a><!--c--></a>", front), 0);
    EXPECT_EQ(front.calls, (std::vector<std::string>{"comment c"}));
    EXPECT_EQ(content.calls.size(), 5u); // locator, startDocument, start, end, endDocument
}

TEST(XmlHandler, LocatorIsSetOnlyDuringTheParse)
{
    struct : QV::XMLHandler<std::string> {
        int line = 0;
        bool seen = false;
        void endElement(const std::string&, const std::string&, const std::string&) override
        {
            seen = Locator() != nullptr;
            // Two newlines precede the end tag, so 3 is expected; -1 would mean there was no
            // locator during the callback.
            line = Locator() ? Locator()->getLineNumber() : -1;
        }
    } handler;
    ASSERT_EQ(XML2_Parse("<a>\n\n</a>", handler), 0);
    EXPECT_TRUE(handler.seen);
    EXPECT_EQ(handler.line, 3);
    EXPECT_EQ(handler.Locator(), nullptr);
}

} // namespace
