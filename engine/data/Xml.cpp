// The expat driver behind XML2_Parse and XML2_Load. One driver object lives for one parse; it
// converts expat's UTF-8 callbacks into the handler's string type, reusing its buffers from event
// to event so the layer adds little over expat itself.
#include "engine/data/Xml.h"

#include "engine/data/File.h"

#include "engine/system/Console.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Log.h"
#include "engine/system/Memory.h"
#include "engine/system/Utf.h"

#include <expat.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace QV {

// Driver sits in an unnamed namespace, which a header cannot name as a friend. This struct can be
// named there and sets the handler's locator on the driver's behalf.
struct XMLParserAccess {
    template <class T>
    static void SetLocator(XMLHandler<T>& handler, const XMLLocator* locator)
    {
        handler.m_locator = locator;
    }
};

} // namespace QV

namespace {

using QV::XMLParseError;

// One record per thread, so parallel parses do not overwrite each other's faults.
thread_local XMLParseError t_lastError;

void assignText(std::string& out, const char* text, size_t length)
{
    out.resize(length);
    std::memcpy(out.data(), text, length);
}

// expat hands out well-formed UTF-8 only, so the ASCII fast path and the decoder cover it all.
void assignText(std::wstring& out, const char* text, size_t length)
{
    out.resize(length);
    wchar_t* w = out.data();
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x80) {
            *w++ = wchar_t(c);
            ++p;
        } else {
            *w++ = wchar_t(qv_Utf8Next(p, end));
        }
    }
    out.resize(size_t(w - out.data()));
}

// expat passes null for parts a document leaves out, such as a public id or a default value; the
// handler sees an empty string instead.
template <class T>
void assignText(T& out, const char* text)
{
    assignText(out, text ? text : "", text ? std::strlen(text) : 0);
}

// One pass over a name: its length and where the part after a prefix starts (0 without one).
struct NameParts {
    size_t length = 0;
    size_t local = 0;
};

// For "xs:element" the length is 10 and the local part starts at 3. Only the first colon counts,
// so "a:b:c" splits into "a" and "b:c".
NameParts splitName(const char* name)
{
    NameParts parts;
    const char* p = name;
    for (; *p; ++p)
        if (*p == ':' && parts.local == 0)
            parts.local = size_t(p - name) + 1;
    parts.length = size_t(p - name);
    return parts;
}

// Stands between one expat parser and one handler. The static callbacks get the driver back from
// expat's user pointer, convert the arguments into member buffers and pass them to whichever
// interface is set; an event whose interface is null is dropped. It is also the locator the
// handler may ask for its position during the parse.
template <class T>
class Driver final : public QV::XMLLocator {
public:
    Driver(QV::XMLHandler<T>& handler, const char* sourceName)
        : m_handler(handler), m_source(sourceName ? sourceName : "(memory)")
    {
    }

    int Run(const char* text, size_t length);

    int getLineNumber() const override { return int(XML_GetCurrentLineNumber(m_parser)); }
    // expat counts columns from 0 and lines from 1, so only the column is raised by one.
    int getColumnNumber() const override { return int(XML_GetCurrentColumnNumber(m_parser)) + 1; }
    const std::string& getSystemId() const override { return m_source; }

private:
    // Fetched anew for each event, so a handler that changes its interfaces in the middle of a
    // parse is obeyed from the next event on.
    const QV::XMLInterfaces<T>& routes() const { return m_handler.Interfaces(); }
    // Sets m_qName and gives the local name: m_qName itself when the name has no prefix.
    const T& localName(const char* name, NameParts parts)
    {
        assignText(m_qName, name, parts.length);
        if (parts.local == 0)
            return m_qName;
        assignText(m_localName, name + parts.local, parts.length - parts.local);
        return m_localName;
    }
    // Needs at least one open element; at depth 0 the index would wrap round to a huge value.
    const std::string& innermost() const { return m_open[size_t(m_depth - 1)]; }
    void install();
    void refuse(const char* reason);
    int fail();

    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL onEnd(void* self, const XML_Char* name);
    static void XMLCALL onText(void* self, const XML_Char* text, int length);
    static void XMLCALL onInstruction(void* self, const XML_Char* target, const XML_Char* data);
    static void XMLCALL onComment(void* self, const XML_Char* text);
    static void XMLCALL onStartCData(void* self);
    static void XMLCALL onEndCData(void* self);
    static void XMLCALL onStartDoctype(void* self, const XML_Char* name, const XML_Char* systemId,
                                       const XML_Char* publicId, int hasInternalSubset);
    static void XMLCALL onEndDoctype(void* self);
    static void XMLCALL onEntityDecl(void* self, const XML_Char* name, int isParameter,
                                     const XML_Char* value, int valueLength, const XML_Char* base,
                                     const XML_Char* systemId, const XML_Char* publicId,
                                     const XML_Char* notation);
    static void XMLCALL onNotationDecl(void* self, const XML_Char* name, const XML_Char* base,
                                       const XML_Char* systemId, const XML_Char* publicId);
    static void XMLCALL onAttlistDecl(void* self, const XML_Char* element, const XML_Char* attribute,
                                      const XML_Char* type, const XML_Char* defaultValue, int required);
    static void XMLCALL onSkippedEntity(void* self, const XML_Char* name, int isParameter);

