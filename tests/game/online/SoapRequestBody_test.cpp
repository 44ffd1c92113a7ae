// SOAP bodies (one line, escaped text and attributes) and the reading of one value from an
// answer by a path of qualified names, including hostile and malformed answers.
#include "game/online/SoapRequestBody.h"
#include "game/online/WebRequest.h"

#include <gtest/gtest.h>

#include <string>

using namespace QV;

// Covers both directions of a SOAP exchange with no network: text is escaped and written as nested
// elements, the result is opened as a POST, and single values are read out of fixed answers by
// path. The reading tests preset their output to "unchanged", which shows that a failed read
// leaves the caller's string alone. Requests are either opened and inspected or filled by hand,
// and none is started.
TEST(SoapRequestBody, EscapesEveryMarkupCharacterAndDropsControls)
{
    // Escaping is not repeatable: a second pass would turn &amp; into &amp;amp;, so a text must go
    // through it once only. Tab, line feed and carriage return are kept, while the other control
    // characters here, DEL among them, vanish without a replacement.
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"Tom & Jerry <3", "Tom &amp; Jerry &lt;3"},
        {"&amp;", "&amp;amp;"}, // typed by a player, it must arrive as typed
        {"a>b\"c'd", "a&gt;b&quot;c&apos;d"},
        {"tab\tline\nret\r", "tab\tline\nret\r"},
        {"bell\x07nul\x1f del\x7f", "bellnul del"},
        {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"}, // UTF-8 passes unchanged
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoapRequestBody::Escape(c.text), c.escaped) << c.text;
    // Null counts as empty text.
    EXPECT_EQ(SoapRequestBody::Escape(static_cast<const char*>(nullptr)), "");
}

TEST(SoapRequestBody, WritesOneLineOfNestedElements)
{
    SoapRequestBody body;
    EXPECT_TRUE(body.TagOpen("s:Envelope", {{"xmlns:s", SOAP_ENVELOPE_NAMESPACE}}));
    EXPECT_TRUE(body.TagOpen("s:Body"));
    EXPECT_TRUE(body.TagOpen("a:K"));
    // The number lands inside a:K, the innermost open element, so it has to be written before the
    // TagClose below.
    body.Stream() << 42;
    EXPECT_TRUE(body.TagClose());
    // An attribute with a null value is dropped together with its name, and those after it are
    // still written.
    EXPECT_TRUE(body.TagOpen("a:N", {{"note", "x\"y&z"}, {"skipped", nullptr}, {"after", "1"}}));
    body.Text("<me>");
    // Closes what is still open from the inside out: a:N, s:Body, then s:Envelope. a:K was closed
    // earlier.
    body.CloseAll();
    EXPECT_EQ(body.Str(), "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><a:K>42</a:K>"
                          "<a:N note=\"x&quot;y&amp;z\">&lt;me&gt;</a:N></s:Body></s:Envelope>");
    // Nothing is open any more, so closing fails, and a null name is refused without adding to the
    // open count.
    EXPECT_FALSE(body.TagClose());
    EXPECT_FALSE(body.TagOpen(nullptr));
    EXPECT_EQ(body.OpenCount(), 0u);
}

TEST(SoapRequestBody, OpensAPostWithTheTwoHeadersInOrder)
{
    SoapRequestBody body;
    body.TagOpen("x");
    // The element is closed before the request is opened, so that the body it receives is
    // complete.
    body.CloseAll();
    WebRequest request;
    // The action is passed bare and gains its quotes here. The last argument becomes the request's
    // restorable flag.
    SoapRequest_Open(request, body, "https://h/MetricService.svc", "M/I/RM", true);
    EXPECT_EQ(request.state, WebRequest::Ready);
    EXPECT_EQ(request.method, WebRequest::POST);
    EXPECT_TRUE(request.restorable);
    EXPECT_EQ(request.headerNames, (std::vector<std::string>{"Content-Type", "SOAPAction"}));
    EXPECT_EQ(request.headerValues, (std::vector<std::string>{"text/xml; charset=utf-8", "\"M/I/RM\""}));
    EXPECT_EQ(std::string(request.body.begin(), request.body.end()), "<x></x>");
}

