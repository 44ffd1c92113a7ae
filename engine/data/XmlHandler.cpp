/*
 * Implements the attribute list handed to start-element events and the handler base that routes
 * events, for narrow and wide strings. A parse appends one slot per attribute, and the handler
 * reads them back by index or by name. A bad index or an unknown name is no error and gives a
 * shared empty string. The definitions live here, so only the two string types instantiated at the
 * end can be linked.
 */
#include "engine/data/XmlHandler.h"

namespace QV {

template <class T>
const T XMLAttributes<T>::s_empty{};

template <class T>
static T cdataText()
{
    T text;
    for (const char* p = "CDATA"; *p; ++p)
        text.push_back(typename T::value_type(*p));
    return text;
}

template <class T>
const T XMLAttributes<T>::s_cdata = cdataText<T>();

template <class T>
const T& XMLAttributes<T>::getQName(int index) const
{
    return index >= 0 && index < m_count ? m_slots[size_t(index)].qName : s_empty;
}

template <class T>
const T& XMLAttributes<T>::getLocalName(int index) const
{
    if (index < 0 || index >= m_count)
        return s_empty;
    const Slot& slot = m_slots[size_t(index)];
    return slot.prefixed ? slot.localName : slot.qName;
}

template <class T>
const T& XMLAttributes<T>::getURI(int) const
{
    return s_empty;
}

template <class T>
const T& XMLAttributes<T>::getType(int index) const
{
    // Reports "CDATA" for each valid index, even when the DTD declares another type.
    return index >= 0 && index < m_count ? s_cdata : s_empty;
}

template <class T>
const T& XMLAttributes<T>::getValue(int index) const
{
    return index >= 0 && index < m_count ? m_slots[size_t(index)].value : s_empty;
}

template <class T>
int XMLAttributes<T>::getIndex(const T& qName) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_slots[size_t(i)].qName == qName)
            return i;
    return -1;
}

template <class T>
int XMLAttributes<T>::getIndexByLocalName(const T& localName) const
{
    for (int i = 0; i < m_count; ++i)
        if (getLocalName(i) == localName)
            return i;
    return -1;
}

template <class T>
const T& XMLAttributes<T>::getValue(const T& qName) const
{
    // An unknown name gives index -1 and so the empty string; a missing attribute and an empty one
    // look alike.
    return getValue(getIndex(qName));
}

template <class T>
typename XMLAttributes<T>::Slot& XMLAttributes<T>::append()
{
    // A reused slot keeps its old text, so the caller must overwrite it.
    if (size_t(m_count) == m_slots.size())
        m_slots.emplace_back();
    return m_slots[size_t(m_count++)];
}

template <class T>
XMLHandler<T>::XMLHandler()
{
    m_interfaces.entityResolver = this;
    m_interfaces.dtdHandler = this;
    m_interfaces.contentHandler = this;
    m_interfaces.errorHandler = this;
    m_interfaces.lexicalHandler = this;
    m_interfaces.declHandler = this;
}

template <class T>
XMLHandler<T>::~XMLHandler()
{
    ResetInterfaces();
}

template <class T>
void XMLHandler<T>::ResetInterfaces()
{
    m_interfaces = XMLInterfaces<T>{};
}

template class XMLAttributes<std::string>;
template class XMLAttributes<std::wstring>;
template class XMLHandler<std::string>;
template class XMLHandler<std::wstring>;

} // namespace QV
