/*
 * Collects the choices for a trace along NextDownID: the layer, the direction, and whether to show
 * all results or only those of a related layer. InitializeForm takes the focus map and offers the
 * layers that carry both identifier fields; each change of layer rebuilds the list of related
 * layers. OK checks the choice and hides the form so that its controls can still be read, while
 * Cancel marks the shared dialog result and unloads. Unloading also removes the trace graphics and
 * lets go of the map.
 */
#include "tools/maptools/frmNextDownIDTrace.h"

#include "framework/QvUtilsGen.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/gdb/RelationshipClass.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"
#include "tools/maptools/MapToolsContext.h"
#include "tools/maptools/modMapTools.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modQuellithFunctions.h"

namespace tools::maptools
{

namespace
{

namespace host = platform::host;
namespace functions = shell::modQuellithFunctions;

constexpr const char* kTitle = "Trace By NextDownID Attribute";

std::string BaseName(const std::string& name)
{
    return shell::Quellith9Context::Instance().Utils().GetDatasetBaseName(name, ".");
}

// The form's handlers end their errors here as a message box, so a failure in an event does not
// travel on into the code that raised it.
void ShowFailure(const std::exception& error)
{
    platform::ui::MsgBox(error.what(), platform::ui::kOkOnly, "");
}

} // namespace

frmNextDownIDTrace::frmNextDownIDTrace() : platform::ui::Form("frmNextDownIDTrace")
{
    SetCaption(kTitle);
    SetSize(5055, 6135);
    SetControlBox(false);
    fraSetup.SetCaption("Setup Data");
    fraTraceType.SetCaption("Trace Type");
    fraRelated.SetCaption("Related Layer");
    fraShow.SetCaption("Show Selection");
    for (platform::ui::Control* control :
         std::initializer_list<platform::ui::Control*>{&lblMap, &txtMap, &lblLayer, &cboLayers})
        control->SetContainer("fraSetup");
    // The two sets of option buttons sit in separate frames, so the trace type and the selection
    // to show are chosen independently; InitializeForm sets one button in each.
    for (platform::ui::Control* control : std::initializer_list<platform::ui::Control*>{
             &optUpstream, &optDownstream, &optBoth, &optFindConnected})
        control->SetContainer("fraTraceType");
    lblRelLayer.SetContainer("fraRelated");
    lboRelLayer.SetContainer("fraRelated");
    optSelAll.SetContainer("fraShow");
    optSelRel.SetContainer("fraShow");
    lblMap.SetCaption("Map");
    lblLayer.SetCaption("Layer");
    txtMap.SetEnabled(false);
    cboLayers.SetStyle(platform::ui::ComboBox::kDropDownList);
    optUpstream.SetCaption("Upstream");
    optDownstream.SetCaption("Downstream");
    optBoth.SetCaption("Both");
    optFindConnected.SetCaption("Find Connected");
    optFindConnected.SetVisible(false);
    lblRelLayer.SetCaption("Select Layer");
    optSelAll.SetCaption("All");
    optSelRel.SetCaption("Related only");
    cmdOK.SetCaption("OK");
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    for (platform::ui::Control* button :
         std::initializer_list<platform::ui::Control*>{&cmdOK, &cmdHelp, &cmdCancel})
        button->SetFont(button->FontName(), button->FontSize(), true);

    cboLayers.Click = [this] { cboLayers_Click(); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
    cmdCancel.Click = [this] {
        if (const auto app = host::Application::Running())
            app->DoEvents();
        // The result is written before Unload, so the cancel is already on record when the form
        // goes. cmdOK_Click does not write this value.
        MapToolsContext::Instance().iDialogResult = -1;
        Unload();
    };
    OnUnload = [this](int&) {
        if (const auto app = host::Application::Running())
            app->DoEvents();
        // The order counts: the elements named TraceFeature are deleted, the map is then redrawn
        // without them, and only after that are the container and the map released. Either may be
        // missing if the form was never initialized or no trace was drawn.
        if (m_pGraphCont)
            functions::DeleteNamedElements(*m_pGraphCont, "TraceFeature");
        if (m_map)
            m_map->Refresh();
        m_map.reset();
        m_pGraphCont = nullptr;
    };
}

void frmNextDownIDTrace::InitializeForm()
{
    try {
        // The field names must be set before UpdateLayerList, which accepts layers by them.
        IDField = "NerinID";
        NDIDField = "NextDownID";
        const auto app = host::Application::Running();
        m_map = app && app->Document() ? app->Document()->FocusMap() : nullptr;
        txtMap.SetText(m_map ? m_map->Name() : "");
        txtMap.SetEnabled(false);
        // The current text is passed on so that a layer chosen earlier stays chosen if it still
        // qualifies.
        UpdateLayerList(cboLayers.Text());
        // Emptied before filling, so entries from an earlier layer or an earlier call do not
        // remain.
        lboRelLayer.Clear();
        if (m_map)
            for (const auto& layer : m_map->Layers())
                if (layer->Name() == cboLayers.Text()) {
                    FillRelatedLayers(layer.get());
                    break;
                }
        optUpstream.SetValue(1);
        optSelAll.SetValue(1);
        // The map's selection is dropped only when a layer could be offered; with an empty list it
        // stays as the user left it. The application needs no test here, because a map was
        // obtained only through it.
        if (cboLayers.ListIndex() >= 0 && m_map) {
            m_map->ClearSelection();
            m_map->Refresh();
            app->DoEvents();
        }
    } catch (const std::exception& error) {
        ShowFailure(error);
    }
}

// Fills the combo with the base names of layers that have both the NDIDField and the IDField, then
// selects defaultLayer if it is among them. With the entries Streams and Junctions, the default
// "Junctions" selects index 1; an unknown or empty name selects index 0.
void frmNextDownIDTrace::UpdateLayerList(const std::string& defaultLayer)
{
    cboLayers.Clear();
    if (!m_map)
        return;
    for (const auto& layer : m_map->Layers()) {
        const auto featureClass = modMapTools::ClassOfLayer(layer.get());
        if (!featureClass)
            continue;
        const auto& fields = featureClass->GetFields();
        if (fields.FindField(NDIDField) >= 0 && fields.FindField(IDField) >= 0)
            cboLayers.AddItem(BaseName(layer->Name()));
    }
    // An empty list has no entry to select, so the index is left alone, and InitializeForm can
    // tell this from a negative ListIndex.
    if (cboLayers.ListCount() == 0)
        return;
    int chosen = 0;
    for (int i = 0; i < cboLayers.ListCount(); ++i)
        if (cboLayers.List(i) == defaultLayer) {
            chosen = i;
            break;
        }
    cboLayers.SetListIndex(chosen);
}

// Looks at both ends of each relationship and skips the end whose alias is the layer's own. For a
// relationship from Watershed to NerinJunction, the layer of Watershed leads to NerinJunction and
// the other way round. A class related to itself therefore adds nothing, nor does one that has no
// layer in this map. The list is added to, not cleared, so callers empty it first.
void frmNextDownIDTrace::FillRelatedLayers(const host::Layer* layer)
{
    const auto featureClass = modMapTools::ClassOfLayer(layer);
    if (!featureClass || !m_map)
        return;
    const std::string own = featureClass->AliasName();
    for (const auto& relationship : featureClass->RelationshipClasses())
        for (const auto& other : {relationship->OriginClass(), relationship->DestinationClass()}) {
            if (!other || other->AliasName() == own)
                continue;
            if (const auto related =
                    functions::GetFeatureLayerByClassName(*m_map, other->AliasName()))
                lboRelLayer.AddItem(BaseName(related->Name()));
        }
}

void frmNextDownIDTrace::cboLayers_Click()
{
    try {
        lboRelLayer.Clear();
        if (m_map)
            if (const auto layer = functions::GetLayerByName(*m_map, cboLayers.Text()))
                FillRelatedLayers(layer.get());
        // "Related only" is available only while there is a related layer to pick, and it is
        // switched off at each change because the list it referred to has been replaced.
        optSelRel.SetEnabled(lboRelLayer.ListCount() > 0);
        optSelRel.SetValue(0);
    } catch (const std::exception& error) {
        ShowFailure(error);
    }
}

void frmNextDownIDTrace::cmdOK_Click()
{
    try {
        if (m_map) {
            // The selection is cleared before the choices are checked, so it is gone even when the
            // check below refuses them.
            m_map->ClearSelection();
            m_map->Refresh();
        }
        if (const auto app = host::Application::Running())
            app->DoEvents();
        if (optSelRel.Value() != 0) {
            // At least one selected row is enough. An empty list leaves this false and is refused
            // like a list with nothing selected.
            bool any = false;
            for (int i = 0; i < lboRelLayer.ListCount(); ++i)
                any = any || lboRelLayer.Selected(i);
            if (!any) {
                platform::ui::MsgBox("You must select a related layer!", platform::ui::kOkOnly,
                                     kTitle);
                // Returning before Hide keeps the dialog open, so the user can pick a layer or
                // change the option.
                return;
            }
        }
        // The form is only hidden: the choices stay readable, and the cleanup in OnUnload waits
        // until the form is unloaded.
        Hide();
    } catch (const std::exception& error) {
        ShowFailure(error);
    }
}

void frmNextDownIDTrace::cmdHelp_Click()
{
    // Help goes through the GIS helper only, which shows documents and runs nothing; a file it
    // does not show leaves the topic's text.
    try {
        const auto app = host::Application::Running();
        // An empty file name skips the helper altogether and goes straight to the topic text.
        // Without a running application the helper gets 0 as the owner window.
        if (!sHelpFileName.empty() && shell::Quellith9Context::Instance().Utils().OpenHelpFile(
                                          app ? app->hWnd() : 0, sHelpFileName, sHelpTopic))
            return;
        platform::ui::MsgBox(sHelpTopic, platform::ui::kOkOnly, "");
    } catch (const std::exception& error) {
        ShowFailure(error);
    }
}

} // namespace tools::maptools
