/*
 * Builds a node tree from the parser's narrow events and then answers lookups on it. TreeBuilder
 * keeps m_current on the innermost open element: a start tag adds a child and moves down to it, an
 * end tag moves back to the parent, and text collects in m_text until either happens. The load and
 * parse entry points pass the result through finish, which hands out a complete tree or null.
 * Attributes stay in UTF-8 until the first lookup on their node decodes them, so even a lookup may
 * modify the node.
 */
#include "engine/data/XmlTree.h"

#include "engine/data/Xml.h"
#include "engine/system/ErrorCodes.h"
#include "engine/system/Strings.h"
#include "engine/system/Utf.h"

#include <charconv>
#include <cstring>

namespace {

// Builds the tree from narrow events: names and text are widened once per node, attributes are
// kept raw until someone asks for them.
class TreeBuilder final : public QV::XMLHandler<std::string> {
public:
    explicit TreeBuilder(qvXmlTree& tree) : m_current(&tree.document) {}

    void startElement(const std::string&, const std::string&, const std::string& qName,
                      const QV::XMLAttributes<std::string>& attributes) override
    {
        auto node = std::make_unique<qvXmlNode>();
        node->name = qv_Utf8ToWStr(qName);
        node->parent = m_current;
        node->rawAttributes.reserve(size_t(attributes.getLength()) * 2);
        for (int i = 0; i < attributes.getLength(); ++i) {
            node->rawAttributes.push_back(attributes.getQName(i));
            node->rawAttributes.push_back(attributes.getValue(i));
        }
        // Taken before the move empties node. The node stays at this heap address while its
        // parent's vector grows, so parent pointers and m_current remain valid.
        qvXmlNode* child = node.get();
        m_current->children.push_back(std::move(node));
        // Text collected so far belongs to the parent, so it is flushed before m_current moves
        // down. For an element holding x, a child, then y, the parent's text ends up as xy.
        flushText();
        m_current = child;
    }

    void endElement(const std::string&, const std::string&, const std::string&) override
    {
        flushText();
        m_current = m_current->parent;
    }

    void characters(const std::string& text) override { m_text += text; }

private:
    // Text of an element may be split by its children; each run is appended to the element's
    // own text when the run ends.
    void flushText()
    {
        // Only the document node has no parent, so white space around the root element is dropped.
        if (!m_text.empty() && m_current->parent)
            m_current->text += qv_Utf8ToWStr(m_text);
        m_text.clear();
    }

    qvXmlNode* m_current;
    std::string m_text;
};

qvXmlTree* finish(qvXmlTree* tree, int result)
{
    // A failed parse can leave a half-built tree, which is freed here and never reaches the
    // caller.
    if (result != QV_OK || tree->document.children.empty()) {
        delete tree;
        return nullptr;
    }
    return tree;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

qvXmlTree* qv_XmlTree_Load(const char* path)
{
    auto* tree = new qvXmlTree;
    tree->source = path ? path : "";
    TreeBuilder builder(*tree);
    return finish(tree, XML2_Load(path, builder));
}

qvXmlTree* qv_XmlTree_Parse(const char* text, size_t length, const char* sourceName)
{
    auto* tree = new qvXmlTree;
    tree->source = sourceName ? sourceName : "(memory)";
    TreeBuilder builder(*tree);
    return finish(tree, XML2_Parse(text, length, builder, sourceName));
}

void qv_XmlTree_Free(qvXmlTree* tree)
{
    delete tree;
}

qvXmlNode* qv_XmlTree_Root(qvXmlTree* tree)
{
    return tree && !tree->document.children.empty() ? tree->document.children.front().get() : nullptr;
}

const std::vector<qvXmlAttribute>& qv_XmlNode_ParseAttributes(qvXmlNode* node)
{
    static const std::vector<qvXmlAttribute> none;
    if (!node)
        return none;
    // The flag is needed because an empty list may also mean an element without attributes. Once
    // decoded, the list is not changed again here, so references and value pointers taken from it
    // last as long as the node, provided the caller leaves it alone.
    if (!node->attributesParsed) {
        node->attributes.clear();
        for (size_t i = 0; i + 1 < node->rawAttributes.size(); i += 2)
            node->attributes.push_back({qv_Utf8ToWStr(node->rawAttributes[i]),
                                        qv_Utf8ToWStr(node->rawAttributes[i + 1])});
        node->rawAttributes.clear();
        node->rawAttributes.shrink_to_fit();
        node->attributesParsed = true;
    }
    return node->attributes;
}

const std::wstring* qv_XmlNode_GetAttribute(qvXmlNode* node, const wchar_t* name)
{
    if (!node || !name)
        return nullptr;
    // Names compare as written, prefix included: "Index" does not find "ss:Index".
    for (const auto& attribute : qv_XmlNode_ParseAttributes(node))
        if (attribute.name == name)
            return &attribute.value;
    return nullptr;
}

qvXmlNode* qv_XmlNode_FindChild(qvXmlNode* parent, const char* name)
{
    if (!parent || !name)
        return nullptr;
    const std::wstring wide = qv_Utf8ToWStr(name);
    for (const auto& child : parent->children)
        if (child->name == wide)
            return child.get();
    return nullptr;
}

qvXmlNode* qv_XmlNode_FindChildW(qvXmlTree* document, qvXmlNode* parent, const wchar_t* name,
                                 qvXmlNode* after)
{
    if (!parent)
        parent = document ? &document->document : nullptr;
    if (!parent || !name)
        return nullptr;
    auto& children = parent->children;
    size_t i = 0;
    // Resumes one place past the given child: if it is found at index 2, the search starts at 3.
    // Passing each result back in as after walks all children of that name.
    if (after) {
        while (i < children.size() && children[i].get() != after)
            ++i;
        if (i == children.size())
            return nullptr;
        ++i;
    }
    for (; i < children.size(); ++i)
        if (children[i]->name == name)
            return children[i].get();
    return nullptr;
}

bool qv_XmlNode_GetText(qvXmlTree*, qvXmlNode* element, char* buffer, size_t limit)
{
    if (!buffer || limit == 0)
        return false;
    // The buffer becomes an empty string here, so a caller that ignores the result still reads
    // terminated text.
    if (!element) {
        buffer[0] = '\0';
        return false;
    }
    return qv_WStrToBlankedBuffer(element->text, buffer, limit);
}

bool qv_XmlNode_GetInt(qvXmlNode* element, int* out)
{
    constexpr size_t kMaxChars = 63;
    int value = 0;
    bool ok = false;
    char text[kMaxChars + 1];
    if (element && element->text.size() <= kMaxChars && qv_WStrToBlankedBuffer(element->text, text, sizeof text)) {
        const char* p = text;
        const char* end = text + std::strlen(text);
        // from_chars skips no white space, so both ends are trimmed first.
        while (p < end && isBlank(*p))
            ++p;
        while (end > p && isBlank(end[-1]))
            --end;
        // from_chars takes a minus but no plus, so a plus is stepped over. It is kept before a
        // minus or when it stands alone, which makes "+-5" and "+" fail.
        if (p < end && *p == '+' && end - p > 1 && p[1] != '-')
            ++p;
        auto [stop, error] = std::from_chars(p, end, value);
        // Requiring stop to reach end rejects "12a" and "1 2", where from_chars would be content
        // with the leading digits.
        ok = p < end && error == std::errc() && stop == end;
    }
    // For "12a" value already holds 12, so it is put back to 0 before it goes out.
    if (!ok)
        value = 0;
    if (out)
        *out = value;
    return ok;
}
