/*
 * Builds two dialogs in their constructors and turns the main dialog's entries into public fields
 * that a caller can read once it has hidden itself. Control runs from the defaults set on load,
 * through the user's edits, to the OK handler, which stores the choices and sets the result last.
 * The advanced dialog keeps a reference to the main one, fills its two check boxes from it and
 * writes them back on OK alone, so the main form must outlive it. The public fields count as a
 * confirmed choice only when the result is 0, because some are written before the final question.
 */
#include "tools/attributes/frmStoreAreaOutlets.h"

#include "framework/FormHelp.h"
#include "platform/com/Variant.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"

namespace tools::attributes
{

namespace
{

/// The text as a number when it is one.
std::optional<double> NumberOf(const std::string& text)
{
    // Tested before converting, so text that is not a number gives an empty optional and not a
    // conversion error.
    if (!platform::com::IsNumericText(text))
        return std::nullopt;
    return platform::com::Variant(text).ToDouble();
}

} // namespace

// The handlers capture this, so they work on this very object. The tolerance texts are filled in
// once here, while OnLoad resets the method, the requirements and the result each time it runs.
frmStoreAreaOutlets::frmStoreAreaOutlets() : platform::ui::Form("frmStoreAreaOutlets")
{
    SetCaption("Store Area Outlets");
    SetSize(5535, 3360);
    fraMethod.SetCaption("Select Method");
    optIntersect.SetCaption("Junction Intersect");
    lblIntTolerance.SetCaption("Search Tolerance:");
    txtIntTolerance.SetText("1");
    txtIntTolerance.SetMaxLength(5);
    lblIntUnits.SetCaption("map units");
    cmdJIAdv.SetCaption("Advanced");
    optDrainID.SetCaption("Drainage Point Proximity");
    lblTolerance.SetCaption("Search Tolerance:");
    txtTolerance.SetText("50");
    txtTolerance.SetMaxLength(9);
    lblUnits.SetCaption("map units");
    optNextDownID.SetCaption("Next Downstream Area");
    // Containers are given by name, so the string must match the name fraMethod was constructed
    // with.
    for (platform::ui::Control* c : std::initializer_list<platform::ui::Control*>{
             &optIntersect, &lblIntTolerance, &txtIntTolerance, &lblIntUnits, &cmdJIAdv,
             &optDrainID, &lblTolerance, &txtTolerance, &lblUnits, &optNextDownID})
        c->SetContainer("fraMethod");
    cmdOK.SetCaption("OK");
    cmdHelp.SetCaption("Help");
    cmdCancel.SetCaption("Cancel");
    for (platform::ui::Control* button : {&cmdOK, &cmdHelp, &cmdCancel})
        button->SetFont(platform::ui::kDialogFontName, 8.25, true);
    OnLoad = [this] {
        // An option button counts as selected when its value is not 0; -1 is the value used to
        // select it.
        optIntersect.SetValue(-1);
        int tab = 0;
        // Gives indices 0 to 5 in list order, from cmdOK at 0 to optNextDownID at 5.
        for (platform::ui::Control* c : std::initializer_list<platform::ui::Control*>{
                 &cmdOK, &cmdCancel, &cmdHelp, &optDrainID, &txtTolerance, &optNextDownID})
            c->SetTabIndex(tab++);
        ReqUp = ReqLengths = true;
        ReqLDownInArea = false;
        // Starting from -1 means that leaving the form by any way other than a confirmed OK reads
        // as cancelled, also after an earlier successful run.
        m_result = -1;
    };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] {
        m_result = -1;
        Hide();
    };
    cmdHelp.Click = [this] {
        // Without a help file the topic string itself is shown as the message, titled with the
        // form's caption.
        if (sHelpFileName.empty())
            platform::ui::MsgBox(sHelpTopic, platform::ui::kOkOnly, Caption());
        else
            framework::ShowFormHelp(sHelpFileName, sHelpTopic);
    };
    cmdJIAdv.Click = [this] {
        // The dialog is a local object working on this form by reference. The modal Show has to
        // finish before it is unloaded and destroyed; by then its OK handler has already updated
        // ReqUp and ReqLengths.
        frmJIntOp options(*this);
        options.Show(platform::ui::kModal);
        options.Unload();
    };
}

// Checks the tolerance of the selected method only, so bad text beside an unselected method does
// not block OK. A failed check returns without hiding the form, which lets the user correct the
// entry.
void frmStoreAreaOutlets::cmdOK_Click()
{
    if (optIntersect.Value() != 0) {
        const auto value = NumberOf(txtIntTolerance.Text());
        // Zero is accepted: "0" passes, while "-0.5" and "abc" both bring up the message.
        if (!value || *value < 0.0) {
            platform::ui::MsgBox(
                "Please enter a non-negative numeric value for the Junction Intersect search "
                "tolerance");
            return;
        }
        BufferTolerance = *value;
    }
    if (optDrainID.Value() != 0) {
        const auto value = NumberOf(txtTolerance.Text());
        if (!value) {
            platform::ui::MsgBox("Please enter a numeric value for the DrainID search tolerance");
            return;
        }
        SearchTolerance = *value;
    }
    // Stored before the flow direction question, so these flags are already changed if the user
    // then refuses; the result tells the two outcomes apart.
    bIntersectMethod = optIntersect.Value() != 0;
    bDrainIDMethod = optDrainID.Value() != 0;
    bNextDownIDMethod = optNextDownID.Value() != 0;
    // The left operand is tested first, so the question appears for the intersect method alone.
    if (bIntersectMethod &&
        platform::ui::MsgBox("Flow direction must be set in the network for this tool to work "
                             "properly. \r\nIf flow direction has not been set, click Cancel.\r\n"
                             "Otherwise click OK to continue.",
                             platform::ui::kOkCancel) != platform::ui::kOk) {
        m_result = -1;
        Hide();
        return;
    }
    m_result = 0;
    Hide();
}

