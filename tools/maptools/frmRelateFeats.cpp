/*
 * Lets the user pair a target field with a source field and checks the pair before the tool goes
 * on. Choosing a layer refills its field list; OK copies the four choices into the members that
 * the getters return, resolves each layer again in the focus map, looks up both fields and
 * compares their types. The outcome travels through the shared dialog result in MapToolsContext,
 * so the names count only when that is 0. Suffix 1 stands for the target and suffix 2 for the
 * source throughout.
 */
#include "tools/maptools/frmRelateFeats.h"

#include "framework/QvUtilsGen.h"
#include "platform/gdb/FeatureClass.h"
#include "platform/host/Application.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/host/MapDocument.h"
#include "platform/ui/MsgBox.h"
#include "tools/maptools/MapToolsContext.h"
#include "tools/maptools/modMapTools.h"
#include "tools/shell/Quellith9Context.h"
#include "tools/shell/modUtilsForms.h"

namespace tools::maptools
{

namespace
{

namespace gdb = platform::gdb;

void Say(const std::string& text) { platform::ui::MsgBox(text, platform::ui::kOkOnly, ""); }

/// Whether values of the source type go into the target type without loss: a type into itself
/// or a wider one (short, long, single, double, text), an object id into a long to a text.
bool Compatible(gdb::FieldType source, gdb::FieldType target)
{
    // The test relies on the enumerators being numbered in widening order. With short 0, long 1,
    // single 2, double 3 and text 4, long into double passes as 3 >= 1, while double into long
    // fails as 1 >= 3 is false. Targets above 4 are refused first, since the order says nothing
    // about them.
    const int s = static_cast<int>(source), t = static_cast<int>(target);
    if (t > 4)
        return false;
    return t >= s || (source == gdb::FieldType::OID && t >= 1);
}

} // namespace

std::shared_ptr<platform::host::Layer> TopLevelFeatureLayer(const std::string& name)
{
    const auto& app = shell::Quellith9Context::Instance().pHostApp;
    // Without an application, document or focus map the answer is null, the same as for an unknown
    // name; ClassOfLayer accepts that null, so its callers need only one test.
    if (!app || !app->Document() || !app->Document()->FocusMap())
        return nullptr;
    for (const auto& layer : app->Document()->FocusMap()->Layers())
        if (layer->Kind() == platform::host::LayerKind::Feature && layer->Name() == name)
            return layer;
    return nullptr;
}

frmRelateFeats::frmRelateFeats() : platform::ui::Form("frmRelateFeats")
{
    SetCaption("Assign Related Identifier");
    SetSize(6255, 3255);
    fraSource.SetCaption("Source");
    fraTarget.SetCaption("Target");
    for (auto* control :
         std::initializer_list<platform::ui::Control*>{&lblLyr2, &cboLyr2, &lblFld2, &cboFld2})
        control->SetContainer("fraSource");
    for (auto* control :
         std::initializer_list<platform::ui::Control*>{&lblLyr1, &cboLyr1, &lblFld1, &cboFld1})
        control->SetContainer("fraTarget");
    for (auto* control :
         std::initializer_list<platform::ui::Control*>{&cmdOK, &cmdHelp, &cmdCancel}) {
        control->SetContainer("fraButtons");
        control->SetFont(control->FontName(), control->FontSize(), true);
    }
    for (auto* label : {&lblLyr1, &lblLyr2})
        label->SetCaption("Layer");
    for (auto* label : {&lblFld1, &lblFld2})
        label->SetCaption("Field");
    for (auto* combo : {&cboLyr1, &cboFld1, &cboLyr2, &cboFld2})
        combo->SetStyle(platform::ui::ComboBox::kDropDownList);
    cmdOK.SetCaption("OK");
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");

    // The names are cleared along with the result, so a form loaded again cannot hand out the
    // choices of an earlier run.
    OnLoad = [this] {
        MapToolsContext::Instance().iDialogResult = -1;
        m_layerName1.clear();
        m_fieldName1.clear();
        m_layerName2.clear();
        m_fieldName2.clear();
    };
    cboLyr1.Click = [this] { FillFields(cboLyr1, cboFld1, true); };
    cboLyr2.Click = [this] { FillFields(cboLyr2, cboFld2, false); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdHelp.Click = [this] { cmdHelp_Click(); };
    cmdCancel.Click = [this] {
        MapToolsContext::Instance().iDialogResult = -1;
        Unload();
    };
}

void frmRelateFeats::FillFields(platform::ui::ComboBox& layers, platform::ui::ComboBox& fields,
                                bool target)
{
    if (layers.Text().empty())
        return;
    const auto featureClass = modMapTools::ClassOfLayer(TopLevelFeatureLayer(layers.Text()).get());
    if (!featureClass)
        return;
    // The target gets the type numbers 0 to 4, the same range Compatible accepts for a target; the
    // source list adds 6.
    if (target)
        shell::modUtilsForms::FillFieldCombo(
            featureClass->GetFields(), fields, {1, 0, 2, 3, 4},
            std::vector<std::string>{"ObjectID", "NerinID"},
            std::vector<std::string>{"JunctionID", "NextDownID", "DrainID"});
    else
        shell::modUtilsForms::FillFieldCombo(featureClass->GetFields(), fields, {1, 0, 2, 3, 4, 6},
                                             std::nullopt, std::vector<std::string>{"NerinID"});
}

void frmRelateFeats::cmdOK_Click()
{
    const auto given = [](const platform::ui::ComboBox& combo) {
        return combo.ListCount() > 0 && !combo.Text().empty();
    };
    if (!(given(cboLyr1) && given(cboLyr2) && given(cboFld1) && given(cboFld2))) {
        Say("All parameters must be specified before continuing");
        return;
    }
    // The names are stored before they are checked, so a refused OK can leave them filled while
    // the result stays at -1.
    m_layerName1 = cboLyr1.Text();
    m_layerName2 = cboLyr2.Text();
    m_fieldName1 = cboFld1.Text();
    m_fieldName2 = cboFld2.Text();
    const gdb::Field* fields[2] = {nullptr, nullptr};
    const std::pair<const std::string*, const std::string*> chosen[2] = {
        {&m_layerName1, &m_fieldName1}, {&m_layerName2, &m_fieldName2}};
    // The entries of fields point into the field lists of these classes, so the classes are held
    // outside the loop and stay alive until the types are compared.
    std::shared_ptr<gdb::FeatureClass> classes[2];
    for (int i = 0; i < 2; ++i) {
        const auto& [layerName, fieldName] = chosen[i];
        classes[i] = modMapTools::ClassOfLayer(TopLevelFeatureLayer(*layerName).get());
        if (!classes[i]) {
            Say("Could not find " + *layerName + " in map");
            return;
        }
        const auto& all = classes[i]->GetFields();
        for (int f = 0; f < all.Count(); ++f)
            if (all[f].name == *fieldName)
                fields[i] = &all[f];
        if (!fields[i]) {
            Say("Could not find " + *fieldName + " in " + *layerName);
            return;
        }
    }
    // A poor fit only warns: after the message the dialog still closes with result 0.
    if (!Compatible(fields[1]->type, fields[0]->type))
        Say("Warning: " + m_fieldName2 + " and " + m_fieldName1 +
            " are of different field types.\r\nAttempting to write values from " + m_fieldName2 +
            " to " + m_fieldName1 + " may result in loss of data precision or failure.");
    Hide();
    MapToolsContext::Instance().iDialogResult = 0;
}

void frmRelateFeats::cmdHelp_Click()
{
    // Help goes through the GIS helper only, which shows documents and runs nothing.
    try {
        const auto app = platform::host::Application::Running();
        // With no help file named, the topic itself is shown as the help text.
        if (sHelpFileName.empty()) {
            Say(sHelpTopic);
            return;
        }
        if (!shell::Quellith9Context::Instance().Utils().OpenHelpFile(app ? app->hWnd() : 0,
                                                                      sHelpFileName, sHelpTopic))
            Say("Help topic not found!");
    } catch (const std::exception&) {
        Say("Help topic not found!");
    }
}

} // namespace tools::maptools