    QV::XMLHandler<T>& m_handler;
    std::string m_source;
    XML_Parser m_parser = nullptr;
    std::string m_refusal;           // our own reason for stopping, else expat's applies
    std::vector<std::string> m_open; // names of the open elements, for reports; slots reused
    // How many entries of m_open are in use. The vector can be longer, as closing an element
    // lowers this count and leaves the slot for the next one.
    int m_depth = 0;
    std::string m_lastClosed; // the root, once closed: names the place of trailing junk
    // Scratch texts, overwritten by later events, so a handler must copy what it wants to keep.
    // m_empty is never filled and serves as the namespace URI of every element.
    T m_qName, m_localName, m_empty, m_text, m_a, m_b, m_c, m_d;
    QV::XMLAttributes<T> m_attributes;
};

template <class T>
void Driver<T>::install()
{
    // expat calls plain functions with no object of their own; this pointer is what each callback
    // casts back to its driver.
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, onStart, onEnd);
    XML_SetCharacterDataHandler(m_parser, onText);
    XML_SetProcessingInstructionHandler(m_parser, onInstruction);
    XML_SetCommentHandler(m_parser, onComment);
    XML_SetCdataSectionHandler(m_parser, onStartCData, onEndCData);
    XML_SetDoctypeDeclHandler(m_parser, onStartDoctype, onEndDoctype);
    XML_SetEntityDeclHandler(m_parser, onEntityDecl);
    XML_SetNotationDeclHandler(m_parser, onNotationDecl);
    XML_SetAttlistDeclHandler(m_parser, onAttlistDecl);
    XML_SetSkippedEntityHandler(m_parser, onSkippedEntity);
    // No external entity handler is installed, so expat reads nothing from outside the text;
    // parameter entities (the external DTD subset among them) are never parsed.
    XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

template <class T>
int Driver<T>::Run(const char* text, size_t length)
{
    // Cleared at the start, so a fault from an earlier parse does not linger after a successful
    // one.
    t_lastError = XMLParseError{};
    if (!text) {
        t_lastError.file = m_source;
        t_lastError.message = "no text";
        qv_Console_PrintLine("ERROR: XML: %s: no text to parse", m_source.c_str());
        return qv_Fail(QV_ERR_INVALID_PARAM);
    }
    // The limit also keeps the length within the int that XML_Parse takes: 64 << 20 is 67,108,864,
    // far below the int maximum. Like a null text, this refusal comes before any handler call,
    // fatalError included.
    if (length > QV_XML_MAX_INPUT_BYTES) {
        t_lastError.file = m_source;
        t_lastError.message = "text too large";
        qv_Console_PrintLine("ERROR: XML: %s: %zu bytes is more than the %zu accepted", m_source.c_str(),
                             length, QV_XML_MAX_INPUT_BYTES);
        qv_ScriptLog_Printf("ERROR: XML: %s: %zu bytes is more than the %zu accepted", m_source.c_str(),
                            length, QV_XML_MAX_INPUT_BYTES);
        return qv_Fail(QV_ERR_PARAMETER_RANGE);
    }
    // This parser does no namespace processing, so names arrive with their prefixes on and
    // splitName has to take them apart.
    m_parser = XML_ParserCreate(nullptr);
    if (!m_parser)
        return qv_Fail(QV_ERR_NO_MEMORY);
    install();

    // Set before startDocument, so the position can be asked for from the very first event.
    QV::XMLParserAccess::SetLocator(m_handler, this);
    if (auto* content = routes().contentHandler) {
        content->setDocumentLocator(*this);
        content->startDocument();
    }
    // The whole text goes in as the final piece, so a document that ends with elements still open
    // fails here and does not wait for more input.
    bool ok = XML_Parse(m_parser, text, int(length), XML_TRUE) == XML_STATUS_OK;
    int result = QV_OK;
    if (ok) {
        // endDocument is sent only after a successful parse. A handler must not count on it for
        // cleanup; after a fault it gets fatalError instead.
        if (auto* content = routes().contentHandler)
            content->endDocument();
        qv_SetLastError(QV_OK);
    } else {
        // Has to run while the parser exists, since the position and the error code are read from
        // it.
        result = fail();
    }
    // The driver dies soon after this call, so the handler's pointer is taken back. A locator kept
    // from setDocumentLocator must not be used once the parse has returned.
    QV::XMLParserAccess::SetLocator(m_handler, nullptr);
    XML_ParserFree(m_parser);
    m_parser = nullptr;
    return result;
}

