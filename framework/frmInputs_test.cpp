/*
 * Drives the layer dialog through scripted sessions and checks its layout, the stored choices, the
 * name checks and the help button. Apart from the design-time test, which builds the form
 * directly, each test first queues a script with WhenFormShows and then calls Request, during
 * which the script runs against the live dialog. Script steps copy what they see into local
 * variables, and the expectations on them follow once Request has returned. Message box answers
 * are queued before the request that needs them.
 */
#include "framework/LayerDialogTestHost.h"
#include "framework/QvLayer.h"
#include "framework/QvLayers.h"
#include "framework/common/QvError.h"
#include "framework/common/dCollection.h"
#include "framework/frmInputs.h"
#include "platform/gdb/Field.h"
#include "platform/gdb/Workspace.h"
#include "platform/geometry/SpatialReference.h"
#include "platform/host/Layer.h"
#include "platform/host/Map.h"
#include "platform/raster/Grid.h"
#include "platform/sys/DocumentOpener.h"
#include "platform/testkit/GeoTiff.h"
#include "platform/ui/MsgBox.h"

namespace framework
{
namespace
{

namespace fs = std::filesystem;
namespace gdb = platform::gdb;
namespace host = platform::host;
namespace ui = platform::ui;
using platform::geometry::GeometryType;

using SelectLayers = testing_support::LayerDialogTest;

// Bounds of one dialog row: the label and the list or box to its right.
struct Row {
    ui::Rect label;
    ui::Rect control;
};

// No init is called here, so the positions are those of the constructor and no processor is
// attached.
TEST(SelectLayersDesign, TheDesignTimeFormAndItsBackground)
{
    frmInputs form;
    EXPECT_EQ(form.Caption(), "Select Layers");
    EXPECT_EQ(form.Left(), 45);
    EXPECT_EQ(form.Top(), 330);
    EXPECT_EQ(form.Width(), 5430);
    EXPECT_EQ(form.Height(), 2355);
    EXPECT_EQ((*form.lblDesc())(0).Bounds(), (ui::Rect{90, 360, 1455, 285}));
    EXPECT_EQ((*form.CboInputs())(0).Bounds(), (ui::Rect{1620, 360, 2310, 315}));
    EXPECT_EQ((*form.txtOutputs())(0).Bounds(), (ui::Rect{1890, 945, 2040, 330}));
    EXPECT_EQ(form.fraCommands.Bounds(), (ui::Rect{840, 1440, 3075, 690}));
    EXPECT_EQ(form.cmdOK.Bounds(), (ui::Rect{135, 210, 915, 375}));
    EXPECT_EQ(form.cmdHelp.Bounds(), (ui::Rect{1095, 210, 915, 375}));
    EXPECT_EQ(form.cmdCancel.Bounds(), (ui::Rect{2040, 210, 915, 375}));
    for (const ui::Control* button : {&form.cmdOK, &form.cmdHelp, &form.cmdCancel}) {
        EXPECT_TRUE(button->FontBold());
        EXPECT_EQ(button->Container(), "fraCommands");
    }
    // Loading raises OnLoad, whose handler makes the window topmost; the constructor alone does
    // not.
    form.Load();
    EXPECT_TRUE(form.TopMost());
    // Resizing hands the form's background to the labels, the frame and the buttons.
    form.SetBackColor(0x00FF00);
    // The new colour reaches the controls only through the Resize handler, hence the change of
    // size after it.
    form.SetSize(6000, 3000);
    EXPECT_EQ((*form.lblDesc())(0).BackColor(), 0x00FF00);
    EXPECT_EQ(form.fraCommands.BackColor(), 0x00FF00);
    EXPECT_EQ(form.cmdCancel.BackColor(), 0x00FF00);
    EXPECT_FALSE(form.bOK());
}

// Covers the full path from request to layout with both kinds of row, then cancels, so the request
// must end in an error.
TEST_F(SelectLayers, RowsAreLaidOutForTwoInputsAndAnOutput)
{
    std::vector<Row> rows;
    std::vector<std::string> captions, tabOrder, entries;
    std::string title, outputText, outputTip, wallChoice;
    int width = 0, height = 0;
    ui::Rect frame;
    ui().WhenFormShows("frmInputs")
        .Run("read the layout",
             [&](ui::Form& form) {
                 auto& dialog = dynamic_cast<frmInputs&>(form);
                 title = dialog.Caption();
                 width = dialog.Width();
                 height = dialog.Height();
                 frame = dialog.fraCommands.Bounds();
                 // Labels run on across both groups: 0 and 1 belong to the lists, 2 to the first
                 // output box.
                 for (int i = 0; i < 3; ++i) {
                     auto& label = (*dialog.lblDesc())(i);
                     captions.push_back(label.Caption());
                     ui::Control& control =
                         i < 2 ? static_cast<ui::Control&>((*dialog.CboInputs())(i))
                               : (*dialog.txtOutputs())(0);
                     rows.push_back({label.Bounds(), control.Bounds()});
                 }
                 // The order is read from the form itself, so it reflects the indices that
                 // SetTabOrder gave.
                 for (auto* control : dialog.TabOrder())
                     tabOrder.push_back(control->DisplayName());
                 auto& walls = (*dialog.CboInputs())(1);
                 for (int i = 0; i < walls.ListCount(); ++i)
                     entries.push_back(walls.List(i));
                 wallChoice = walls.Text();
                 outputText = (*dialog.txtOutputs())(0).Text();
                 outputTip = (*dialog.txtOutputs())(0).ToolTipText();
             })
        .Press("cmdCancel");
    auto error = ErrorOf(*Request(Lists(), Params()));
    // Cancelling leaves bOK false, which the request reports as an error naming the dialog by its
    // title.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 20000);
    EXPECT_EQ(error->Description(), "The dialog \"Flow Direction\" was cancelled.");

    EXPECT_EQ(title, "Flow Direction");
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Raw DEM", "Wall polygons", "Flow direction grid"}));
    // "Flow direction grid", 19 characters at 95 twips each, sets the label width.
    const std::vector<Row> expected{{{100, 150, 1805, 330}, {1955, 150, 3000, 315}},
                                    {{100, 530, 1805, 330}, {1955, 530, 3000, 315}},
                                    {{100, 910, 1805, 330}, {1955, 910, 3000, 330}}};
    // Tops are 150, 530 and 910, in steps of 380, and controls start at 100 + 1805 + 50 = 1955.
    // Lists keep their design height of 315 because the layout sets only their width; the box gets
    // the row height of 330.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].label, expected[i].label);
        EXPECT_EQ(rows[i].control, expected[i].control);
    }
    // The frame is centred at (5155 - 3075) / 2 = 1040 and starts below three rows, at 150 + 3 *
    // 380 = 1290.
    EXPECT_EQ(frame, (ui::Rect{(5155 - 3075) / 2, 1290, 3075, 690}));
    EXPECT_EQ(width, 1805 + 350 + 3000);
    EXPECT_EQ(height, 1290 + 200 + 690 + 330);
    EXPECT_EQ(tabOrder, (std::vector<std::string>{"CboInputs(0)", "CboInputs(1)", "txtOutputs(0)",
                                                  "cmdOK", "cmdHelp", "cmdCancel"}));
    // The second list offers "Null" beside the map's layer, and the layer is selected at first.
    EXPECT_EQ(entries, (std::vector<std::string>{"Walls", "Null"}));
    EXPECT_EQ(wallChoice, "Walls");
    EXPECT_EQ(outputText, "fdr");
    EXPECT_EQ(outputTip, WorkFolder() + "Layers/");
}

TEST_F(SelectLayers, OutputsOnlyHideTheListAndLabelTheFirstOutput)
{
    ui::Rect label, box;
    // Starts as true so that the check below fails if the script never ran.
    bool listVisible = true;
    std::string caption;
    ui().WhenFormShows("frmInputs")
        .Run("read the layout",
             [&](ui::Form& form) {
                 auto& dialog = dynamic_cast<frmInputs&>(form);
                 listVisible = (*dialog.CboInputs())(0).Visible();
                 label = (*dialog.lblDesc())(0).Bounds();
                 box = (*dialog.txtOutputs())(0).Bounds();
                 caption = dialog.Caption();
             })
        .CloseBox();
    // No inputs and one output are requested, with an empty title that brings up the default
    // caption.
    auto error = ErrorOf(*Request(Lists("FlowDirGrid", "0", "1", "1", "7", "True"), Params("")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Number(), 20000); // closed by the window's box: not accepted
    EXPECT_FALSE(listVisible);
    // The output takes the place of the first row: label 0 moves to 150 and serves the box, since
    // no input uses it.
    EXPECT_EQ(label, (ui::Rect{100, 150, 1805, 330}));
    EXPECT_EQ(box, (ui::Rect{1955, 150, 3000, 330}));
    EXPECT_EQ(caption, "Select input layers");
}

// The label width is the number of characters times Char2Pixel. With 120 set here, 20 characters
// need 2400, above the minimum of 1500; at the 95 per character seen in the layout test they would
// need 1900, so the result shows that the parameter is read.
TEST_F(SelectLayers, LongDescriptionsWidenTheLabels)
{
    Element({"DefaultConfig", "ProgParams"})
        .AppendChild(manager->MasterDocument()->CreateElement("Char2Pixel"));
    ASSERT_TRUE(manager->SetProgramParam(std::string_view("DefaultConfig"), "Char2Pixel", "120"));
    auto layer = manager->GetQvLayerByTagName("NerinDEM", "", config);
    ASSERT_TRUE(layer);
    // The text must stay exactly 20 characters long, as the expected widths are computed from that
    // count.
    layer->XMLNode().SetAttribute("Desc", "A description of 20.");
    int labelWidth = 0, formWidth = 0;
    ui().WhenFormShows("frmInputs")
        .Run("read the widths",
             [&](ui::Form& form) {
                 auto& dialog = dynamic_cast<frmInputs&>(form);
                 labelWidth = (*dialog.lblDesc())(0).Width();
                 formWidth = dialog.Width();
             })
        .Press("cmdCancel");
    // The outcome is not examined, because the widths have been read before the cancel.
    Request(Lists("NerinDEM", "1", "0", "1", "7", "False"), Params());
    EXPECT_EQ(labelWidth, 20 * 120);
    EXPECT_EQ(formWidth, 20 * 120 + 350 + 3000);
}

// The second list goes from "Null" to "Walls" and back, which shows that the tooltip follows each
// choice and that the last one is stored.
TEST_F(SelectLayers, ChoicesAndTypedNamesAreStoredWhenAccepted)
{
    std::string wallsTip, nullTip;
    // Makes a script step that copies the second list's tooltip into the given string. The step
    // runs later, inside Request, so the string must outlive the script; both belong to the test.
    const auto tip = [](std::string& into) {
        return [&into](ui::Form& form) {
            into = (*dynamic_cast<frmInputs&>(form).CboInputs())(1).ToolTipText();
        };
    };
    ui().WhenFormShows("frmInputs")
        .Choose("CboInputs(1)", "Null")
        .Run("read", tip(nullTip))
        .Choose("CboInputs(1)", "Walls")
        .Run("read", tip(wallsTip))
        .Choose("CboInputs(1)", "Null")
        .Type("txtOutputs(0)", "fdr2")
        .Press("cmdOK");
    auto result = Request(Lists(), Params());
    // Ends the test with the error's own text, as the layers below exist only after success.
    if (auto error = ErrorOf(*result))
        FAIL() << error->toString();
    auto layers = LayersOf(*result);
    ASSERT_TRUE(layers);
    // The first list was not touched, so its initial selection is what gets stored.
    EXPECT_EQ(layers->Item("NerinDEM")->pLayer(), dem);
    // Choosing "Null" keeps the entry in the result but gives it no layer.
    EXPECT_FALSE(layers->Item("ExtWallPoly")->pLayer());
    EXPECT_EQ(layers->Item("FlowDirGrid")->Name(), "fdr2");
    EXPECT_EQ(layers->Item("FlowDirGrid")->Alias(), "fdr2");
    EXPECT_TRUE(ui().MessageBoxes().empty());
    EXPECT_EQ(nullTip, "Null");
    EXPECT_EQ(wallsTip, geodatabase + "/Layers/"); // where the chosen layer's data lie

    // The map's view of the configuration keeps the choices; the input left on "Null" loses
    // its element there.
    std::vector<std::string> names;
    // Child nodes that are not elements are skipped, and a missing attribute reads as empty text.
    for (const auto& child : Element({config, "MapViews", "Layers", "QvLayers"}).ChildNodes())
        if (child.NodeType() == platform::xml::XmlNodeType::Element)
            names.push_back(child.GetAttribute("TagName").value_or("") + "=" +
                            child.GetAttribute("Name").value_or(""));
    EXPECT_EQ(names, (std::vector<std::string>{"NerinDEM=dem", "FlowDirGrid=fdr2"}));
}

// Three names are refused in turn, each with one message box. The first two are caught on OK,
// which leaves the dialog open so the script can go on; the third is caught while typing, without
// OK being pressed.
TEST_F(SelectLayers, TypedNamesAreCheckedWhileTheDialogStaysOpen)
{
    std::string afterInvalid, afterLong, listText;
    ui().AnswerMessageBox(ui::kOk);
    ui().AnswerMessageBox(ui::kOk);
    ui().AnswerMessageBox(ui::kOk);
    ui().WhenFormShows("frmInputs")
        .Type("txtOutputs(0)", "fdr-1")
        .Press("cmdOK")
        .Run("read",
             [&](ui::Form& form) {
                 afterInvalid = (*dynamic_cast<frmInputs&>(form).txtOutputs())(0).Text();
             })
        .Type("txtOutputs(0)", "a\\b\\c")
        .Press("cmdOK")
        .Type("txtOutputs(0)", "fdr_with_14chr")
        .Run("read",
             [&](ui::Form& form) {
                 afterLong = (*dynamic_cast<frmInputs&>(form).txtOutputs())(0).Text();
             })
        .Key("CboInputs(0)", 'q')
        .Run("read",
             [&](ui::Form& form) {
                 listText = (*dynamic_cast<frmInputs&>(form).CboInputs())(0).Text();
             })
        .Press("cmdCancel");
    Request(Lists(), Params());
    // The refused "-" has been taken out of the box, leaving a name the user can accept.
    EXPECT_EQ(afterInvalid, "fdr1");
    const auto boxes = ui().MessageBoxes();
    // Stops here on a wrong count, since the lines below index three boxes.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text,
              "Output name contains one of the following invalid chars: !~#$%^&*()-+= `/?><,';:\"");
    EXPECT_EQ(boxes[1].text, "Output name a\\b\\c must be a name, or a dataset name, one "
                             "backslash and a name, made of letters, digits, \"_\" and \".\".");
    EXPECT_EQ(boxes[2].text, "Raster output file name cannot be > 13\r\nor contain spaces.");
    // The typed name has 14 characters; the last one is cut to reach the limit of 13.
    EXPECT_EQ(afterLong, "fdr_with_14ch");
    EXPECT_EQ(listText, "DEM"); // typing in a list changes nothing
}

// First the request without a help file, which shows the topic, then three file names that differ
// in where the file lies.
TEST_F(SelectLayers, HelpShowsTheTopicOrOpensTheLibrarysDocument)
{
    ui().AnswerMessageBox(ui::kOk);
    ui().WhenFormShows("frmInputs").Press("cmdHelp").Press("cmdCancel");
    Request(Lists(), Params("Flow Direction", ""));
    ASSERT_EQ(ui().MessageBoxes().size(), 1u);
    EXPECT_EQ(ui().MessageBoxes()[0].text, "Flow Direction");

    // The tools name their help file without a folder: it is the one of the host's help
    // folders, never one planted in the current folder.
    const fs::path library = fs::path(WorkFolder()) / "plugins";
    fs::create_directories(library);
    // The temporary stream closes at the end of the statement, so the file is complete before help
    // is asked for.
    std::ofstream(library / "QuellithHelp.html") << "<html></html>";
    app->Help().SetHelpFolders({library.string()});
    // Restores the current folder on every way out, including an ASSERT that returns early;
    // otherwise later tests in the process would run in the work folder.
    struct BackToTheCurrentFolder {
        fs::path folder = fs::current_path();
        ~BackToTheCurrentFolder() { fs::current_path(folder); }
    } back;
    fs::current_path(WorkFolder());
    // Has the same name as the library's document, so a lookup in the current folder would find a
    // file and open the wrong one.
    std::ofstream("QuellithHelp.html") << "<html>planted</html>";
    std::ofstream("planted.pdf") << "%PDF-1.4\n";
    struct Case {
        std::string helpFile;
        std::string message; // "" when the document opens
    };
    // A bare name found in the help folder, a bare name found nowhere, and a full path to an
    // existing file outside the folder.
    const Case cases[] = {
        {"QuellithHelp.html", ""},
        {"Missing.html", "The help file \"Missing.html\" is in none of the help folders (" +
                             library.string() + ")."},
        {WorkFolder() + "planted.pdf", "The help file \"" + WorkFolder() +
                                           "planted.pdf\" is outside the help folders and is "
                                           "not opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.helpFile);
        // Boxes and opened documents are recorded across requests, so both records are emptied
        // before each case.
        ui().ClearRecord();
        ui().AnswerMessageBox(ui::kOk);
        platform::sys::SysContext::Instance().openedDocuments.clear();
        ui().WhenFormShows("frmInputs").Press("cmdHelp").Press("cmdCancel");
        Request(Lists(), Params("Flow Direction", c.helpFile));
        const auto opened = platform::sys::OpenedDocuments();
        if (c.message.empty()) {
            EXPECT_TRUE(ui().MessageBoxes().empty());
            // The full path proves which of the two equally named files was opened, and the topic
            // is passed along with it.
            EXPECT_EQ(opened, (std::vector<platform::sys::OpenedDocument>{
                                  {(library / "QuellithHelp.html").string(), "Flow Direction"}}));
        } else {
            ASSERT_EQ(ui().MessageBoxes().size(), 1u);
            EXPECT_EQ(ui().MessageBoxes()[0].text, c.message);
            // A refusal must open nothing besides showing its message.
            EXPECT_TRUE(opened.empty());
        }
    }
}

} // namespace
} // namespace framework
