// The engine's XML node tree, for readers that walk a document rather than follow its events
// (the material library). A tree holds a document node whose one child is the root element; each
// element keeps its wide name, its attributes, its child elements in order and its own text (the
// character data directly inside it, pieces joined). Attributes are kept as read and decoded
// into wide name and value pairs on first use (qv_XmlNode_ParseAttributes).
// A tree belongs to its loader and is freed with qv_XmlTree_Free; nodes live as long as the tree.
// A tree is not safe to use from two threads while attributes are first being parsed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct qvXmlAttribute {
    std::wstring name;
    std::wstring value;
};

struct qvXmlNode {
    std::wstring name; // empty for the document node
    std::wstring text;
    std::vector<std::unique_ptr<qvXmlNode>> children;
    qvXmlNode* parent = nullptr;
    std::vector<qvXmlAttribute> attributes; // filled by qv_XmlNode_ParseAttributes
    std::vector<std::string> rawAttributes; // UTF-8 name, value, name, value ...
    bool attributesParsed = false;
};

struct qvXmlTree {
    qvXmlNode document;
    std::string source; // the path or source name it was read from
};

// The whole file as a tree, or null when it cannot be opened or is malformed (reported by the
// XML layer with file, line and element).
qvXmlTree* qv_XmlTree_Load(const char* path);
// The same from a text in memory; the source name labels reports.
qvXmlTree* qv_XmlTree_Parse(const char* text, std::size_t length, const char* sourceName = nullptr);
// Frees a tree and every node; null is ignored.
void qv_XmlTree_Free(qvXmlTree* tree);
// The root element, null for a null tree.
qvXmlNode* qv_XmlTree_Root(qvXmlTree* tree);

// Decodes the node's attributes the first time and gives them; later calls give the same list.
const std::vector<qvXmlAttribute>& qv_XmlNode_ParseAttributes(qvXmlNode* node);
// The value of the named attribute, or null when the element has none by that name.
const std::wstring* qv_XmlNode_GetAttribute(qvXmlNode* node, const wchar_t* name);

// The first child element of parent named name (UTF-8, compared exactly), or null.
qvXmlNode* qv_XmlNode_FindChild(qvXmlNode* parent, const char* name);
// The first child element of parent named name after the child 'after' (null: from the first).
// A null parent means the document node, whose child is the root element; 'after' must be a
// child of parent, else the result is null.
qvXmlNode* qv_XmlNode_FindChildW(qvXmlTree* document, qvXmlNode* parent, const wchar_t* name,
                                 qvXmlNode* after);

// Copies the element's text into a narrow buffer of limit characters, the terminator included;
// each character of code 255 or more becomes a blank. The buffer is always terminated (limit at
// least 1). False when the text had to be cut to limit - 1 characters, or for a null element or
// buffer. The document is accepted for callers that pass it; the element alone holds its text.
bool qv_XmlNode_GetText(qvXmlTree* document, qvXmlNode* element, char* buffer, std::size_t limit);
// True when the element's text, of at most 63 characters, is exactly one decimal integer within
// the range of int: white space around it and a leading sign are allowed, nothing else ("12",
// " -7 ", "+5"; not "1 2", "0x10", "12a"). Otherwise out becomes 0 and the result is false.
bool qv_XmlNode_GetInt(qvXmlNode* element, int* out);
