// SOAP 1.1 request bodies and the reading of one value from an answer. SoapRequestBody writes
// elements onto a text stream, one line with no declaration, and remembers which are open;
// SoapResponse_GetXMLValue reads the text of one element, named by a slash path of qualified
// names ("/s:Envelope/s:Body/IDResponse/IDResult"), from a completed request's answer through
// the engine's hardened XML layer (no DOCTYPE, no external entity).
#pragma once

#include "engine/data/XmlHandler.h"

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace QV {

struct WebRequest;

constexpr const char* SOAP_ENVELOPE_NAMESPACE = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* SOAP_CONTENT_TYPE = "text/xml; charset=utf-8";

class SoapRequestBody {
public:
    struct Attribute {
        const char* name;
        const char* value;
    };

    // Writes the start tag; attribute values are escaped. Stops at the first attribute whose
    // name or value is absent. An absent name writes nothing and returns false.
    bool TagOpen(const char* name, std::initializer_list<Attribute> attributes = {});
    bool TagClose();
    // Closes every open element, innermost first.
    void CloseAll();
    // Writes a text value, escaped.
    SoapRequestBody& Text(const std::string& text);

    // Text made safe for element content and attribute values: the five markup characters
    // become references (every "&" among them, so a typed "&amp;" arrives as typed), control
    // characters other than tab, line feed and carriage return are dropped.
    static std::string Escape(const char* text);
    static std::string Escape(const std::string& text) { return Escape(text.c_str()); }

    std::ostringstream& Stream() { return m_stream; }
    std::string Str() const { return m_stream.str(); }
    std::size_t OpenCount() const { return m_open.size(); }

private:
    std::ostringstream m_stream;
    std::vector<std::string> m_open;
};

// Builds a POST request from the body with the two SOAP headers (Content-Type, then the action
// in double quotes).
void SoapRequest_Open(WebRequest& request, const SoapRequestBody& body, const char* url, const char* action,
                      bool restorable = false);

// The text of the element at the path in a completed request's answer: false, with the value
// unchanged, for a status other than "HTTP/1.1 200", no answer, a malformed or refused document,
// or a path that never occurs. Every character block up to the element's end tag is joined.
bool SoapResponse_GetXMLValue(std::string& value, const char* path, const WebRequest& request);
// The same over a document text.
bool SoapResponse_GetXMLValueFromText(std::string& value, const char* path, const std::string& text);

class SOAPResponseXMLHandler : public XMLHandler<std::string> {
public:
    explicit SOAPResponseXMLHandler(const std::string& path);
    bool Value(std::string& out) const;

    void startElement(const std::string& namespaceURI, const std::string& localName, const std::string& qName,
                      const XMLAttributes<std::string>& attributes) override;
    void endElement(const std::string& namespaceURI, const std::string& localName, const std::string& qName) override;
    void characters(const std::string& text) override;

private:
    std::string m_current;
    std::string m_wanted;
    std::string m_value;
    bool m_found = false;
    bool m_closed = false; // the wanted element has ended: later ones are not read
};

} // namespace QV
