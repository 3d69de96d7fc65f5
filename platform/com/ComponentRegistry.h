#pragma once

#include "platform/com/ClassId.h"
#include "platform/com/Object.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace platform::com
{

class ComponentRegistry;

/// The name of the one function every deliverable shared library exports:
///     extern "C" void qv_register_components(platform::com::ComponentRegistry* registry);
/// It registers the library's public classes and nothing else.
inline constexpr const char* kRegisterEntryPoint = "qv_register_components";
using RegisterComponentsFunction = void (*)(ComponentRegistry*);

/// Makes a new instance of a class, or hands out the one instance a host component shares.
using ComponentFactory = std::function<ObjectPtr()>;

/// One registered ProgID.
struct ComponentInfo {
    std::string progId;        ///< as registered, e.g. "Corelane9.dCollection"
    ClassId classId;           ///< ClassId::FromProgId(progId)
    std::string primaryProgId; ///< the ProgID an alias stands for; progId itself otherwise
    ComponentFactory factory;
};

/// Maps ProgIDs ("<deliverable>.<class>", matched without regard to case) and their class ids to
/// factories. The process has one (Instance()); tests may build their own. Thread-safe.
class ComponentRegistry
{
  public:
    ComponentRegistry() = default;
    ComponentRegistry(const ComponentRegistry&) = delete;
    ComponentRegistry& operator=(const ComponentRegistry&) = delete;

    /// The registry of this process, which the host and the deliverables share.
    static ComponentRegistry& Instance();

    /// Registers a factory under a ProgID and returns its class id. Throws platform::Error when
    /// the ProgID is malformed (not "<library>.<class>[.<version>]" of letters, digits and
    /// underscores) or
    /// already registered.
    ClassId Register(std::string_view progId, ComponentFactory factory);

    /// Registers class T, made by its default constructor, as "<library>.<className>".
    template <class T> ClassId Add(std::string_view library, std::string_view className)
    {
        static_assert(std::is_base_of_v<Object, T>,
                      "a component derives from platform::com::Object");
        return Register(std::string(library) + "." + std::string(className),
                        [] { return ObjectPtr(std::make_shared<T>()); });
    }

    /// Registers another ProgID (with its own class id) for an already registered one; creating
    /// either gives the same kind of object. Throws like Register, and when progId is unknown.
    ClassId AddAlias(std::string_view alias, std::string_view progId);

    /// The entry of a ProgID or class id; nullopt when none is registered.
    std::optional<ComponentInfo> Find(std::string_view progId) const;
    std::optional<ComponentInfo> Find(const ClassId& classId) const;

    /// Makes an object; throws platform::Error (errors::kNotFound) naming the ProgID or class id
    /// when nothing is registered under it, or naming the ProgID when its factory gives Nothing.
    ObjectPtr Create(std::string_view progId) const;
    ObjectPtr Create(const ClassId& classId) const;

    /// Every registered ProgID, aliases included, in registration order.
    std::vector<std::string> ProgIds() const;

    /// Forgets every registration (tests).
    void Clear();

  private:
    static std::string Key(std::string_view progId);
    ObjectPtr CreateFrom(const ComponentInfo& info) const;

    mutable std::mutex m_mutex;
    std::vector<ComponentInfo> m_entries;
    std::unordered_map<std::string, std::size_t> m_byProgId;
    std::unordered_map<ClassId, std::size_t> m_byClassId;
};

namespace detail
{
[[noreturn]] void ThrowWrongInterface(std::string_view progId);
} // namespace detail

/// Makes an object from the process's registry, as the original CreateObject.
ObjectPtr CreateObject(std::string_view progId);

/// Makes an object from the process's registry and casts it to the interface asked for; throws
/// platform::Error (errors::kTypeMismatch) when the object does not implement it.
template <class T> std::shared_ptr<T> CreateObjectAs(std::string_view progId)
{
    auto object = std::dynamic_pointer_cast<T>(CreateObject(progId));
    if (!object)
        detail::ThrowWrongInterface(progId);
    return object;
}

} // namespace platform::com
