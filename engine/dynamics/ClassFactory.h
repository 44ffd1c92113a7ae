// Classes made by name. Description files name behaviour classes by text (a breakable, a
// collision delegate, a body's delegate, accessory types and instances) followed by value lines;
// the class registry maps each name (exact, case-sensitive) to a small factory, and CreateAs makes
// the object, casts it to the interface the caller expects and configures it from the parameter
// text (the value lines joined by line feeds). The instance library maps names to shared
// instances. Both are singletons made at engine start-up; registration and creation run on the
// main thread with no lock.
#pragma once

#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>

// The base of every class that can be made by name.
class qvIClassFactoryBase {
public:
    virtual void Configure(const char* parameters) = 0;
    virtual ~qvIClassFactoryBase() = default;
};

class qvIClassSubFactory {
public:
    virtual ~qvIClassSubFactory() = default;
    // A new object of the factory's class (whatever the name), or null when memory is short.
    virtual qvIClassFactoryBase* Create(const char* className) = 0;
};

template <class T>
class qvClassSubFactory final : public qvIClassSubFactory {
public:
    qvIClassFactoryBase* Create(const char*) override { return new (std::nothrow) T(); }
};

// Writes the log line for a class name that is not registered (or whose factory failed).
void qv_ClassRegistry_LogUnknown(const char* className);

class qvClassRegistry {
public:
    qvClassRegistry();
    ~qvClassRegistry();
    qvClassRegistry(const qvClassRegistry&) = delete;
    qvClassRegistry& operator=(const qvClassRegistry&) = delete;

    static qvClassRegistry* Instance(); // null outside the registry's life

    // A second registration of a name replaces (and destroys) the first factory. A factory that
    // cannot be made leaves the name mapped to none.
    template <class T>
    void Register(const char* name)
    {
        std::unique_ptr<qvIClassSubFactory>& slot = m_factories[name];
        slot.reset(new (std::nothrow) qvClassSubFactory<T>());
    }
    void RegisterFactory(const char* name, std::unique_ptr<qvIClassSubFactory> factory);

    // Makes the class of that name as interface I and configures it; false (out unwritten) for
    // an unknown name or a failed creation; false with out null, the object destroyed, when the
    // class lacks the interface. The caller owns the object.
    template <class I>
    bool CreateAs(const char* className, I** out, const char* parameters)
    {
        qvIClassFactoryBase* made = Make(className);
        if (!made) return false;
        I* cast = dynamic_cast<I*>(made);
        *out = cast;
        if (!cast) {
            delete made;
            return false;
        }
        made->Configure(parameters ? parameters : "");
        return true;
    }
    bool Has(const char* className) const;

private:
    qvIClassFactoryBase* Make(const char* className);
    std::map<std::string, std::unique_ptr<qvIClassSubFactory>, std::less<>> m_factories;
};

// Objects kept by name in the instance library.
class qvIInstanceLibraryBase {
public:
    virtual ~qvIInstanceLibraryBase() = default;
};

class qvInstanceLibrary {
public:
    qvInstanceLibrary();
    ~qvInstanceLibrary();
    qvInstanceLibrary(const qvInstanceLibrary&) = delete;
    qvInstanceLibrary& operator=(const qvInstanceLibrary&) = delete;

    static qvInstanceLibrary* Instance();

    // The library owns its instances; a name added again replaces (and deletes) the earlier one.
    void Add(const char* name, std::unique_ptr<qvIInstanceLibraryBase> instance);
    // True when the name is known: out is then the instance as I, null when it is of another kind.
    template <class I>
    bool FindAs(const char* name, I** out) const
    {
        const auto it = m_instances.find(std::string_view(name ? name : ""));
        if (it == m_instances.end()) return false;
        *out = dynamic_cast<I*>(it->second.get());
        return true;
    }

private:
    std::map<std::string, std::unique_ptr<qvIInstanceLibraryBase>, std::less<>> m_instances;
};

// The parameter text of a description: the value lines joined by line feeds, none trailing.
std::string qv_ClassParameters_Join(const std::string* lines, size_t count);
