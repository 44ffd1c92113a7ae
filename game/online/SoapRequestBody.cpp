#include "game/online/SoapRequestBody.h"

#include "engine/data/Xml.h"
#include "game/online/WebRequest.h"

namespace QV {

bool SoapRequestBody::TagOpen(const char* name, std::initializer_list<Attribute> attributes)
{
    if (!name) {
        NetLog(2, "SoapRequestBody::TagOpen - Invalid tag");
        return false;
    }
    m_stream << '<' << name;
    for (const Attribute& attribute : attributes) {
        if (!attribute.name || !attribute.value)
            break;
        m_stream << ' ' << attribute.name << "=\"" << Escape(attribute.value) << '"';
    }
    m_stream << '>';
    m_open.emplace_back(name);
    return true;
}

bool SoapRequestBody::TagClose()
{
    if (m_open.empty()) {
        NetLog(2, "SoapRequestBody::TagClose - No open tag");
        return false;
    }
    m_stream << "</" << m_open.back() << '>';
    m_open.pop_back();
    return true;
}

void SoapRequestBody::CloseAll()
{
    while (!m_open.empty())
        TagClose();
}

SoapRequestBody& SoapRequestBody::Text(const std::string& text)
{
    m_stream << Escape(text);
    return *this;
}

std::string SoapRequestBody::Escape(const char* text)
{
    std::string out;
    if (!text)
        return out;
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '&': out += "&amp;"; break;
        default:
            // XML 1.0 has no place for other control characters, even as references.
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
                break;
            out += static_cast<char>(c);
        }
    }
    return out;
}

void SoapRequest_Open(WebRequest& request, const SoapRequestBody& body, const char* url, const char* action,
                      bool restorable)
{
    WebRequest_OpenForText(request, body.Str(), WebRequest::POST, url, restorable);
    WebRequest_AddHeader(request, "Content-Type", SOAP_CONTENT_TYPE);
    WebRequest_AddHeader(request, "SOAPAction", std::string("\"") + (action ? action : "") + "\"");
}

SOAPResponseXMLHandler::SOAPResponseXMLHandler(const std::string& path) : m_wanted(path) {}

bool SOAPResponseXMLHandler::Value(std::string& out) const
{
    if (!m_found)
        return false;
    out = m_value;
    return true;
}

void SOAPResponseXMLHandler::startElement(const std::string&, const std::string&, const std::string& qName,
                                          const XMLAttributes<std::string>&)
{
    m_current += '/';
    m_current += qName;
}

void SOAPResponseXMLHandler::endElement(const std::string&, const std::string&, const std::string&)
{
    if (m_found && m_current == m_wanted)
        m_closed = true;
    const std::size_t slash = m_current.rfind('/');
    m_current.erase(slash == std::string::npos ? 0 : slash);
}

void SOAPResponseXMLHandler::characters(const std::string& text)
{
    if (m_closed || m_current != m_wanted)
        return;
    m_value += text;
    m_found = true;
}

bool SoapResponse_GetXMLValueFromText(std::string& value, const char* path, const std::string& text)
{
    SOAPResponseXMLHandler handler(path ? path : "");
    if (!text.empty() && XML2_Parse(text.data(), text.size(), handler, "web service answer") == 0 &&
        handler.Value(value))
        return true;
    NetLog(2, "SoapResponse_GetXMLValue - Failed to find value at path \"%s\"", path ? path : "");
    return false;
}

bool SoapResponse_GetXMLValue(std::string& value, const char* path, const WebRequest& request)
{
    if (!WebRequest_IsStatusOK(request) || request.response.empty()) {
        NetLog(2, "SoapResponse_GetXMLValue - Failed to find value at path \"%s\"", path ? path : "");
        return false;
    }
    const std::string text(request.response.begin(), request.response.end());
    return SoapResponse_GetXMLValueFromText(value, path, text);
}

} // namespace QV