template <class T>
void Driver<T>::refuse(const char* reason)
{
    // The first reason wins; a later refusal in the same parse does not replace it.
    if (m_refusal.empty())
        m_refusal = reason;
    // XML_FALSE makes the stop final and not a pause. XML_Parse then returns an error, which takes
    // Run into fail().
    XML_StopParser(m_parser, XML_FALSE);
}

template <class T>
int Driver<T>::fail()
{
    // Filled in place, so fatalError receives the very record that XML2_LastError returns
    // afterwards.
    XMLParseError& error = t_lastError;
    error.file = m_source;
    error.line = int(XML_GetCurrentLineNumber(m_parser));
    error.column = int(XML_GetCurrentColumnNumber(m_parser)) + 1;
    // A fault inside the document names the innermost open element, and one after the end names
    // the closed root. Before the first element both are missing, the name stays empty and the
    // shorter report is printed.
    if (m_depth > 0)
        error.element = m_open[size_t(m_depth - 1)];
    else
        error.element = m_lastClosed;
    // After a refusal expat itself knows only that parsing was aborted, so the driver's own reason
    // takes precedence.
    error.message = m_refusal.empty() ? XML_ErrorString(XML_GetErrorCode(m_parser)) : m_refusal;

    if (error.element.empty()) {
        qv_Console_PrintLine("ERROR: XML: %s line %d: %s", error.file.c_str(), error.line,
                             error.message.c_str());
        qv_ScriptLog_Printf("ERROR: XML: %s line %d: %s", error.file.c_str(), error.line,
                            error.message.c_str());
    } else {
        qv_Console_PrintLine("ERROR: XML: %s line %d, element <%s>: %s", error.file.c_str(), error.line,
                             error.element.c_str(), error.message.c_str());
        qv_ScriptLog_Printf("ERROR: XML: %s line %d, element <%s>: %s", error.file.c_str(), error.line,
                            error.element.c_str(), error.message.c_str());
    }
    if (auto* errors = routes().errorHandler)
        errors->fatalError(error);
    // Stored after fatalError returns, so the thread's last error is right even if the handler
    // made calls that changed it.
    return qv_Fail(QV_ERR_INVALID_PARAM);
}

template <class T>
void XMLCALL Driver<T>::onStart(void* self, const XML_Char* name, const XML_Char** attributes)
{
    auto& d = *static_cast<Driver*>(self);
    // Tested before the element is counted: with 1024 elements open, the 1025th level is refused.
    if (d.m_depth >= QV_XML_MAX_DEPTH) {
        d.refuse("elements nested too deeply");
        return;
    }
    const NameParts parts = splitName(name);
    // In <a><b/><c/></a> the names need two slots: c is written over b, reusing its memory. A slot
    // is added only when the nesting goes deeper than before.
    if (size_t(d.m_depth) == d.m_open.size())
        d.m_open.emplace_back();
    // Names are recorded even when no content handler is set, because fault reports and onEnd
    // depend on them.
    assignText(d.m_open[size_t(d.m_depth++)], name, parts.length);

    auto* content = d.routes().contentHandler;
    if (!content)
        return;
    d.m_attributes.clear();
    // expat gives names and values in turn, a[0] and a[1], with a null name closing the list.
    for (const XML_Char** a = attributes; a[0]; a += 2) {
        auto& slot = d.m_attributes.append();
        const NameParts attribute = splitName(a[0]);
        assignText(slot.qName, a[0], attribute.length);
        // Written for each attribute, because a reused slot may still hold the local name of an
        // earlier one. getLocalName looks at that text only when this flag is set.
        slot.prefixed = attribute.local != 0;
        if (slot.prefixed)
            assignText(slot.localName, a[0] + attribute.local, attribute.length - attribute.local);
        assignText(slot.value, a[1]);
    }
    // localName fills m_qName, and C++ leaves the order of evaluating arguments open. The call
    // therefore relies on m_qName being passed by reference and read only once the handler runs.
    content->startElement(d.m_empty, d.localName(name, parts), d.m_qName, d.m_attributes);
}

