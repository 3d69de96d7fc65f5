// The regression configuration kept in a map document against the configuration file: a
// document saved with an older configuration takes the file's when it is opened.
#include "basin/params/Basinkit9Context.h"
#include "basin/params/modConst.h"
#include "basin/regression/ConfigurationVersion.h"
#include "basin/regression/QRFInteractive.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvXmlMgr.h"
#include "framework/common/modStringHandler.h"
#include "platform/com/Variant.h"
#include "platform/sys/LibraryLocation.h"
#include "platform/ui/MsgBox.h"
#include "platform/xml/XmlDocument.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace basin::regression
{

namespace
{

using platform::xml::XmlNode;

constexpr const char* kTitle = "docEvents_Opendocument";
// Numbers handed to GetResString: 111 gives the path segment between the configuration name and
// Debug or Version, 113 the name of a view's layer list and 114 the name of an entry in it.
constexpr std::int32_t kProgParams = 111, kQvLayers = 113, kQvLayer = 114;

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

// A part of a version as its 16-bit number: 0 when it is no number, nothing when it lies
// beyond the range.
std::optional<std::int16_t> VersionNumber(const std::string& part)
{
    if (!platform::com::IsNumericText(part))
        return std::int16_t(0);
    const double value = platform::com::Variant(part).ToDouble();
    const double rounded = platform::com::RoundHalfEven(value);
    // The range is tested on the rounded double, before the cast, because casting a double that
    // does not fit 16 bits is undefined. 32767 passes, 32768 yields nothing.
    if (rounded < std::numeric_limits<std::int16_t>::min() ||
        rounded > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return std::int16_t(rounded);
}

// The default of 0.0 is also what a text without a dot is given.
struct Version {
    std::int16_t major = 0, minor = 0;
};

// Splits at the dots and keeps the first two parts: "2.10.3" becomes major 2, minor 10. One part
// out of range voids the whole version, so "70000.1" yields nothing rather than a partial result.
std::optional<Version> ParseVersion(std::string_view text)
{
    // This holds for plain numbers too: "3" is read as 0.0 and so ranks below "2.1".
    if (text.find('.') == std::string_view::npos)
        return Version{};
    std::vector<std::string> parts;
    framework::common::modStringHandler::SplitToArray(text, ".", parts);
    // A part the split did not deliver is passed on as an empty string, so neither index can run
    // past the end.
    const auto major = VersionNumber(parts.empty() ? std::string() : parts[0]);
    const auto minor = VersionNumber(parts.size() < 2 ? std::string() : parts[1]);
    if (!major || !minor)
        return std::nullopt;
    return Version{*major, *minor};
}

// Removes from a view's layer list the definitions of the given tags (each once).
void RemoveLayerDefinitions(const framework::common::QvXmlMgr& xml, const XmlNode& view,
                            const framework::QvLayers& layers, const std::string& listName,
                            const std::string& layerName)
{
    // Callers pass the template view and the map views unchecked; an empty node or a view without
    // a layer list simply has nothing to remove.
    if (!view)
        return;
    XmlNode list = xml.GetChildNodeByName(view, listName, true);
    if (!list)
        return;
    for (const auto& layer : layers) {
        // The tag is compared as a value, never put into a path: a configured tag holding a
        // quote cannot change what is selected.
        for (const XmlNode& child : list.ChildNodes()) {
            // An entry without a TagName attribute is compared as if its tag were empty.
            if (child.NodeName() == layerName &&
                child.GetAttribute("TagName").value_or("") == layer->TagName()) {
                list.RemoveChild(child);
                // Leaving at once means the walk does not go on over a list that has just lost a
                // child. It also limits each layer to one removal per view.
                break;
            }
        }
    }
}

} // namespace

// Document 2.9 against file 2.10 sets bMinor only; against file 3.1 it sets bMajor only, since 1
// is not above 9.
VersionComparison CompareVersions(std::string_view documentVersion, std::string_view fileVersion)
{
    const auto document = ParseVersion(documentVersion);
    const auto file = ParseVersion(fileVersion);
    // The default result has ok false, which callers must test before reading the two flags.
    if (!document || !file)
        return {};
    VersionComparison result;
    result.ok = true;
    result.bMajor = file->major > document->major;
    // The major test keeps an older file from counting as newer: file 1.9 against document 2.3 has
    // the higher minor number but sets neither flag.
    result.bMinor = file->major >= document->major && file->minor > document->minor;
    return result;
}

// Loads the configuration file, compares its version with the document's and, when the file is
// newer, merges it into the master document. A newer major number also discards the layer
// definitions first. A missing manager, file or version on either side ends the handler without a
// merge.
void QRFInteractive::docEvents_OpenDocument()
{
    if (!m_manager)
        return;
    try {
        framework::QvProgWorkMgr& manager = *m_manager;
        const framework::common::QvXmlMgr& xml = *manager.pXMLMgr();
        auto& context = params::Basinkit9Context::Instance();
        // The folder is kept in the shared context and worked out only while it is empty. The
        // address of a function in this library tells which library file to look for.
        if (context.sDllPath.empty())
            context.sDllPath =
                platform::sys::LibraryFile(reinterpret_cast<const void*>(&CompareVersions))
                    .parent_path()
                    .string();
        // The file name is appended directly below, so the folder must end in a separator.
        if (!context.sDllPath.empty() && context.sDllPath.back() != '/' &&
            context.sDllPath.back() != '\\')
            context.sDllPath += '/';
        const std::string filePath = context.sDllPath + params::modConst::kConfigurationFile;
        const auto file = platform::xml::XmlDocument::Create();
        const bool loaded = file->Load(filePath);
        if (manager.iProgDebug() == 1)
            platform::ui::MsgBox(std::string("xmlLoaded=") + TrueFalse(loaded) +
                                     " xmllocation=" + filePath + ", appPath=" + context.sDllPath,
                                 platform::ui::kOkOnly, kTitle);
        if (!loaded)
            return;

        const std::string config = ConfigName();
        const std::string documentVersion = manager.GetProgramParam(config, "Version");
        const std::string progParams = manager.GetResString(kProgParams);
        const XmlNode debug = xml.GetNodeByName(config + "/" + progParams + "/Debug", file);
        // The file's Debug value takes effect from here on, whatever the version comparison says;
        // the message above still followed the earlier setting.
        if (debug && platform::com::IsNumericText(debug.Text()))
            manager.SetiProgDebug(platform::com::Variant(debug.Text()).ToInteger());
        const XmlNode versionNode = xml.GetNodeByName(config + "/" + progParams + "/Version", file);
        if (manager.iProgDebug() == 1)
            platform::ui::MsgBox("sVersionDoc=" + documentVersion + "\r\n" +
                                     (versionNode ? "sVersionXML=" + versionNode.Text()
                                                  : "VersionNode:" + config + "/" + progParams +
                                                        "/Version is Nothing"),
                                 platform::ui::kOkOnly, kTitle);
        if (!versionNode)
            return;
        const std::string fileVersion = versionNode.Text();
        if (documentVersion.empty())
            return;

        const VersionComparison versions = CompareVersions(documentVersion, fileVersion);
        if (manager.iProgDebug() == 1)
            platform::ui::MsgBox(std::string("bok=") + TrueFalse(versions.ok) +
                                     "\r\nbMajor=" + TrueFalse(versions.bMajor) +
                                     ", bMinor=" + TrueFalse(versions.bMinor),
                                 platform::ui::kOkOnly, kTitle);
        if (!versions.ok)
            return;

        if (versions.bMajor || versions.bMinor) {
            const auto master = manager.MasterDocument();
            // Detaches the regression function and returns its former parent, or an empty node
            // when there is none. The parent is fetched first because a detached node no longer
            // leads to it.
            auto removeFunction = [&]() -> XmlNode {
                const XmlNode function =
                    manager.GetFunctionNode(config, params::modConst::kRegressionFunction);
                if (!function)
                    return {};
                XmlNode functions = function.ParentNode();
                functions.RemoveChild(function);
                return functions;
            };
            // The function goes before the merge, so the merge does not meet the document's old
            // one.
            const XmlNode functions = removeFunction();
            // The configuration lies two levels above the function's parent; without a function to
            // climb from, it is looked up by name.
            const XmlNode configuration =
                functions ? functions.ParentNode().ParentNode() : xml.GetNodeByName(config);
            const XmlNode root = file->DocumentElement();
            if (configuration && root && master) {
                // A node belongs to its own document, so the file's root is imported as a copy
                // into the master. The original stays in the file and can be imported again below.
                xml.UpdateAllNodes(configuration, master->ImportNode(root, true), "TagName");
                if (versions.bMajor) {
                    const XmlNode templateView = manager.GetTemplateViewNode(config);
                    auto control = params::modConst::GetControlLayers(manager);
                    if (control) {
                        // The gage layers join the control layers under their tags, so one pass
                        // per view removes both sets.
                        if (const auto gage = params::modConst::GetGageExtrapolationLayers(manager))
                            for (const auto& layer : *gage)
                                control->Add(layer, layer->TagName());
                        const std::string listName = manager.GetResString(kQvLayers);
                        const std::string layerName = manager.GetResString(kQvLayer);
                        RemoveLayerDefinitions(xml, templateView, *control, listName, layerName);
                        if (const XmlNode views = manager.GetMapViewsNode(config))
                            for (const XmlNode& view : views.ChildNodes())
                                RemoveLayerDefinitions(xml, view, *control, listName, layerName);
                    }
                    // The first merge may have brought the function back, so it is removed again
                    // before the second merge, which then works on views stripped of those layer
                    // definitions.
                    removeFunction();
                    xml.UpdateAllNodes(configuration, master->ImportNode(root, true), "TagName");
                }
            }
        }
        // Reached for equal or older files as well, not just after a merge. documentVersion was
        // read before any change, so the entry shows the old number.
        manager.Write2LogFile(std::string("bok=") + TrueFalse(versions.ok) +
                                  " Version[new|old]=" + fileVersion + "|" + documentVersion +
                                  " bMajor=" + TrueFalse(versions.bMajor) +
                                  ", bMinor=" + TrueFalse(versions.bMinor),
                              true);
    } catch (const std::exception&) {
        // the handler never shows an error: what was merged or removed so far stays
    }
}

} // namespace basin::regression
