#pragma once

#include "platform/com/ComponentRegistry.h"
#include "platform/host/ComponentCategories.h"
#include "platform/host/ICommand.h"
#include "platform/host/IExtension.h"
#include "platform/host/IMenuDef.h"
#include "platform/host/IToolBarDef.h"

#include <string>
#include <string_view>
#include <type_traits>

namespace platform::host
{

/// Registers a class as "<library>.<className>" and files it in the category the host looks in
/// at start; a deliverable's entry point calls one of these per public class of those kinds.
template <class T>
com::ClassId AddComponent(com::ComponentRegistry& registry, std::string_view category,
                          std::string_view library, std::string_view className)
{
    const com::ClassId classId = registry.Add<T>(library, className);
    ComponentCategories::Instance().Add(category,
                                        std::string(library) + "." + std::string(className));
    return classId;
}

/// An extension: created and started with the host.
template <class T>
com::ClassId AddExtension(com::ComponentRegistry& registry, std::string_view library,
                          std::string_view className)
{
    static_assert(std::is_base_of_v<IExtension, T>, "an extension implements IExtension");
    return AddComponent<T>(registry, ComponentCategories::kExtensions, library, className);
}

/// A command or tool: listed by the host and placed on bars by ProgID.
template <class T>
com::ClassId AddCommand(com::ComponentRegistry& registry, std::string_view library,
                        std::string_view className)
{
    static_assert(std::is_base_of_v<ICommand, T>, "a command implements ICommand");
    return AddComponent<T>(registry, ComponentCategories::kCommands, library, className);
}

/// A toolbar: built by the host at start.
template <class T>
com::ClassId AddToolBar(com::ComponentRegistry& registry, std::string_view library,
                        std::string_view className)
{
    static_assert(std::is_base_of_v<IToolBarDef, T>, "a toolbar implements IToolBarDef");
    return AddComponent<T>(registry, ComponentCategories::kToolbars, library, className);
}

/// A menu: listed by the host; built where a bar names it.
template <class T>
com::ClassId AddMenu(com::ComponentRegistry& registry, std::string_view library,
                     std::string_view className)
{
    static_assert(std::is_base_of_v<IMenuDef, T>, "a menu implements IMenuDef");
    return AddComponent<T>(registry, ComponentCategories::kMenus, library, className);
}

} // namespace platform::host