template <class T>
void XMLCALL Driver<T>::onEnd(void* self, const XML_Char* name)
{
    auto& d = *static_cast<Driver*>(self);
    // The open-element stack already holds this name, so its length costs nothing.
    const std::string& open = d.innermost();
    NameParts parts{open.size(), 0};
    // Lowering the depth erases nothing, so the reference to the name stays valid. Reaching 0
    // means the root has closed.
    if (--d.m_depth == 0)
        d.m_lastClosed = open;
    if (auto* content = d.routes().contentHandler) {
        // The prefix is searched for only when someone listens. In "xs:a" the colon is at 2, so
        // the local part starts at 3.
        const void* colon = std::memchr(name, ':', parts.length);
        parts.local = colon ? size_t(static_cast<const char*>(colon) - name) + 1 : 0;
        content->endElement(d.m_empty, d.localName(name, parts), d.m_qName);
    }
}

template <class T>
void XMLCALL Driver<T>::onText(void* self, const XML_Char* text, int length)
{
    auto& d = *static_cast<Driver*>(self);
    if (auto* content = d.routes().contentHandler) {
        // expat's text has no terminator, so the length must be used. One run of text may arrive
        // in several calls, for instance around line breaks, so handlers have to join the pieces.
        assignText(d.m_text, text, size_t(length));
        content->characters(d.m_text);
    }
}

template <class T>
void XMLCALL Driver<T>::onInstruction(void* self, const XML_Char* target, const XML_Char* data)
{
    auto& d = *static_cast<Driver*>(self);
    if (auto* content = d.routes().contentHandler) {
        assignText(d.m_a, target);
        assignText(d.m_b, data);
        content->processingInstruction(d.m_a, d.m_b);
    }
}

template <class T>
void XMLCALL Driver<T>::onComment(void* self, const XML_Char* text)
{
    auto& d = *static_cast<Driver*>(self);
    if (auto* lexical = d.routes().lexicalHandler) {
        assignText(d.m_a, text);
        lexical->comment(d.m_a);
    }
}

template <class T>
void XMLCALL Driver<T>::onStartCData(void* self)
{
    auto& d = *static_cast<Driver*>(self);
    // Only marks the border; the section's content still arrives through onText.
    if (auto* lexical = d.routes().lexicalHandler)
        lexical->startCDATA();
}

template <class T>
void XMLCALL Driver<T>::onEndCData(void* self)
{
    auto& d = *static_cast<Driver*>(self);
    if (auto* lexical = d.routes().lexicalHandler)
        lexical->endCDATA();
}

template <class T>
void XMLCALL Driver<T>::onStartDoctype(void* self, const XML_Char* name, const XML_Char* systemId,
                                       const XML_Char* publicId, int)
{
    auto& d = *static_cast<Driver*>(self);
    if (auto* lexical = d.routes().lexicalHandler) {
        assignText(d.m_a, name);
        // The handler takes the public id before the system id, the reverse of expat's order.
        assignText(d.m_b, publicId);
        assignText(d.m_c, systemId);
        lexical->startDTD(d.m_a, d.m_b, d.m_c);
    }
}

template <class T>
void XMLCALL Driver<T>::onEndDoctype(void* self)
{
    auto& d = *static_cast<Driver*>(self);
    if (auto* lexical = d.routes().lexicalHandler)
        lexical->endDTD();
}

// No engine format needs entities of its own, and every expansion bomb and external-entity
// trick starts with a declaration, so a declaration ends the parse before anything expands.
template <class T>
void XMLCALL Driver<T>::onEntityDecl(void* self, const XML_Char*, int, const XML_Char*, int,
                                     const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    // The parameter flag and the value are not looked at, so general and parameter entities are
    // refused alike, even when nothing refers to them.
    static_cast<Driver*>(self)->refuse("entity declarations are not accepted");
}

template <class T>
void XMLCALL Driver<T>::onNotationDecl(void* self, const XML_Char* name, const XML_Char*,
                                       const XML_Char* systemId, const XML_Char* publicId)
{
    auto& d = *static_cast<Driver*>(self);
    if (auto* dtd = d.routes().dtdHandler) {
        assignText(d.m_a, name);
        assignText(d.m_b, publicId);
        assignText(d.m_c, systemId);
        dtd->notationDecl(d.m_a, d.m_b, d.m_c);
    }
}

