/*
 * Runs the display command from configuration to open dialog: it opens the store, asks for the
 * layer and the series table, packs the settings into one collection and hands that to a new
 * TSProcessor. The store is opened on that engine before the layer request, and the same engine is
 * then initialised, so Init finds the connection already open. Engine and collection are then
 * shared with the frmTimeSteps dialog, which is shown modeless and lives on after Run returns.
 * Failures are reported to the host, and a message box is added only where nothing below has told
 * the user yet.
 */
#include "timeseries/TSDisplay.h"

#include "framework/ProgWorkMgr.h"
#include "framework/QvField.h"
#include "framework/QvFields.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/QvUtilsGen.h"
#include "framework/common/QvKeyConstants.h"
#include "framework/common/dCollection.h"
#include "platform/com/Variant.h"
#include "platform/gdb/Table.h"
#include "platform/host/Application.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiDriver.h"
#include "timeseries/Chronel9Context.h"
#include "timeseries/LayerRequests.h"
#include "timeseries/TSLinkField.h"
#include "timeseries/TSProcessor.h"
#include "timeseries/TransferInputs.h"
#include "timeseries/frmTimeSteps.h"

namespace timeseries
{

using platform::com::Variant;

void TSDisplay::Run(framework::QvProgWorkMgr& progMgr)
{
    // Set once fail has spoken, so that the catch at the end reports a later error without opening
    // a second box.
    bool shown = false;
    // Each way the display does not open ends the command's run as failed with what was told.
    const auto fail = [&](const std::string& text) {
        platform::ui::MsgBox(text);
        platform::host::Application::ReportFailure(text);
        shown = true;
    };
    // The message count before any work is the mark failedSilently compares with: a higher count
    // means a called method has told the user something, and that last message becomes the reason
    // of the failure. With an unchanged count the fallback text is reported. Neither case opens a
    // box.
    const std::uint64_t told = platform::ui::ActiveDriver().MessagesShown();
    const auto failedSilently = [&](const std::string& fallback) {
        const auto& driver = platform::ui::ActiveDriver();
        platform::host::Application::ReportFailure(
            driver.MessagesShown() != told ? driver.LastMessage() : fallback);
    };
    try {
        // Each run gets a fresh engine. Shared ownership keeps an engine alive for the dialog that
        // was given it, even when a later run replaces this member.
        m_engine = std::make_shared<TSProcessor>();
        const auto& context = Chronel9Context::Instance();
        const auto parameter = [&](const std::string& name) {
            return progMgr.GetFunctionParam(std::string_view(context.ConfigName),
                                            "TimeSeriesDisplay", name);
        };
        const auto parameterOr = [&](const std::string& name, const std::string& fallback) {
            const std::string value = parameter(name);
            return value.empty() ? fallback : value;
        };
        // The store first: a damaged one is named with SQLite's reason before anything is asked
        // (its layers would only be missing from the lists of the layer request).
        std::string connection = parameter("STRADOCON");
        // The function's own STRADOCON wins. Only when it is empty is the program-wide location
        // read, under the element name of the focus map, or of a null map when there is no
        // document.
        if (connection.empty())
            connection = progMgr.GetProgramParam(
                std::string_view(context.ConfigName), "TimeSeriesLocation",
                progMgr.GetElementName(m_document ? m_document->FocusMap().get() : nullptr));
        // OpenStore has shown its own message by now, so the failure is only reported here. An
        // empty location passes this test and is told after the layer request.
        if (!connection.empty() && !m_engine->OpenStore(connection)) {
            platform::host::Application::ReportFailure(m_engine->ConnectionFailure());
            return;
        }
        const std::string fromField = parameterOr("FromField", "NERINID");
        auto displayFields = std::make_shared<framework::QvFields>();
        displayFields->Add(framework::QvFields::Create(fromField, framework::E_Yes, 1, fromField,
                                                       fromField, 10, 0),
                           fromField);
        displayFields->Add(framework::QvFields::Create("DISPFIELD", framework::E_CheckOrCreate, 3,
                                                       "DISPFIELD", "DISPFIELD", 12, 4),
                           "DISPFIELD");
        framework::QvLayers request;
        auto display = framework::QvLayers::Create("TSDISPLAY", true, framework::FeatureLayer,
                                                   framework::E_CanNotCreate, displayFields, 7, 1,
                                                   false, "NerinResponseUnit");
        display->SetDesc("Target Layer");
        request.Add(display, "TSDISPLAY");
        request.Add(framework::QvLayers::Create("TSTABLE", true, 10, framework::E_CanNotCreate,
                                                nullptr, 1, 1, false),
                    "TSTABLE");
        // Only a number below 2 replaces the default: "0" gives 0, while "2" or a text that is no
        // number leaves 1.
        std::int16_t verify = 1;
        if (const std::string text = parameter("Verify");
            platform::com::IsNumericText(text) && Variant(text).ToDouble() < 2)
            verify = static_cast<std::int16_t>(Variant(text).ToLong());
        std::string helpTopic, errorText;
        auto layers = RequestLayers(progMgr, m_document.get(), request, Caption(),
                                    "TimeSeriesDisplay", verify, helpTopic, errorText);
        // A request that ends without layers and without an error text leaves quietly; only a real
        // error is told.
        if (!layers) {
            if (!errorText.empty())
                fail(errorText + "No QvLayers Returned.");
            return;
        }
        if (layers->Count() == 0)
            return;
        if (connection.empty()) {
            fail("Target Time Series location is not set.");
            return;
        }
        std::string tableName;
        // A chosen table gives its base name; a definition that yields no table falls back to the
        // configured name, then to TIMESERIES.
        if (const auto tableDefinition = layers->GetQvLayerByTagName("TSTABLE")) {
            if (auto table = TableOf(progMgr, tableDefinition.get()))
                tableName = progMgr.pUtils()->GetLayerBaseName(table->Name());
            else
                tableName = parameterOr("TimeSeriesTable", "TIMESERIES");
        }
        auto params = std::make_shared<framework::common::dCollection>();
        // Only numeric sizes are handed on; Init keeps the engine's own size for a text that is
        // not a number.
        for (const char* size : {"LineSize", "PointSize"})
            if (const std::string text = parameter(size); platform::com::IsNumericText(text))
                params->Add(Variant(text), size);
        // The key comes from the resource string because Init looks the layer up through the same
        // GetResString call; a literal here could miss it.
        params->Add(Variant(layers->GetQvLayerByTagName("TSDISPLAY")),
                    progMgr.GetResString(framework::common::E_LayerNode));
        params->Add(Variant(connection), "STRADOCON");
        params->Add(Variant("DISPFIELD"), "DISPFIELD");
        // Init takes ToTable as the series table, and the engine's series queries use ToField as
        // the feature key column.
        auto link = std::make_shared<TSLinkField>();
        link->FromField = fromField;
        link->ToField = parameterOr("ToField", "FEATUREID");
        link->ToTable = tableName;
        params->Add(Variant(link), "LinkField");
        params->Add(Variant("TSTYPEINFO"), "TSTypeTABLE");
        params->Add(Variant(parameterOr("TSTypeIDField", "TSTYPEID")), "TSTypeIDField");
        params->Add(Variant("VARIABLE"), "TSTypeNameField");
        params->Add(Variant(parameterOr("TSDateTimeField", "TSDATETIME")), "TSDateTimeField");
        params->Add(Variant(parameterOr("TSValueField", "TSVALUE")), "TSValueField");
        const std::string xMargin = parameter("XMargin"), yMargin = parameter("YMargin");
        params->Add(Variant(platform::com::IsNumericText(xMargin) ? xMargin : "1.05"), "XMargin");
        params->Add(Variant(platform::com::IsNumericText(yMargin) ? yMargin : "1.5"), "YMargin");
        params->Add(Variant(parameter("NumberFormat")), "NumberFormat");
        params->Add(Variant(parameter("ColorRampAlgorithm")), "ColorRampAlgorithm");
        params->Add(Variant(context.LibraryHelpFile), "HelpFileName");
        params->Add(Variant(helpTopic), "HelpTopic");
        auto manager = FindFramework(*m_app);
        // Zero means success. Init can also return 1 without a word, for instance for an invalid
        // layer, which is why a fallback text is passed on.
        if (m_engine->Init(manager, *params, true) != 0) {
            failedSilently("The time series of " + connection + " cannot be displayed.");
            return;
        }
        auto form = Chronel9Context::Instance().forms.Default<frmTimeSteps>();
        if (form->Init(m_engine, params) == 0) {
            form->Show(platform::ui::kModeless);
        } else {
            // What went wrong was said; no player opens on nothing.
            form->Unload();
            failedSilently("The time steps of " + connection + " cannot be shown.");
        }
    } catch (const std::exception& error) {
        if (!shown)
            fail(ErrorText(error));
        else
            platform::host::Application::ReportFailure(ErrorText(error));
    }
}

} // namespace timeseries
