#include "platform/com/ComponentRegistry.h"

#include "platform/com/Error.h"

namespace platform::com
{

namespace
{

constexpr const char* kSource = "ComponentRegistry";

bool IsNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "<library>.<class>" (a version part may follow): names of letters, digits and underscores,
// none starting with a digit, so that a ProgID can never carry a path or a command.
bool IsValidProgId(std::string_view progId)
{
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = progId.find('.', start);
        const std::string_view part = progId.substr(start, dot - start);
        if (part.empty() || (parts == 1 && part.front() >= '0' && part.front() <= '9') ||
            (parts == 0 && part.front() >= '0' && part.front() <= '9'))
            return false;
        for (char c : part)
            if (!IsNameCharacter(c))
                return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts >= 2;
}

} // namespace

ComponentRegistry& ComponentRegistry::Instance()
{
    static ComponentRegistry registry;
    return registry;
}

std::string ComponentRegistry::Key(std::string_view progId)
{
    std::string key(progId);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

ClassId ComponentRegistry::Register(std::string_view progId, ComponentFactory factory)
{
    if (!IsValidProgId(progId))
        throw platform::Error(platform::errors::kInvalidArgument, kSource,
                              "\"" + std::string(progId) +
                                  "\" is not a ProgID of the form <library>.<class>.");
    if (!factory)
        throw platform::Error(platform::errors::kInvalidArgument, kSource,
                              "The component \"" + std::string(progId) + "\" has no factory.");
    const ClassId classId = ClassId::FromProgId(progId);
    std::lock_guard lock(m_mutex);
    const std::string key = Key(progId);
    if (m_byProgId.contains(key))
        throw platform::Error(platform::errors::kInvalidArgument, kSource,
                              "The ProgID \"" + std::string(progId) + "\" is already registered.");
    m_entries.push_back(
        ComponentInfo{std::string(progId), classId, std::string(progId), std::move(factory)});
    m_byProgId.emplace(key, m_entries.size() - 1);
    m_byClassId.emplace(classId, m_entries.size() - 1);
    return classId;
}

ClassId ComponentRegistry::AddAlias(std::string_view alias, std::string_view progId)
{
    ComponentInfo target;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_byProgId.find(Key(progId));
        if (found == m_byProgId.end())
            throw platform::Error(platform::errors::kNotFound, kSource,
                                  "Cannot add the alias \"" + std::string(alias) +
                                      "\": the ProgID \"" + std::string(progId) +
                                      "\" is not registered.");
        target = m_entries[found->second];
    }
    const ClassId classId = Register(alias, target.factory);
    std::lock_guard lock(m_mutex);
    m_entries[m_byClassId.at(classId)].primaryProgId = target.primaryProgId;
    return classId;
}

std::optional<ComponentInfo> ComponentRegistry::Find(std::string_view progId) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_byProgId.find(Key(progId));
    if (found == m_byProgId.end())
        return std::nullopt;
    return m_entries[found->second];
}

std::optional<ComponentInfo> ComponentRegistry::Find(const ClassId& classId) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_byClassId.find(classId);
    if (found == m_byClassId.end())
        return std::nullopt;
    return m_entries[found->second];
}

ObjectPtr ComponentRegistry::CreateFrom(const ComponentInfo& info) const
{
    // The factory runs outside the lock: it may itself create other components.
    ObjectPtr object = info.factory();
    if (!object)
        throw platform::Error(platform::errors::kGeneric, kSource,
                              "The component \"" + info.progId + "\" could not create an object.");
    return object;
}

ObjectPtr ComponentRegistry::Create(std::string_view progId) const
{
    const auto info = Find(progId);
    if (!info)
        throw platform::Error(platform::errors::kNotFound, kSource,
                              "Cannot create an object of \"" + std::string(progId) +
                                  "\": no component is registered under that ProgID.");
    return CreateFrom(*info);
}

ObjectPtr ComponentRegistry::Create(const ClassId& classId) const
{
    const auto info = Find(classId);
    if (!info)
        throw platform::Error(platform::errors::kNotFound, kSource,
                              "Cannot create an object of class " + classId.ToString() +
                                  ": no component is registered under that class id.");
    return CreateFrom(*info);
}

std::vector<std::string> ComponentRegistry::ProgIds() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> progIds;
    progIds.reserve(m_entries.size());
    for (const ComponentInfo& info : m_entries)
        progIds.push_back(info.progId);
    return progIds;
}

void ComponentRegistry::Clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_byProgId.clear();
    m_byClassId.clear();
}

ObjectPtr CreateObject(std::string_view progId)
{
    return ComponentRegistry::Instance().Create(progId);
}

namespace detail
{

void ThrowWrongInterface(std::string_view progId)
{
    throw platform::Error(platform::errors::kTypeMismatch, kSource,
                          "The object of \"" + std::string(progId) +
                              "\" does not implement the interface asked for.");
}

} // namespace detail

} // namespace platform::com