namespace {
// Holds the awkward shapes in one answer: an escaped character, repeated elements, text on both
// sides of a child, and an empty element.
const char* const kAnswer =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
    "<GetKeyResponse xmlns=\"L\"><GetKeyResult>abc&amp;def</GetKeyResult><a:Stores xmlns:a=\"x\">"
    "<a:Store><a:Name>One</a:Name></a:Store><a:Store><a:Name>Two</a:Name></a:Store></a:Stores>"
    "<Parent>before<Child>inner</Child>after</Parent><Empty></Empty></GetKeyResponse></s:Body></s:Envelope>";
}

TEST(SoapResponse, ReadsTheTextAtAPathOfQualifiedNames)
{
    // A path yields only the element's own text: Parent gives "before" plus "after" without the
    // child's "inner". An element with no text counts as not found, just like a missing one.
    struct Case {
        const char* path;
        bool found;
        const char* value;
    } cases[] = {
        // A reference splits the text into several blocks; all of them are joined.
        {"/s:Envelope/s:Body/GetKeyResponse/GetKeyResult", true, "abc&def"},
        {"/s:Envelope/s:Body/GetKeyResponse/a:Stores/a:Store/a:Name", true, "One"}, // the first only
        {"/s:Envelope/s:Body/GetKeyResponse/Parent", true, "beforeafter"},
        {"/s:Envelope/s:Body/GetKeyResponse/Parent/Child", true, "inner"},
        {"/s:Envelope/s:Body/GetKeyResponse/Empty", false, ""},
        {"/S:Envelope/S:Body/GetKeyResponse/GetKeyResult", false, ""}, // prefixes are exact
        {"/s:Envelope/s:Body/GetKeyResponse/Missing", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string value = "unchanged";
        EXPECT_EQ(SoapResponse_GetXMLValueFromText(value, c.path, kAnswer), c.found) << c.path;
        EXPECT_EQ(value, c.found ? c.value : "unchanged") << c.path;
    }
}

TEST(SoapResponse, NeedsAnOkStatusAndAWellFormedSafeDocument)
{
    const char* const path = "/s:Envelope/s:Body/IDResponse/IDResult";
    // The s prefix is never declared in these answers, yet the good row is read, so a prefix is
    // simply part of the name. The status must be 200 under HTTP/1.1; the same body under 1.0 is
    // refused. In the malformed row the value stands before the broken tag and is still not
    // returned. Both rows that declare entities are refused, even the one whose text would come to
    // just 50 letters.
    struct Case {
        const char* name;
        const char* status;
        std::string body;
        bool found;
    } cases[] = {
        {"good", "HTTP/1.1 200 OK", "<s:Envelope><s:Body><IDResponse><IDResult>v</IDResult></IDResponse></s:Body></s:Envelope>",
         true},
        {"status 500", "HTTP/1.1 500 Internal Server Error",
         "<s:Envelope><s:Body><IDResponse><IDResult>v</IDResult></IDResponse></s:Body></s:Envelope>", false},
        {"HTTP/1.0", "HTTP/1.0 200 OK", "<s:Envelope><s:Body><IDResponse><IDResult>v</IDResult></IDResponse></s:Body></s:Envelope>",
         false},
        {"no body", "HTTP/1.1 200 OK", "", false},
        {"malformed", "HTTP/1.1 200 OK", "<s:Envelope><s:Body><IDResponse><IDResult>v</IDResponse>", false},
        {"entity expansion", "HTTP/1.1 200 OK",
         "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
         "<s:Envelope><s:Body><IDResponse><IDResult>&b;</IDResult></IDResponse></s:Body></s:Envelope>",
         false},
        {"external entity", "HTTP/1.1 200 OK",
         "<?xml version=\"1.0\"?><!DOCTYPE s:Envelope [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<s:Envelope><s:Body><IDResponse><IDResult>&x;</IDResult></IDResponse></s:Body></s:Envelope>",
         false},
    };
    for (const Case& c : cases) {
        // Only the status line and the response are filled in, and the good row needs nothing
        // more; the request's state plays no part.
        WebRequest request;
        request.statusLine = c.status;
        request.response.assign(c.body.begin(), c.body.end());
        std::string value = "unchanged";
        EXPECT_EQ(SoapResponse_GetXMLValue(value, path, request), c.found) << c.name;
        EXPECT_EQ(value, c.found ? "v" : "unchanged") << c.name;
    }
}
