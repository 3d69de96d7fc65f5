// Program and function parameters, per configuration and per map view.
#include "framework/ConfigNodes.h"
#include "framework/ProgWorkMgr.h"
#include "framework/common/QvKeyConstants.h"
#include "platform/xml/XmlAttributes.h"

namespace framework
{

namespace
{

using ConfigNodes::Child;
using ConfigNodes::Children;
using platform::xml::XmlNode;

std::string DefaultConfigName() { return common::KeyName(common::E_DefaultNodeName); }

// Works on the caller's string, so whoever passes a variable reads back the name of the
// configuration that was really used.
void ReplaceEmpty(std::string& sConfig)
{
    if (sConfig.empty())
        sConfig = DefaultConfigName();
}

// The first function whose attribute equals the name (trimmed, ignoring case).
XmlNode FunctionIn(const std::vector<XmlNode>& functions, std::string_view attribute,
                   std::string_view name)
{
    // The attribute has to be present before it is compared, so a function that lacks it cannot
    // match even an empty name.
    for (const auto& function : functions)
        if (function.GetAttribute(attribute) &&
            ConfigNodes::SameName(ConfigNodes::AttributeOf(function, attribute), name))
            return function;
    return {};
}

// Two whole passes, so a TagName match anywhere in the list beats a Name match that comes earlier.
// With a first function Name="A" TagName="B" and a second TagName="A", asking for "A" gives the
// second.
XmlNode FunctionByTagOrName(const std::vector<XmlNode>& functions, std::string_view name)
{
    if (XmlNode found = FunctionIn(functions, "TagName", name))
        return found;
    return FunctionIn(functions, "Name", name);
}

std::vector<XmlNode> FunctionsOf(const XmlNode& progParams)
{
    return Children(Child(progParams, common::KeyName(common::E_QvFunctions)),
                    common::KeyName(common::E_QvFunction));
}

// A function parameter by its name, or by a step with a condition ("QvFields[@TagName='X']"),
// as the configuration's users name the lists a function holds several of.
XmlNode ParamChild(const XmlNode& function, std::string_view name)
{
    // Only an opening bracket makes the name a path expression; a plain name goes through the
    // ordinary child lookup.
    if (name.find('[') == std::string_view::npos)
        return Child(function, name);
    // A malformed expression counts as "no such parameter" here, so the caller still tries its
    // other lookups instead of ending in its own outer catch.
    try {
        return function ? function.SelectSingleNode(name) : XmlNode();
    } catch (const std::exception&) {
        return {}; // not a step the path language reads
    }
}

// The copy of an element into another element of the master, appended as its last child.
XmlNode AppendCopy(XmlNode parent, const XmlNode& element)
{
    return parent.AppendChild(element.CloneNode(true));
}

} // namespace

// Finds or creates configuration, MapViews and view element in that order. The key must already
// have gone through MapViewKey, because it is used as an element name.
XmlNode QvProgWorkMgr::EnsureMapView(std::string_view sConfig, std::string_view mapKey)
{
    XmlNode config = ConfigNode(sConfig);
    // A missing configuration is created only for a plain name. A name containing the root
    // element's key is taken for a path, from which no single element could be made, and gives an
    // empty node.
    if (!config && m_master && m_master->DocumentElement() &&
        std::string_view(sConfig).find(common::KeyName(common::E_RootNodeName)) ==
            std::string_view::npos)
        config = ConfigNodes::EnsureChild(m_master->DocumentElement(), sConfig);
    if (!config)
        return {};
    XmlNode views = ConfigNodes::EnsureChild(config, common::KeyName(common::E_MapViews));
    return ConfigNodes::EnsureChild(views, mapKey);
}

// Gives a map view its own ProgParams on first use. The parameters are copied at once, the
// functions one by one when GetFunctionNode or GetFunctionParamNode first needs them.
XmlNode QvProgWorkMgr::CopyProgParamsToMap(std::string_view sConfig, std::string_view mapKey)
{
    const std::string progParams = common::KeyName(common::E_ProgParams);
    XmlNode result;
    // The returns below only leave the lambda, so the outcome travels through the captured result.
    FillUnmarked([&] {
        XmlNode view = EnsureMapView(sConfig, mapKey);
        // A view that already has parameters is handed back untouched; copying again would lose
        // values set for the map.
        if (XmlNode existing = Child(view, progParams)) {
            result = existing;
            return;
        }
        XmlNode configParams = Child(ConfigNode(sConfig), progParams);
        // Without a view the configuration's own node comes back, not a copy. Callers that append
        // therefore compare the result with the configuration's node first.
        if (!view || !configParams) {
            result = configParams;
            return;
        }
        XmlNode copy = AppendCopy(view, configParams);
        // The QvFunctions element itself stays, emptied, because the functions copied later are
        // appended to it.
        if (XmlNode functions = Child(copy, common::KeyName(common::E_QvFunctions))) {
            // The children are gathered first, so that removing them does not disturb the list
            // being walked.
            std::vector<XmlNode> children;
            for (const auto& child : functions.ChildNodes())
                children.push_back(child);
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                functions.RemoveChild(*it);
        }
        result = copy;
    });
    return result;
}

// The view's ProgParams if there are any, else a fresh copy of the configuration's. Asking for a
// map can therefore change the master document, while asking without one only reads.
XmlNode QvProgWorkMgr::GetProgParamsNode(std::string& sConfig, std::string_view MapName)
{
    ReplaceEmpty(sConfig);
    const std::string map = ResolveMapName(MapName);
    const std::string progParams = common::KeyName(common::E_ProgParams);
    if (map.empty())
        return Child(ConfigNode(sConfig), progParams);
    const std::string key = MapViewKey(map);
    XmlNode view = Child(Child(ConfigNode(sConfig), common::KeyName(common::E_MapViews)), key);
    if (XmlNode found = Child(view, progParams))
        return found;
    try {
        return CopyProgParamsToMap(sConfig, key);
    } catch (const std::exception&) {
        return {};
    }
}

// Looks in the map view first, then in the configuration. A parameter found only in the
// configuration is copied into the view and the copy returned, so a later SetText on it changes
// that map alone.
XmlNode QvProgWorkMgr::GetProgramParamNode(std::string& sConfig, std::string_view ParamTagName,
                                           std::string_view MapName)
{
    try {
        ReplaceEmpty(sConfig);
        const std::string map = ResolveMapName(MapName);
        XmlNode viewParams;
        XmlNode found;
        if (!map.empty()) {
            viewParams = GetProgParamsNode(sConfig, map);
            found = Child(viewParams, ParamTagName);
        }
        if (found)
            return found;
        XmlNode configParam =
            Child(Child(ConfigNode(sConfig), common::KeyName(common::E_ProgParams)), ParamTagName);
        // The copy needs a view with a ProgParams of its own. If viewParams were the
        // configuration's element, appending would put the same parameter there twice.
        if (!map.empty() && viewParams && configParam && viewParams != configParam.ParentNode()) {
            XmlNode copy;
            FillUnmarked([&] { copy = AppendCopy(viewParams, configParam); });
            return copy;
        }
        return configParam;
    } catch (const std::exception&) {
        return {};
    }
}

// A parameter that is missing and one that is empty both read as "". With a map name, the read may
// create the view and the copy of the parameter.
std::string QvProgWorkMgr::GetProgramParam(std::string& sConfig, std::string_view ParamName,
                                           std::string_view MapName)
{
    try {
        return ConfigNodes::TextOf(GetProgramParamNode(sConfig, ParamName, MapName));
    } catch (const std::exception&) {
        return {};
    }
}

// Works on a local copy of the name, so the caller is not told when an empty name was replaced by
// the default.
std::string QvProgWorkMgr::GetProgramParam(std::string_view sConfig, std::string_view ParamName,
                                           std::string_view MapName)
{
    std::string config(sConfig);
    return GetProgramParam(config, ParamName, MapName);
}

// Changes existing parameters only: a name found neither in the view nor in the configuration
// gives false, and no element is made for it.
bool QvProgWorkMgr::SetProgramParam(std::string& sConfig, std::string_view ParamName,
                                    std::string_view sValue, std::string_view MapName)
{
    try {
        XmlNode element = GetProgramParamNode(sConfig, ParamName, MapName);
        if (!element)
            return false;
        element.SetText(sValue);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool QvProgWorkMgr::SetProgramParam(std::string_view sConfig, std::string_view ParamName,
                                    std::string_view sValue, std::string_view MapName)
{
    std::string config(sConfig);
    return SetProgramParam(config, ParamName, sValue, MapName);
}

// Unlike the parameter getters, an empty configuration name does not mean the default one here but
// a search through the whole master document.
XmlNode QvProgWorkMgr::GetFunctionNode(std::string_view sConfig, std::string_view FunctionName,
                                       std::string_view MapName)
{
    try {
        const std::string map = ResolveMapName(MapName);
        const std::string functionsName = common::KeyName(common::E_QvFunctions);
        const std::string functionName = common::KeyName(common::E_QvFunction);
        if (sConfig.empty()) {
            // No configuration: every function of every configuration and map view counts.
            std::vector<XmlNode> all;
            // Everything is collected before matching, so a TagName match in a later configuration
            // still beats a Name match in an earlier one.
            ConfigNodes::ForEachDescendant(m_master ? m_master->DocumentElement() : XmlNode(),
                                           [&](const XmlNode& node) {
                                               // The parent's name is checked too, so an element of
                                               // the same name outside a functions list is passed
                                               // over.
                                               if (node.NodeName() == functionName &&
                                                   node.ParentNode().NodeName() == functionsName)
                                                   all.push_back(node);
                                               return true;
                                           });
            return FunctionByTagOrName(all, FunctionName);
        }
        const std::string progParams = common::KeyName(common::E_ProgParams);
        XmlNode config = ConfigNode(sConfig);
        XmlNode found;
        if (!map.empty()) {
            XmlNode view =
                Child(Child(config, common::KeyName(common::E_MapViews)), MapViewKey(map));
            found = FunctionByTagOrName(FunctionsOf(Child(view, progParams)), FunctionName);
            if (found)
                return found;
        }
        found = FunctionByTagOrName(FunctionsOf(Child(config, progParams)), FunctionName);
        if (!map.empty() && found) {
            std::string configName(sConfig);
            // Called to make the view's ProgParams where it has none yet; it needs a changeable
            // string, hence the copy of the name.
            XmlNode viewParams = GetProgParamsNode(configName, map);
            XmlNode functions = Child(viewParams, functionsName);
            // The function is copied only into a list that belongs to the view. If the view's
            // parameters turn out to be the configuration's, the function found there is returned
            // as it is.
            if (functions && viewParams != Child(config, progParams))
                return AppendCopy(functions, found);
        }
        return found;
    } catch (const std::exception&) {
        return {};
    }
}

// Replaces the function of a map view, or of the configuration when no map is given, by a copy of
// pNode. Unlike the getters it catches nothing, so exceptions reach the caller.
XmlNode QvProgWorkMgr::SetFunctionNode(std::string_view sConfig, std::string_view FunctionName,
                                       XmlNode pNode, std::string_view MapName)
{
    const std::string map = ResolveMapName(MapName);
    if (!pNode)
        return {};
    // The names are written to the node passed in, before the import, so that the inserted copy
    // carries them. TagName must end up equal to FunctionName to the letter, while a Name already
    // present is kept.
    if (pNode.Attributes().Length() == 0) {
        pNode.SetAttribute("TagName", FunctionName);
        pNode.SetAttribute("Name", FunctionName);
    } else {
        if (ConfigNodes::AttributeOf(pNode, "TagName") != FunctionName)
            pNode.SetAttribute("TagName", FunctionName);
        if (!pNode.GetAttribute("Name"))
            pNode.SetAttribute("Name", FunctionName);
    }
    std::string config(sConfig);
    // The order matters. The first call creates the view's list and replaces an empty config by
    // the default name, which keeps GetFunctionNode from searching every configuration. That
    // second call copies the configuration's function into the list, so existing is a child of
    // functions and can be removed from it.
    XmlNode functions = GetProgramParamNode(config, common::KeyName(common::E_QvFunctions), map);
    XmlNode existing = GetFunctionNode(config, FunctionName, map);
    if (!functions)
        return {};
    if (existing)
        functions.RemoveChild(existing);
    // The node may come from another document, and a DOM tree accepts only its own nodes, so an
    // imported deep copy is appended.
    XmlNode copy = m_master->ImportNode(pNode, true);
    return functions.AppendChild(copy);
}

// Finds the function by TagName only, not by Name as GetFunctionNode also does, and then the
// parameter within it.
XmlNode QvProgWorkMgr::GetFunctionParamNode(std::string& sConfig, std::string_view FunctionName,
                                            std::string_view ParamName, std::string_view MapName)
{
    try {
        ReplaceEmpty(sConfig);
        const std::string map = ResolveMapName(MapName);
        const std::string progParams = common::KeyName(common::E_ProgParams);
        const std::string functionsName = common::KeyName(common::E_QvFunctions);
        const std::string functionName = common::KeyName(common::E_QvFunction);
        XmlNode config = ConfigNode(sConfig);
        XmlNode viewFunctions;
        XmlNode viewFunction;
        if (!map.empty()) {
            XmlNode view =
                Child(Child(config, common::KeyName(common::E_MapViews)), MapViewKey(map));
            viewFunctions = Child(Child(view, progParams), functionsName);
            viewFunction =
                FunctionIn(Children(viewFunctions, functionName), "TagName", FunctionName);
        }
        XmlNode configFunctions = Child(Child(config, progParams), functionsName);
        XmlNode configFunction;
        // The configuration's function matters only while the view has none. Once copied, the
        // view's function stands alone, and a parameter added to the configuration's later is not
        // found for that map.
        if (!viewFunction)
            configFunction =
                FunctionIn(Children(configFunctions, functionName), "TagName", FunctionName);
        XmlNode function = viewFunction ? viewFunction : configFunction;
        XmlNode param = ParamChild(function, ParamName);
        if (!param) {
            // The two older layouts: a function tagged exactly so, and an element that carries
            // the function's name after "QvFunction".
            XmlNode functions = map.empty() ? configFunctions : viewFunctions;
            for (const auto& candidate : Children(functions, functionName))
                if (ConfigNodes::AttributeOf(candidate, "TagName") == FunctionName)
                    if ((param = ParamChild(candidate, ParamName)))
                        break;
            if (!param)
                param = ParamChild(Child(functions, functionName + std::string(FunctionName)),
                                   ParamName);
        }
        // First use by this map: the whole function is copied, even if the parameter asked for was
        // not found in it.
        if (!map.empty() && !viewFunction && configFunction) {
            XmlNode viewParams = GetProgParamsNode(sConfig, map);
            XmlNode functions = Child(viewParams, functionsName);
            if (functions && viewParams != Child(config, progParams)) {
                XmlNode copy = AppendCopy(functions, configFunction);
                // Looked up again inside the copy, because param still points into the
                // configuration and a write to it would change every map without a copy.
                return ParamChild(copy, ParamName);
            }
        }
        return param;
    } catch (const std::exception&) {
        return {};
    }
}

std::string QvProgWorkMgr::GetFunctionParam(std::string& sConfig, std::string_view FunctionName,
                                            std::string_view ParamName, std::string_view MapName)
{
    return ConfigNodes::TextOf(GetFunctionParamNode(sConfig, FunctionName, ParamName, MapName));
}

std::string QvProgWorkMgr::GetFunctionParam(std::string_view sConfig, std::string_view FunctionName,
                                            std::string_view ParamName, std::string_view MapName)
{
    std::string config(sConfig);
    return GetFunctionParam(config, FunctionName, ParamName, MapName);
}

// Like SetProgramParam it changes only what exists. With a map name the value lands in the view's
// copy of the function, which the lookup makes if needed.
bool QvProgWorkMgr::SetFunctionParam(std::string_view sConfig, std::string_view FunctionName,
                                     std::string_view ParamName, std::string_view sValue,
                                     std::string_view MapName)
{
    try {
        std::string config(sConfig);
        XmlNode param = GetFunctionParamNode(config, FunctionName, ParamName, MapName);
        if (!param)
            return false;
        param.SetText(sValue);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Only reads: the result stays empty until some call has created the configuration's first map
// view.
XmlNode QvProgWorkMgr::GetMapViewsNode(std::string_view sConfig) const
{
    const std::string config = sConfig.empty() ? DefaultConfigName() : std::string(sConfig);
    return Child(ConfigNode(config), common::KeyName(common::E_MapViews));
}

XmlNode QvProgWorkMgr::GetTemplateViewNode(std::string_view sConfig) const
{
    const std::string config = sConfig.empty() ? DefaultConfigName() : std::string(sConfig);
    return Child(ConfigNode(config), common::KeyName(common::E_TemplateView));
}

} // namespace framework