template <class T>
void XMLCALL Driver<T>::onAttlistDecl(void* self, const XML_Char* element, const XML_Char* attribute,
                                      const XML_Char* type, const XML_Char* defaultValue, int)
{
    auto& d = *static_cast<Driver*>(self);
    if (auto* decl = d.routes().declHandler) {
        assignText(d.m_a, element);
        assignText(d.m_b, attribute);
        assignText(d.m_c, type);
        // An attribute declared without a default gives an empty text. The required flag is not
        // passed on, so #IMPLIED and #REQUIRED look the same to the handler.
        assignText(d.m_d, defaultValue);
        decl->attributeDecl(d.m_a, d.m_b, d.m_c, d.m_d);
    }
}

template <class T>
void XMLCALL Driver<T>::onSkippedEntity(void* self, const XML_Char* name, int)
{
    auto& d = *static_cast<Driver*>(self);
    // Reached when a document names an external DTD, which is not read, and then refers to an
    // entity: its declaration might be there, so expat reports the reference as skipped and not as
    // an error.
    if (auto* content = d.routes().contentHandler) {
        assignText(d.m_a, name);
        content->skippedEntity(d.m_a);
    }
}

template <class T>
int parseWith(const char* text, size_t length, QV::XMLHandler<T>& handler, const char* sourceName)
{
    Driver<T> driver(handler, sourceName);
    return driver.Run(text, length);
}

template <class T>
int loadWith(const char* path, QV::XMLHandler<T>& handler)
{
    size_t size = 0;
    // A null path skips the load and ends in the "couldn't open" branch with an empty file name.
    void* block = path ? qv_File_LoadWhole(path, &size) : nullptr;
    // The last error is trusted only when a load was really tried; with a null path it would be
    // left over from some earlier call. It must be read before anything else can change it.
    if (!block && path && qv_GetLastError() == QV_ERR_PARAMETER_RANGE) {
        t_lastError = XMLParseError{};
        t_lastError.file = path;
        t_lastError.message = "file too large";
        qv_Console_PrintLine("ERROR: XML2_Load: '%s' is larger than %zu bytes", path, QV_FILE_LOAD_MAX);
        qv_ScriptLog_Printf("ERROR: XML2_Load: '%s' is larger than %zu bytes", path, QV_FILE_LOAD_MAX);
        return qv_Fail(QV_ERR_PARAMETER_RANGE);
    }
    if (!block) {
        t_lastError = XMLParseError{};
        t_lastError.file = path ? path : "";
        t_lastError.message = "couldn't open file";
        qv_Console_PrintLine("ERROR: XML2_Load: Couldn't open file '%s'", path ? path : "(null)");
        qv_ScriptLog_Printf("ERROR: XML2_Load: Couldn't open file '%s'", path ? path : "(null)");
        return qv_Fail(QV_ERR_NOT_FOUND);
    }
    // The file layer terminates the block; the parse is given the exact size, so a NUL inside
    // the file is still seen as the fault it is.
    int result = parseWith(static_cast<const char*>(block), size, handler, path);
    // Freed only after the parse, as expat reads straight from this block.
    qv_Mem_Free(block);
    return result;
}

} // namespace

int XML2_Parse(const char* text, size_t length, QV::XMLHandler<std::string>& handler, const char* sourceName)
{
    return parseWith(text, length, handler, sourceName);
}

int XML2_Parse(const char* text, size_t length, QV::XMLHandler<std::wstring>& handler, const char* sourceName)
{
    return parseWith(text, length, handler, sourceName);
}

int XML2_Parse(const char* text, QV::XMLHandler<std::string>& handler)
{
    // The length of a null text is taken as 0 without calling strlen, and Run then refuses the
    // null pointer itself.
    return parseWith(text, text ? std::strlen(text) : 0, handler, nullptr);
}

int XML2_Parse(const char* text, QV::XMLHandler<std::wstring>& handler)
{
    return parseWith(text, text ? std::strlen(text) : 0, handler, nullptr);
}

int XML2_Load(const char* path, QV::XMLHandler<std::string>& handler)
{
    return loadWith(path, handler);
}

int XML2_Load(const char* path, QV::XMLHandler<std::wstring>& handler)
{
    return loadWith(path, handler);
}

const QV::XMLParseError& XML2_LastError()
{
    // A reference to the thread's own record, which the next parse on this thread overwrites; copy
    // it to keep it.
    return t_lastError;
}
