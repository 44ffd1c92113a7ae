// The registry and the library reach their maps only through their instance pointers, set by
// their constructors and cleared by their destructors.
#include "engine/dynamics/ClassFactory.h"

#include "engine/system/Log.h"

namespace {

struct Instances {
    qvClassRegistry* registry = nullptr;
    qvInstanceLibrary* library = nullptr;
};

Instances& TheInstances()
{
    // A function's static is made at the first call, so the pointers are there however early a
    // registry is constructed.
    static Instances instances;
    return instances;
}

} // namespace

void qv_ClassRegistry_LogUnknown(const char* className)
{
    qv_ScriptLog_Printf("Class registry: no class named \"%s\"", className ? className : "");
}

qvClassRegistry::qvClassRegistry() { TheInstances().registry = this; }

qvClassRegistry::~qvClassRegistry()
{
    // Cleared only while it names this object: a registry made later has taken the pointer over
    // and keeps it.
    if (TheInstances().registry == this) TheInstances().registry = nullptr;
}

qvClassRegistry* qvClassRegistry::Instance() { return TheInstances().registry; }

void qvClassRegistry::RegisterFactory(const char* name, std::unique_ptr<qvIClassSubFactory> factory)
{
    // The name becomes a std::string key, so it must not be null; the lookups below take null as
    // the empty name.
    m_factories[name] = std::move(factory);
}

bool qvClassRegistry::Has(const char* className) const
{
    const auto it = m_factories.find(std::string_view(className ? className : ""));
    // A name whose factory could not be made is still in the map, with a null factory, and counts
    // as absent.
    return it != m_factories.end() && it->second;
}

qvIClassFactoryBase* qvClassRegistry::Make(const char* className)
{
    const auto it = m_factories.find(std::string_view(className ? className : ""));
    // An unknown name, a null factory and a failed creation all end as null with the same log
    // line.
    qvIClassFactoryBase* made = (it != m_factories.end() && it->second) ? it->second->Create(className) : nullptr;
    if (!made) qv_ClassRegistry_LogUnknown(className);
    return made;
}

qvInstanceLibrary::qvInstanceLibrary() { TheInstances().library = this; }

qvInstanceLibrary::~qvInstanceLibrary()
{
    if (TheInstances().library == this) TheInstances().library = nullptr;
}

qvInstanceLibrary* qvInstanceLibrary::Instance() { return TheInstances().library; }

void qvInstanceLibrary::Add(const char* name, std::unique_ptr<qvIInstanceLibraryBase> instance)
{
    m_instances[name ? name : ""] = std::move(instance);
}

std::string qv_ClassParameters_Join(const std::string* lines, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        // The separator goes before each line but the first: "a" and "b" give "a\nb", and no lines
        // give an empty text.
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}