// Only stores the reference to the parent; its values are read later, in OnLoad, so the boxes show
// the state at the time of loading.
frmJIntOp::frmJIntOp(frmStoreAreaOutlets& parent)
    : platform::ui::Form("frmJIntOp"), m_parent(parent)
{
    SetCaption("Junction Intersect - Advanced Options");
    SetSize(5775, 4440);
    lblHeading.SetCaption("Selects Options to Enhance Search Performance");
    lblText.SetCaption("The performance of this tool will vary depending on the nature of your "
                       "data.  The following options may be used to tailor the tool to produce "
                       "the best results when used with your data.");
    fraOptions.SetCaption("Options");
    lblRequire.SetCaption("When evaluating potential junctions, require the following:");
    chkUpLength.SetCaption("UpLength > DownLength");
    OptUpLength.SetCaption("Info");
    chkAllLengths.SetCaption("Lengths Found in Area");
    OptAllLengths.SetCaption("Info");
    // Each picture sketches its requirement: the area's edges up- and downstream of a candidate
    // on its outline, and the traces from a candidate that must meet edges of the area.
    imgUpLength.SetTag("UpLength > DownLength: of the area's edges, more length upstream of the "
                       "outlet junction than downstream");
    imgAllLengths.SetTag("Lengths Found in Area: a trace from the outlet junction meets the "
                         "area's edges");
    for (platform::ui::Control* c : std::initializer_list<platform::ui::Control*>{
             &lblRequire, &chkUpLength, &OptUpLength, &chkAllLengths, &OptAllLengths, &lblInfo,
             &imgUpLength, &imgAllLengths})
        c->SetContainer("fraOptions");
    cmdOK.SetCaption("OK");
    cmdCancel.SetCaption("Cancel");
    OnLoad = [this] {
        int tab = 0;
        for (platform::ui::Control* c : std::initializer_list<platform::ui::Control*>{
                 &cmdOK, &cmdCancel, &chkUpLength, &OptUpLength, &chkAllLengths, &OptAllLengths})
            c->SetTabIndex(tab++);
        chkAllLengths.SetValue(m_parent.ReqLengths ? 1 : 0);
        chkUpLength.SetValue(m_parent.ReqUp ? 1 : 0);
        // Opens on the length explanation only if that is the sole requirement. With both set,
        // !(true && !true) is true and the UpLength text shows; with neither set it shows as well.
        ShowInfo(!(m_parent.ReqLengths && !m_parent.ReqUp));
    };
    OptUpLength.Click = [this] { ShowInfo(true); };
    OptAllLengths.Click = [this] { ShowInfo(false); };
    // Ticking the box also selects its Info button; clearing it leaves the button alone.
    chkUpLength.Click = [this] {
        if (chkUpLength.Value() == 1)
            OptUpLength.SetValue(-1);
    };
    chkAllLengths.Click = [this] {
        if (chkAllLengths.Value() == 1)
            OptAllLengths.SetValue(-1);
    };
    // The parent changes here and nowhere else in this dialog, so Cancel needs no undo.
    cmdOK.Click = [this] {
        m_parent.ReqUp = chkUpLength.Value() == 1;
        m_parent.ReqLengths = chkAllLengths.Value() == 1;
        Hide();
    };
    cmdCancel.Click = [this] { Hide(); };
}

// Keeps picture, Info button and text in step: exactly one picture is visible after each call,
// which matters because both occupy the same rectangle.
void frmJIntOp::ShowInfo(bool upLength)
{
    imgUpLength.SetVisible(upLength);
    imgAllLengths.SetVisible(!upLength);
    (upLength ? OptUpLength : OptAllLengths).SetValue(-1);
    lblInfo.SetCaption(
        upLength ? std::string("This option is used to test the validity of a junction as the "
                               "choice for ") +
                       "the watershed's outlet.  This option requires that the length of edges "
                       "within the " +
                       "current watershed and upstream of the potential outlet junction be "
                       "greater than the " +
                       "length of edges within the watershed and downstream of the junction.  "
                       "This option " +
                       "helps to prevent junctions being selected as outlets that are in the "
                       "upper" +
                       "portions of a watershed."
                 : std::string("This option is used to test the validity of a junction as the "
                               "choice for ") +
                       "the watershed's outlet.  This option requires that upstream or "
                       "downstream " +
                       "traces from a potential outlet junction result in edges found within "
                       "the " +
                       "watershed.  This option helps to insure that water from the watershed "
                       "passes " +
                       "through the junction on the network.");
}

} // namespace tools::attributes
