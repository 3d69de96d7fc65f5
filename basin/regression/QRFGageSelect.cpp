/*
 * Selects the stream gages that resemble one chosen watershed: each configured field with a value
 * and a range gives a percentage band, the bands are joined with AND into one where clause, and
 * the gages it finds become the gage layer's selection. A click passes through BeginToolClick to
 * SelectSimilarGages, which resolves both layers, reads the watershed, shows the form for the
 * ranges and then builds the clause. The ranges travel as DefaultRange in each field's additional
 * parameters, set by SetRegionRange before the form opens and read after it closes. Field names
 * and the region are checked before they enter the clause.
 */
#include "basin/regression/QRFGageSelect.h"

#include "basin/common/ErrorParts.h"
#include "basin/params/Basinkit9Context.h"
#include "basin/params/SupportingData.h"
#include "basin/params/modConst.h"
#include "basin/regression/GageToolClick.h"
#include "basin/regression/frmSetFields.h"
#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/dCollection.h"
#include "framework/common/modStringHandler.h"
#include "platform/com/Error.h"
#include "platform/com/NumberFormat.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Cursor.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/QueryFilter.h"
#include "platform/gdb/Row.h"
#include "platform/gdb/WhereClause.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"

#include <algorithm>
#include <cmath>

namespace basin::regression
{

namespace
{

namespace gdb = platform::gdb;
using framework::QvLayers;
using params::NumberOf;
using params::NumberText;
using platform::com::Variant;

constexpr const char* kTitle = "QRF Similar Gage Selection.";
constexpr std::int32_t kPolygon = 4, kPoint = 1, kSimple = 1, kCanCreateOrAppend = 2;

// A check that stops the selection says why, and the command's run fails with it: nothing was
// selected.
void Refuse(const std::string& text)
{
    platform::ui::MsgBox(text);
    platform::host::Application::ReportFailure(text);
}

// A bound of a band as the clause writes it: the number's text, then five decimals.
std::string BoundText(double value)
{
    // Going through NumberText and back gives the bound the precision of that text before it is
    // written with five decimals. If the text does not read as a number, the value itself is used.
    const auto number = NumberOf(NumberText(value));
    return platform::com::FormatNumber(number.value_or(value), "0.00000");
}

// A field name of the configuration that a clause may name: a plain name of a field of the
// gage class. Anything else would change what the clause says.
void CheckGageField(const gdb::FeatureClass& gages, const std::string& name)
{
    // The alias goes into the clause as it stands, so a name that Where::Name would write in
    // another way is refused along with one the class does not have.
    if (name.empty() || gdb::Where::Name(name) != name || gages.FindField(name) < 0)
        throw platform::Error(platform::errors::kNotFound, "QrfGageSelect",
                              "The field \"" + name + "\" is not a field of " + gages.Name() + ".");
}

// The region condition with the watershed's region written as the literal the REGION field
// takes: a number for a numeric field, quoted text for a text field.
std::string RegionCondition(const gdb::FeatureClass& gages, const std::string& region)
{
    // Has to come first: it makes sure that FindField below returns a valid index.
    CheckGageField(gages, "REGION");
    const auto& field = gages.GetFields()[gages.FindField("REGION")];
    const bool text = field.type == gdb::FieldType::String;
    const auto number = NumberOf(region);
    if (!text && !number)
        throw platform::Error(platform::errors::kTypeMismatch, "QrfGageSelect",
                              "The region \"" + region + "\" is not a number.");
    // A region of 3 gives (REGION=3) on a numeric field and a quoted '3' on a text field. The
    // unquoted form is reached only by text that NumberOf has accepted.
    const std::string literal = text ? gdb::Where::Literal(Variant(region)) : region;
    return "(REGION=" + literal + ")";
}

} // namespace

void QRFGageSelect::OnCreate(const platform::com::ObjectPtr& hook)
{
    // The cast gives null for a hook of another type and for no hook. The tool then shows the
    // message but stays usable, because OnClick falls back to the running application.
    m_app = std::dynamic_pointer_cast<platform::host::Application>(hook);
    if (!m_app) {
        const platform::Error error(platform::errors::kTypeMismatch, "QRFGageSelect",
                                    "The hook is not the host application.");
        params::modConst::ShowErrorMessage("QRFGageSelect", "", false, &error);
    }
}

void QRFGageSelect::OnClick()
{
    auto app = m_app ? m_app : platform::host::Application::Running();
    if (!app)
        return;
    // Without a manager the click ends here and nothing is selected.
    if (const auto manager = BeginToolClick(*app, kTitle))
        SelectSimilarGages(*manager);
}

// Picks the region's default range from RANGES, a comma-separated list in which the region number
// is the position counted from 1: with "30,40,60", region 2 gets "40". A region that is no whole
// number of at least 1 gets 50. When RANGES is empty or too short for the region, DefaultRange
// stays as configured.
void QRFGageSelect::SetRegionRange(framework::common::dCollection& params,
                                   const std::string& region)
{
    const std::string ranges = params.GetValueString("RANGES");
    if (ranges.empty())
        return;
    std::vector<std::string> entries;
    framework::common::modStringHandler::SplitToArray(ranges, ",", entries);
    const auto number = NumberOf(region);
    if (!number || *number < 1 || *number != std::floor(*number)) {
        params.SetValue(Variant(std::string("50")), "DefaultRange");
        return;
    }
    // Compared as a double before the cast to size_t below, whose result is undefined for a number
    // too large for that type.
    if (*number > double(entries.size()))
        return;
    params.SetValue(Variant(entries[std::size_t(*number) - 1]), "DefaultRange");
}

std::int32_t QRFGageSelect::SelectSimilarGages(framework::QvProgWorkMgr& manager)
{
    // Both stand outside the try block so that the handler can say how far the run came and how
    // much of the clause was built.
    int step = 0;
    std::string clause;
    try {
        auto& context = params::Basinkit9Context::Instance();
        std::string config = context.sConfigName;
        platform::xml::XmlNode list;
        // The tool's own list GAGEPARAMS wins; QRFFIELDS is the fallback. With neither, the field
        // list is empty and the region condition is the only one the clause can get.
        if (const auto function = manager.GetFunctionNode(config, "QRFParams")) {
            list = function.SelectSingleNode("QvFields[@TagName='GAGEPARAMS']");
            if (!list)
                list = function.SelectSingleNode("QvFields[@TagName='QRFFIELDS']");
        }
        auto fields = list ? manager.GetQvFields(list) : nullptr;
        if (!fields)
            fields = std::make_shared<framework::QvFields>();

        QvLayers request;
        for (const auto& [tag, shape] :
             {std::pair<const char*, std::int32_t>{"WATERSHED", kPolygon}, {"STREAMGAGES", kPoint}})
            request.Add(
                QvLayers::Create(tag, true, 0, kCanCreateOrAppend, nullptr, shape, kSimple, false),
                tag);
        step = 5;
        const auto document = m_app ? m_app->Document() : nullptr;
        const auto map = document ? document->FocusMap() : nullptr;
        framework::common::dCollection parameters;
        parameters.Add(Variant(std::string("Choose layers to perform LP gage extrapolation")),
                       manager.GetResString(101));
        parameters.Add(Variant(std::string()), manager.GetResString(136));
        parameters.Add(
            Variant(std::string("Select: \r\n1. Watershed = Polygon Layer hosting waterhed "
                                "polygons.\r\n2. GSPoly = Polygon layer hosting the control area "
                                "polygons of stream gaging stations\r\n3. StreamGages = Point "
                                "layer hosting the stream gage point/attribute values.")),
            manager.GetResString(102));
        parameters.Add(Variant(std::int16_t(0)), manager.GetResString(105));
        parameters.Add(Variant(manager.GetElementName(map.get())), manager.GetResString(103));
        parameters.Add(Variant(context.sConfigName), manager.GetResString(132));
        step = 10;
        const auto result = manager.GetQvLayersByCollection(request, parameters);
        const auto layers = framework::QvProgWorkMgr::ResolvedLayers(result.get());
        // No resolved layers ends the command quietly, without a refusal or a failure report from
        // here.
        if (!layers)
            return 0;

        step = 12;
        // Shows its own refusal when the layer is missing or not valid, so the callers only have
        // to return on null.
        const auto layerOf = [&](const char* tag) -> std::shared_ptr<platform::host::Layer> {
            const auto definition = layers->GetQvLayerByTagName(tag);
            const auto layer = definition ? definition->pLayer() : nullptr;
            if (!layer || !layer->Valid()) {
                Refuse(std::string(tag) + " is not properly set.");
                return nullptr;
            }
            return layer;
        };
        const auto watershedLayer = layerOf("WATERSHED");
        if (!watershedLayer)
            return 0;
        step = 14;
        const auto gageLayer = layerOf("STREAMGAGES");
        if (!gageLayer)
            return 0;

        const auto watersheds = params::FeatureClassOfLayer(*watershedLayer);
        const auto gages = params::FeatureClassOfLayer(*gageLayer);
        if (!watersheds || !gages)
            throw platform::Error(platform::errors::kNotFound, "QrfGageSelect",
                                  "The layers' feature classes cannot be opened.");
        // Exactly one watershed, since its values are the centre of every band; the check also
        // guarantees that front() below has an element.
        if (watershedLayer->Selection().size() != 1) {
            Refuse("Please select one and only one watersehd for the [similar gage selection "
                   "operation].");
            return 0;
        }
        const auto watershed = watersheds->GetFeature(watershedLayer->Selection().front());
        std::string region = manager.pUtils()->GetValue(watershed.get(), "HYD_AREA");
        // A watershed without a HYD_AREA value counts as region 1, for the default ranges as well
        // as for the region condition.
        if (region.empty())
            region = "1";
        // Values and regional ranges are filled in before form.init, so that the form opens with
        // them.
        fields->GetValues(watershed.get());
        for (const auto& field : *fields)
            SetRegionRange(*field->GetAdditionalParams(), region);

        frmSetFields form;
        // The form receives the same field objects that the loop below reads, so a range changed
        // in it needs no copying back.
        form.init(fields);
        form.Show(platform::ui::kModal);
        if (manager.iProgDebug() > 2) {
            std::string listing;
            for (const auto& field : *fields)
                listing += field->Name() + "=" +
                           field->GetAdditionalParams()->GetValueString("DefaultRange") + "\r\n";
            platform::ui::MsgBox(listing);
        }
        if (form.bCancel) {
            form.Unload();
            return 0;
        }
        // The check box is read before the form is unloaded. When it is set, the region condition
        // comes first and the bands follow it.
        if (form.chkSameRegion.Value() == 1)
            clause = RegionCondition(*gages, region);
        form.Unload();

        for (const auto& field : *fields) {
            const auto params = field->GetAdditionalParams();
            const auto range = NumberOf(params->GetValueString("DefaultRange"));
            const auto value = NumberOf(field->Value());
            // A field without a numeric range or value puts no limit on the gages. Its alias is
            // not checked either, as it never reaches the clause.
            if (!range || !value)
                continue;
            const std::string alias = field->Alias();
            CheckGageField(*gages, alias);
            // A negative value turns the band over; its bounds are taken in order.
            const double a = *value * (1 - *range / 100), b = (*range / 100 + 1) * *value;
            // A value of 20 with a range of 25 gives the bounds 15.00000 and 25.00000. For -20 the
            // products are -15 and -25, which min and max put in order; left as they are, no gage
            // could match.
            std::string condition = "(" + alias + ">=" + BoundText(std::min(a, b)) + " AND " +
                                    alias + "<=" + BoundText(std::max(a, b)) + ")";
            // A band can reach zero or cross it: 20 with a range of 100 runs from 0 to 40. With
            // ALLOWZERO at "0", gages holding a zero in this field are left out all the same.
            if (params->GetValueString("ALLOWZERO") == "0")
                condition += " AND (" + alias + "<>0)";
            clause = clause.empty() ? condition : clause + " AND " + condition;
        }

        // With no condition at all the search is skipped and the layer keeps the selection it had,
        // instead of taking in every gage.
        if (!clause.empty()) {
            std::vector<std::int64_t> selected;
            const auto filter = gdb::QueryFilter::Where(clause);
            auto cursor = gages->Search(&filter);
            while (const auto row = cursor->NextRow())
                selected.push_back(row->OID());
            gageLayer->SetSelection(std::move(selected));
            // Counted on the layer, because the vector has just been moved from.
            const std::size_t n = gageLayer->Selection().size();
            if (platform::ui::MsgBox("Operation: " + Caption() + " Is Completed .\r\n\r\n" +
                                         std::to_string(n) +
                                         " stream gages are selected\r\nWould you like to see "
                                         "the selection statement ?",
                                     platform::ui::kYesNo) == platform::ui::kYes)
                manager.ShowMsgBox(clause,
                                   std::to_string(n) +
                                       (n == 1 ? " stream gage is selected using the following "
                                                 "where clause:"
                                               : " stream gages are selected using the following "
                                                 "where clause:"),
                                   1);
        }
        if (map)
            map->Refresh();
    } catch (const std::exception& e) {
        // The message carries the last step reached and the clause as far as it was built, which
        // is empty for an error before the first condition. The text that ShowErrorMessage returns
        // is also what the run fails with.
        platform::host::Application::ReportFailure(params::modConst::ShowErrorMessage(
            "QrfGageSelect" + std::to_string(basin::common::ErrorNumberOf(e)) + "," +
                basin::common::ErrorDescriptionOf(e) + " lNumber = " + std::to_string(step),
            "\r\n" + clause, false, &e));
    }
    // The result is 0 on every path, so it says nothing about success; failures are told through
    // ReportFailure.
    return 0;
}

} // namespace basin::regression
