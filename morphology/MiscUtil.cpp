/*
 * Moves parameters between the library's configuration and the shared Dralith9Context, and holds
 * help, selection and geometry procedures. Reading runs from SettingNode through FlagText or
 * ReadNumber into context.settings; WriteSetting changes only the configuration element, so the
 * settings in memory keep their values until they are read again. ReadMorphologySettings, ShowHelp
 * and RestoreLayerSelection swallow standard exceptions, while WriteSetting lets them through to
 * its caller.
 */
#include "morphology/MiscUtil.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvXmlMgr.h"
#include "morphology/Dralith9Context.h"
#include "platform/com/Error.h"
#include "platform/com/Variant.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/sys/DocumentOpener.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <limits>

namespace morphology::MiscUtil
{
namespace
{

// How much coarser than its reference's grid a drainage area's outline is compared on.
constexpr double kNarrowDomainCoarsening = 250;

std::string TrimmedUpper(std::string_view text)
{
    // Only spaces and tabs are trimmed. A line break stays part of the text, so "true" followed by
    // one is not a true flag.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    std::string result(text.substr(first, last - first + 1));
    // The lambda takes unsigned char because toupper is undefined for negative values, which bytes
    // above 127 would give where char is signed.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return result;
}

/// The element of a setting, or Nothing.
platform::xml::XmlNode SettingNode(std::string_view function, std::string_view key)
{
    auto& context = Dralith9Context::Instance();
    // Needs a bound framework, as the manager is dereferenced here. ReadMorphologySettings returns
    // early without one.
    return context.pProgWorkMgr->GetFunctionParamNode(context.sConfigName, function, key, "");
}

bool ReadFlag(std::string_view function, std::string_view key, const char* missing)
{
    // The default stands in only for an absent element. An element that is present but holds other
    // text, even none, is simply false.
    const auto node = SettingNode(function, key);
    return FlagText(node ? node.Text() : std::string(missing));
}

/// The number of a numeric element; nothing keeps the setting as it is.
std::optional<double> ReadNumber(std::string_view function, std::string_view key)
{
    const auto node = SettingNode(function, key);
    if (!node)
        return std::nullopt;
    const std::string text = node.Text();
    // Text that is not a number is treated like an absent element, so the caller's target keeps
    // its value in both cases.
    if (!platform::com::IsNumericText(text))
        return std::nullopt;
    return platform::com::Variant(text).ToDouble();
}

void ReadCount(std::string_view function, std::string_view key, std::int16_t& target)
{
    if (const auto number = ReadNumber(function, key)) {
        // Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4. The range is tested after
        // rounding: 32767.4 is stored as 32767, while 32767.5 becomes 32768 and throws. That throw
        // also skips the settings ReadMorphologySettings would have read next.
        const double rounded = platform::com::RoundHalfEven(*number);
        if (rounded < std::numeric_limits<std::int16_t>::min() ||
            rounded > std::numeric_limits<std::int16_t>::max())
            throw platform::Error(6, "ReadMorphologySettings", "Overflow");
        target = static_cast<std::int16_t>(rounded);
    }
}

void ReadDouble(std::string_view function, std::string_view key, double& target)
{
    if (const auto number = ReadNumber(function, key))
        target = *number;
}

} // namespace

bool FlagText(std::string_view text)
{
    const std::string upper = TrimmedUpper(text);
    return upper == "TRUE" || upper == "1";
}

void ReadMorphologySettings(std::string_view functionName)
{
    auto& context = Dralith9Context::Instance();
    if (!context.pProgWorkMgr)
        return;
    auto& s = context.settings;
    try {
        s.IsTerrainTIN = ReadFlag(kFunctionDataMgt, "IsTerrainTIN", "False");
        // Any other function name refreshes IsTerrainTIN alone.
        if (functionName == kFunctionArea) {
            s.IsDefinedBySliceCount = ReadFlag(kFunctionArea, "IsDefinedBySliceCount", "False");
            ReadCount(kFunctionArea, "SliceCount", s.SliceCount);
            ReadDouble(kFunctionArea, "SliceIncrement", s.SliceIncrement);
            ReadDouble(kFunctionArea, "Extrusion", s.Extrusion);
        } else if (functionName == kFunctionBoundary) {
            s.IsDefinedBySliceCountBnd =
                ReadFlag(kFunctionBoundary, "IsDefinedBySliceCountBnd", "False");
            ReadCount(kFunctionBoundary, "SliceCountBnd", s.SliceCountBnd);
            ReadDouble(kFunctionBoundary, "SliceIncrementBnd", s.SliceIncrementBnd);
            ReadDouble(kFunctionBoundary, "ExtrusionBnd", s.ExtrusionBnd);
            const auto node = SettingNode(kFunctionBoundary, "CharactExtBnd");
            // The test is the reverse of FlagText: everything except "FALSE" and "0" counts as
            // true, an absent element included. The text "no" therefore gives true here but false
            // for the other flags.
            const std::string text = TrimmedUpper(node ? node.Text() : std::string("True"));
            s.CharactExtBnd = !(text == "FALSE" || text == "0");
        }
    } catch (const std::exception&) {
        // The settings read so far keep their new values, the others their previous ones.
    }
}

void WriteSetting(std::string_view functionName, std::string_view key, std::string_view text)
{
    auto& context = Dralith9Context::Instance();
    auto& manager = *context.pProgWorkMgr;
    if (auto node = SettingNode(functionName, key)) {
        node.SetText(text);
        return;
    }
    // The function element is looked up only when the parameter is new, since the element to
    // append needs a parent.
    auto function = manager.GetFunctionNode(context.sConfigName, functionName, "");
    if (!function)
        throw platform::Error(91, "WriteSetting",
                              "The configuration has no function " + std::string(functionName));
    auto node = manager.pXMLMgr()->CreateNode(key);
    node.SetText(text);
    function.AppendChild(node);
}

void ShowHelp(const std::string& helpFile, const std::string& topic)
{
    try {
        // A help file name of blanks alone counts as no help file.
        if (TrimmedUpper(helpFile).empty())
            platform::ui::MsgBox(topic);
        else
            platform::sys::OpenHelpFile(helpFile, topic);
    } catch (const std::exception&) {
    }
}

void RestoreLayerSelection(const std::vector<std::int64_t>& selection, platform::host::Layer* layer,
                           platform::host::MapDocument* document)
{
    if (!layer)
        return;
    try {
        // The selection is set before the map is told, so whoever handles SelectionChanged finds
        // it restored. Without a document or focus map it is still set, but nothing is announced
        // or redrawn.
        layer->SetSelection(selection);
        if (document && document->FocusMap()) {
            document->FocusMap()->SelectionChanged();
            document->FocusMap()->Refresh();
        }
    } catch (const std::exception&) {
    }
}

std::optional<platform::geometry::Geometry>
SimplifyInNarrowDomain(const platform::geometry::Geometry& polygon)
{
    try {
        // The reference is tested before it is dereferenced below.
        if (polygon.Type() != platform::geometry::GeometryType::Polygon ||
            !polygon.GetSpatialReference())
            return std::nullopt;
        return polygon.SnappedToGrid(*polygon.GetSpatialReference(), kNarrowDomainCoarsening);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

double NarrowDomainStep(const platform::geometry::SpatialReference& reference)
{
    // Uses the same coarsening as SimplifyInNarrowDomain; the two must change together for the
    // step to describe the snapped outline.
    return platform::geometry::Geometry::SnapGridStep(reference, kNarrowDomainCoarsening);
}

std::optional<platform::geometry::Geometry>
MatchCurveOrientation(const platform::geometry::Geometry& reference,
                      const platform::geometry::Geometry& curve,
                      const platform::host::MapDocument* document)
{
    using platform::geometry::Geometry;
    // Both curves need at least one point before their last points can be compared.
    if (reference.IsEmpty() || curve.IsEmpty())
        return std::nullopt;
    try {
        const double tolerance = document ? document->SearchTolerance() : 0.0;
        const auto& a = reference.LastPoint();
        const auto& b = curve.LastPoint();
        // Only the end points decide; the starts are not looked at. With a tolerance of 0.5 and a
        // reference ending at (10, 0), a curve ending at (10.3, 0) is kept and one ending at (0,
        // 0) is reversed. Without a document the tolerance is 0 and the ends must coincide
        // exactly. If the comparison throws, the curve is returned as it came.
        if (std::hypot(a.x - b.x, a.y - b.y) > tolerance)
            return curve.Reversed();
    } catch (const std::exception&) {
    }
    return curve;
}

} // namespace morphology::MiscUtil
