// The SAX handler base of every XML reader in the engine. A reader derives from
// QV::XMLHandler<std::string> (names, attributes and text as UTF-8) or
// QV::XMLHandler<std::wstring> (decoded to wide characters) and overrides only the events it
// needs; every operation has an empty default. XML2_Parse and XML2_Load (Xml.h) drive it over
// expat, delivering events in document order.
// Namespace prefixes are not resolved: the namespace URI is always empty, the qualified name is
// the name as written ("ss:Index") and the local name is the part after the prefix ("Index").
// The references handed to an event (names, attributes, text) are only valid during that call.
// External entities are never loaded, so the parser never consults an EntityResolver.
#pragma once

#include <string>
#include <vector>

namespace QV {

// The position of the event being delivered. Valid from setDocumentLocator until endDocument.
class XMLLocator {
public:
    virtual ~XMLLocator() = default;
    virtual int getLineNumber() const = 0;              // 1-based
    virtual int getColumnNumber() const = 0;            // 1-based
    virtual const std::string& getSystemId() const = 0; // the file or source name
};

// One parse error or warning: where it happened and why.
struct XMLParseError {
    std::string file; // source name given to the parser
    int line = 0;
    int column = 0;
    std::string element; // innermost open element, "" at the top level
    std::string message;
};

// The attributes of one start tag, in the order written. Index lookups outside 0..getLength()-1
// give an empty text.
template <class T>
class XMLAttributes {
public:
    int getLength() const { return m_count; }
    const T& getQName(int index) const;
    const T& getLocalName(int index) const;
    const T& getURI(int index) const;  // always empty (no namespace processing)
    const T& getType(int index) const; // "CDATA" (the parser does not validate)
    const T& getValue(int index) const;
    // The index of an attribute by its qualified name, or -1 when the tag has none.
    int getIndex(const T& qName) const;
    // The index by local name, ignoring any prefix ("Index" finds "ss:Index"), or -1.
    int getIndexByLocalName(const T& localName) const;
    // The value by qualified name, empty when absent.
    const T& getValue(const T& qName) const;

    // Filled by the parser; the slots' storage is reused from tag to tag.
    struct Slot {
        T qName, localName, value;
        bool prefixed = false; // localName is set only for a prefixed name, else it is qName
    };
    void clear() { m_count = 0; }
    Slot& append();

private:
    std::vector<Slot> m_slots;
    int m_count = 0;
    static const T s_empty;
    static const T s_cdata;
};

// ---- the SAX2 interfaces ---------------------------------------------------------------------
template <class T>
class EntityResolver {
public:
    virtual ~EntityResolver() = default;
    // Kept for handlers written against SAX2; the parser never loads an external entity and so
    // never asks. Answering true would change nothing.
    virtual bool resolveEntity(const T& /*publicId*/, const T& /*systemId*/) { return false; }
};

template <class T>
class DTDHandler {
public:
    virtual ~DTDHandler() = default;
    virtual void notationDecl(const T& /*name*/, const T& /*publicId*/, const T& /*systemId*/) {}
};

template <class T>
class ContentHandler {
public:
    virtual ~ContentHandler() = default;
    virtual void setDocumentLocator(const XMLLocator& /*locator*/) {}
    virtual void startDocument() {}
    virtual void endDocument() {}
    virtual void startElement(const T& /*namespaceURI*/, const T& /*localName*/, const T& /*qName*/,
                              const XMLAttributes<T>& /*attributes*/) {}
    virtual void endElement(const T& /*namespaceURI*/, const T& /*localName*/, const T& /*qName*/) {}
    // Text may arrive in several pieces; a reader that wants an element's whole text joins them.
    virtual void characters(const T& /*text*/) {}
    virtual void processingInstruction(const T& /*target*/, const T& /*data*/) {}
    // A reference to an entity that was declared outside the document and therefore not read.
    virtual void skippedEntity(const T& /*name*/) {}
};

template <class T>
class ErrorHandler {
public:
    virtual ~ErrorHandler() = default;
    virtual void warning(const XMLParseError& /*error*/) {}
    virtual void error(const XMLParseError& /*error*/) {}
    // The document is malformed or refused; no event follows.
    virtual void fatalError(const XMLParseError& /*error*/) {}
};

template <class T>
class LexicalHandler {
public:
    virtual ~LexicalHandler() = default;
    virtual void startDTD(const T& /*name*/, const T& /*publicId*/, const T& /*systemId*/) {}
    virtual void endDTD() {}
    virtual void startCDATA() {}
    virtual void endCDATA() {}
    virtual void comment(const T& /*text*/) {}
};

template <class T>
class DeclHandler {
public:
    virtual ~DeclHandler() = default;
    virtual void attributeDecl(const T& /*elementName*/, const T& /*attributeName*/, const T& /*type*/,
                               const T& /*defaultValue*/) {}
};

// Where the parser sends each family of events. A handler routes all of them to itself; it may
// send a family elsewhere or nowhere (null) with the setters.
template <class T>
struct XMLInterfaces {
    EntityResolver<T>* entityResolver = nullptr;
    DTDHandler<T>* dtdHandler = nullptr;
    ContentHandler<T>* contentHandler = nullptr;
    ErrorHandler<T>* errorHandler = nullptr;
    LexicalHandler<T>* lexicalHandler = nullptr;
    DeclHandler<T>* declHandler = nullptr;
};

template <class T>
class XMLHandler : public EntityResolver<T>,
                   public DTDHandler<T>,
                   public ContentHandler<T>,
                   public ErrorHandler<T>,
                   public LexicalHandler<T>,
                   public DeclHandler<T> {
public:
    using string_type = T;

    XMLHandler();
    ~XMLHandler() override;
    XMLHandler(const XMLHandler&) = delete;
    XMLHandler& operator=(const XMLHandler&) = delete;

    const XMLInterfaces<T>& Interfaces() const { return m_interfaces; }
    void SetContentHandler(ContentHandler<T>* handler) { m_interfaces.contentHandler = handler; }
    void SetErrorHandler(ErrorHandler<T>* handler) { m_interfaces.errorHandler = handler; }
    void SetLexicalHandler(LexicalHandler<T>* handler) { m_interfaces.lexicalHandler = handler; }
    void SetDTDHandler(DTDHandler<T>* handler) { m_interfaces.dtdHandler = handler; }
    void SetDeclHandler(DeclHandler<T>* handler) { m_interfaces.declHandler = handler; }
    void SetEntityResolver(EntityResolver<T>* handler) { m_interfaces.entityResolver = handler; }

    // Detaches every interface, so a parse still running delivers nothing more to this object.
    // The destructor runs it.
    void ResetInterfaces();

    // The locator of the parse in progress, null outside one (set by the parser whatever
    // setDocumentLocator does).
    const XMLLocator* Locator() const { return m_locator; }

private:
    friend struct XMLParserAccess;
    XMLInterfaces<T> m_interfaces;
    const XMLLocator* m_locator = nullptr;
};

using XMLHandlerNarrow = XMLHandler<std::string>;
using XMLHandlerWide = XMLHandler<std::wstring>;

} // namespace QV

// The attributes as name, value, name, value, ..., nullptr: the list that element handlers written
// against C parsers take. The pointers are valid only as long as the event's attributes.
inline void qv_XML_NameValueList(const QV::XMLAttributes<std::string>& attributes, std::vector<const char*>& list)
{
    list.clear();
    for (int i = 0; i < attributes.getLength(); ++i) {
        list.push_back(attributes.getQName(i).c_str());
        list.push_back(attributes.getValue(i).c_str());
    }
    list.push_back(nullptr);
}
