/*
 * Runs regression calculations through a QrfProject and reads the settings that go with them from
 * the program's configuration. The readers share two small lookups, one for text and one for XML
 * nodes, which ask the work manager for parameters of one function under the configuration name
 * held by the Basinkit9Context singleton. That name is shared state, so the lookups depend on it
 * having been set beforehand. Failures are reported by return value: the two project functions
 * catch everything, while the readers catch std::exception and fall back to 0, null or the default
 * workbook.
 */
#include "basin/params/Basinkit9Context.h"
#include "basin/params/modConst.h"
#include "framework/ConfigNodes.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayers.h"
#include "platform/com/Variant.h"
#include "platform/outside/QrfProject.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

namespace basin::params::modConst
{

namespace
{

constexpr const char* kDefaultWorkbook = "RegressionCalculator.xlsx";
// The framework's element name of a layer list.
constexpr std::int32_t kLayersElementKey = 113;

std::string Setting(framework::QvProgWorkMgr& manager, std::string_view name)
{
    return manager.GetFunctionParam(std::string_view(Basinkit9Context::Instance().sConfigName),
                                    kRegressionFunction, name);
}

platform::xml::XmlNode SettingNode(framework::QvProgWorkMgr& manager, std::string_view path)
{
    std::string config = Basinkit9Context::Instance().sConfigName;
    return manager.GetFunctionParamNode(config, kRegressionFunction, path);
}

// A numeric text as a 32-bit integer, rounded as the conversion of a number to one rounds;
// nothing for another text or one beyond the range.
std::optional<std::int32_t> WholeNumberOf(const std::string& text)
{
    if (!platform::com::IsNumericText(text))
        return std::nullopt;
    // Rounding comes before the range check: "2.5" gives 2, "3.5" gives 4, and "2147483647.4" is
    // still accepted because it rounds to the largest 32-bit value.
    const double value = platform::com::RoundHalfEven(platform::com::Variant(text).ToDouble());
    // A NaN would pass both comparisons, hence the separate finite test. Casting a value outside
    // the range would be undefined behaviour.
    if (!std::isfinite(value) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return std::int32_t(value);
}

bool IsFile(const std::filesystem::path& path)
{
    // The overload with an error code reports an unreadable or missing path as false instead of
    // throwing.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

bool OpenRegressionDatabase(platform::outside::QrfProject& pQrfProject, const std::string& sPath)
{
    try {
        pQrfProject.OpenDatabase(sPath);
        return true;
    } catch (...) {
        return false;
    }
}

bool RunRegressionProject(const std::string& sXml, platform::outside::QrfProject& pQrfProject,
                          std::vector<float>& ReturnPeriods, std::vector<double>& Flows,
                          std::vector<double>& StdErrors, std::vector<double>& EquivYears)
{
    try {
        pQrfProject.LoadProject(sXml);
        const auto& scenario = *pQrfProject.Scenarios().at(0);
        // Copied only once everything is read: a failure leaves the caller's arrays alone.
        std::vector<float> periods = scenario.ReturnPeriods();
        std::vector<double> flows = scenario.Flows(), errors = scenario.StandardErrors(),
                            years = scenario.EquivalentYears();
        // Moving these vectors does not throw, so the four results are replaced together or not at
        // all.
        ReturnPeriods = std::move(periods);
        Flows = std::move(flows);
        StdErrors = std::move(errors);
        EquivYears = std::move(years);
        return true;
    } catch (...) {
        return false;
    }
}

// A negative lBase means the base is still to be read. A base found is stored back, so later calls
// with the same variable skip the lookup: 487 with a configured 486 gives 1. If the setting is
// unusable, lBase stays as it was, and 487 with -1 gives 488. A result of 0 stands for failure but
// also arises when the value equals the base.
std::int32_t GetRegressionRegionID(framework::QvProgWorkMgr* pProgMgr, std::int32_t lRegionValue,
                                   std::int32_t& lBase)
{
    try {
        if (lBase < 0 && pProgMgr)
            if (const auto base = WholeNumberOf(Setting(*pProgMgr, "REGIONIDBASE")))
                lBase = *base;
        // Subtracting in 64 bits avoids signed overflow: 2147483647 minus -1 does not fit 32 bits
        // and ends as 0.
        const std::int64_t region = std::int64_t(lRegionValue) - lBase;
        if (region < std::numeric_limits<std::int32_t>::min() ||
            region > std::numeric_limits<std::int32_t>::max())
            return 0;
        return std::int32_t(region);
    } catch (const std::exception&) {
        return 0;
    }
}

std::string GetRegressionWorkbookPath(framework::QvProgWorkMgr& pProgMgr)
{
    const std::string folder = Basinkit9Context::Instance().sDllPath;
    try {
        const std::string location = Setting(pProgMgr, "EXCELDOCLOCATION");
        if (!location.empty()) {
            // The setting is tried as it stands first, then appended to the library folder. No
            // separator is inserted, so sDllPath has to end with one.
            if (IsFile(location))
                return location;
            if (IsFile(folder + location))
                return folder + location;
        }
    } catch (const std::exception&) {
        // the default workbook then
    }
    // The default path is returned without checking that the file exists.
    return folder + kDefaultWorkbook;
}

std::shared_ptr<framework::QvLayers> GetControlLayers(framework::QvProgWorkMgr& pProgMgr)
{
    try {
        const auto layersNode = SettingNode(pProgMgr, "QvLayers[@TagName='CONTROLLAYERS']");
        if (!layersNode)
            return nullptr;
        auto layers = pProgMgr.GetQvLayers(layersNode, "TagName");
        const auto fieldsNode = SettingNode(pProgMgr, "QvFields[@TagName='QRFFIELDS']");
        if (!layers || !fieldsNode)
            return nullptr;
        // Tags are compared against the growing list, so a control layer wins over a nested one
        // with the same tag, and a tag nested in two fields is added once, from the first. Without
        // a field list the control layers are returned alone.
        if (const auto fields = pProgMgr.GetQvFields(fieldsNode))
            for (const auto& field : *fields)
                if (const auto& nested = field->QvLayers())
                    for (const auto& layer : *nested)
                        if (!layers->GetQvLayerByTagName(layer->TagName()))
                            layers->Add(layer, layer->TagName());
        return layers;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::shared_ptr<framework::QvLayers> GetGageExtrapolationLayers(framework::QvProgWorkMgr& pProgMgr)
{
    try {
        const auto node = SettingNode(pProgMgr, "LPGAGEEXTR_PARAMS");
        const auto child =
            framework::ConfigNodes::Child(node, pProgMgr.GetResString(kLayersElementKey));
        if (!child)
            return nullptr;
        return pProgMgr.GetQvLayers(child, "TagName");
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace basin::params::modConst
