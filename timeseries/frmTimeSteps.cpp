#include "timeseries/frmTimeSteps.h"

#include "framework/common/dCollection.h"
#include "framework/modUtils.h"
#include "platform/com/Variant.h"
#include "platform/host/Color.h"
#include "platform/sys/UserSettings.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/MsgBox.h"
#include "timeseries/TSLinkField.h"
#include "timeseries/TSProcessor.h"
#include "timeseries/TransferInputs.h"
#include "timeseries/modShell.h"

#include <cmath>

namespace timeseries
{

using platform::com::Variant;

namespace
{

constexpr int kHourglass = 11;
constexpr std::int32_t kBlue = 0xFF0000; // red + 256 green + 65536 blue
constexpr std::int32_t kRed = 0x0000FF;

std::int32_t StoredColor(const char* key, std::int32_t fallback)
{
    const std::string text = platform::sys::GetSetting(kLibraryName, "COLORSETTINGS", key, "");
    if (!platform::com::IsNumericText(text))
        return fallback;
    return Variant(text).ToLong();
}

platform::host::Color ColorOf(const platform::ui::Label& label)
{
    std::int16_t red = 0, green = 0, blue = 0;
    SplitRGB(label.BackColor(), red, green, blue);
    return {red, green, blue};
}

} // namespace

void SplitRGB(std::int32_t color, std::int16_t& red, std::int16_t& green, std::int16_t& blue)
{
    if (color > 16777215) {
        platform::ui::MsgBox("The colour number " + std::to_string(color) +
                             " is not a colour of red, green and blue.");
        return;
    }
    red = static_cast<std::int16_t>(color % 256);
    green = static_cast<std::int16_t>(((color - red) % 65536) / 256);
    const std::int32_t b = (color - red - 256 * green) / 65536;
    blue = static_cast<std::int16_t>(b < 0 ? 0 : b);
}

frmTimeSteps::frmTimeSteps() : platform::ui::Form("frmTimeSteps")
{
    SetCaption("Display Time Series");
    SetSize(5685, kCollapsed);
    SetKeyPreview(true);
    const auto bold = [](platform::ui::Control& control) {
        control.SetFont(platform::ui::kDialogFontName, 8.25, true);
    };
    lblParameter.SetCaption("Parameter:");
    lblTimeStep.SetCaption("Time Step:");
    Label2.SetCaption("Display Interval (s):");
    lblBreaks.SetCaption("N-Breaks:");
    chkShowText.SetCaption("ShowText");
    cmdAuto.SetCaption("Start");
    cmdAuto.SetToolTipText(
        "Start/Stop looping through time steps. (right-click to modify legend settings)");
    cmdHelp.SetCaption("Help");
    cmdClose.SetCaption("Close");
    lblStartColor.SetCaption("StartColor");
    lblEndColor.SetCaption("EndColor");
    lblStartColor.SetToolTipText("Double click to set color.");
    lblEndColor.SetToolTipText("Double click to set color.");
    cboClassCount.SetToolTipText("Number of class breaks (used when AutoUpdate=true)");
    cmdOK.SetCaption("OK");
    cmdCancel.SetCaption("Cancel");
    cmdPreProcessing.SetCaption("Preprocessing");
    cmdUpdate.SetCaption("Update");
    chkFullRange.SetCaption("Use Full Range");
    chkFullRange.SetToolTipText(
        "Max,Min values come from all time steps (when chked), or from current step (not chked)");
    chkAuto.SetCaption("AutoUpdate");
    chkAuto.SetToolTipText("Automatically update TOC and Renderer.");
    for (platform::ui::Control* control : std::initializer_list<platform::ui::Control*>{
             &lblParameter, &lblTimeStep, &lblStartColor, &lblEndColor, &cmdAuto, &cmdHelp,
             &cmdClose, &cmdOK, &cmdCancel, &cmdPreProcessing, &cmdUpdate})
        bold(*control);
    for (auto* combo : {&cboTSTypeID, &cboTSDateTime, &cboIntervals, &cboClassCount})
        combo->SetStyle(platform::ui::ComboBox::kDropDownList);
    for (platform::ui::Control* inFrame :
         std::initializer_list<platform::ui::Control*>{&Label2, &cboIntervals, &cmdAuto})
        inFrame->SetContainer("Frame1");
    cmdHelp.SetContainer("Frame2");
    cmdClose.SetContainer("Frame2");
    for (platform::ui::Control* inFrame : std::initializer_list<platform::ui::Control*>{
             &lblStartColor, &lblEndColor, &lblBreaks, &cboClassCount, &cmdOK, &cmdCancel})
        inFrame->SetContainer("Frame3");

    OnLoad = [this] { Form_Load(); };
    cboTSTypeID.Click = [this] { cboTSTypeID_Click(); };
    cboTSDateTime.Click = [this] { RenderCurrentStep(false); };
    Timer1.Tick = [this] { Timer1_Tick(); };
    cmdAuto.MouseDown = [this](int button, int, float, float) { cmdAuto_MouseDown(button); };
    cboClassCount.Click = [this] {
        if (platform::com::IsNumericText(cboClassCount.Text()))
            m_classCount = static_cast<std::int16_t>(Variant(cboClassCount.Text()).ToLong());
    };
    cboIntervals.Click = [this] {
        if (platform::com::IsNumericText(cboIntervals.Text()))
            m_interval =
                static_cast<int>(std::lround(Variant(cboIntervals.Text()).ToDouble() * 1000));
    };
    chkShowText.Click = [this] {
        if (m_engine)
            m_engine->SetShowMsgText(chkShowText.Value() == 1);
    };
    chkFullRange.Click = [this] { m_fullRange = chkFullRange.Value() == 1; };
    cmdOK.Click = [this] {
        SetHeight(kCollapsed);
        RenderCurrentStep(true);
    };
    cmdCancel.Click = [this] {
        framework::modUtils::cboSetText(cboClassCount, std::to_string(m_savedClassCount));
        SetHeight(kCollapsed);
    };
    cmdClose.Click = [this] { Unload(); };
    cmdHelp.Click = [this] {
        if (m_engine)
            m_engine->doHelp();
    };
    cmdUpdate.Click = [this] { cmdUpdate_Click(); };
    lblStartColor.DblClick = [this] { PickLabelColor(lblStartColor); };
    lblEndColor.DblClick = [this] { PickLabelColor(lblEndColor); };
    KeyPress = [this](int& keyAscii) {
        if (keyAscii != 27)
            return;
        if (platform::ui::MsgBox("Would you like to cancel the current operation ?",
                                 platform::ui::kYesNo) == platform::ui::kYes &&
            m_engine)
            m_engine->SetCancelAction(true);
    };
    QueryUnload = [this](int& cancel, int) {
        if (MousePointer() == kHourglass)
            cancel = 1;
    };
    OnUnload = [this](int&) {
        Timer1.SetEnabled(false);
        // The step's label goes with the player: nothing draws it on the map any more.
        if (m_engine)
            m_engine->TerminateEvents();
        m_engine.reset();
        platform::sys::SaveSetting(kLibraryName, "COLORSETTINGS", "STARTCOLOR",
                                   std::to_string(lblStartColor.BackColor()));
        platform::sys::SaveSetting(kLibraryName, "COLORSETTINGS", "ENDCOLOR",
                                   std::to_string(lblEndColor.BackColor()));
    };
}

void frmTimeSteps::Form_Load()
{
    cboIntervals.Clear();
    for (int seconds = 1; seconds <= 60; ++seconds)
        cboIntervals.AddItem(std::to_string(seconds));
    cboIntervals.SetListIndex(0);
    chkShowText.SetValue(0);
    SetHeight(kCollapsed);
    Timer1.SetEnabled(false);
    lblStartColor.SetBackColor(StoredColor("STARTCOLOR", kBlue));
    lblEndColor.SetBackColor(StoredColor("ENDCOLOR", kRed));
}

std::int16_t frmTimeSteps::Init(std::shared_ptr<TSProcessor> engine,
                                const std::shared_ptr<framework::common::dCollection>&)
{
    try {
        Load();
        m_engine = std::move(engine);
        m_link = m_engine ? m_engine->LinkField() : nullptr;
        m_stepFields.reset();
        m_lastType.clear();
        m_classesType.clear();
        cboClassCount.Clear();
        for (int count = 2; count <= 50; ++count)
            cboClassCount.AddItem(std::to_string(count));
        cboClassCount.SetListIndex(11);
        chkFullRange.SetValue(0);
        chkAuto.SetValue(0);
        m_fullRange = false;
        m_autoUpdate = false;
        m_prepared = false;
        if (m_engine && m_engine->HasAdoConnection()) {
            m_loading = true;
            const bool listed = m_engine->LoadUniqueTSTypeNameToCbo(cboTSTypeID, m_loading);
            m_loading = false;
            if (listed && cboTSTypeID.ListCount() == 0)
                platform::ui::MsgBox("No time series are found in the store.");
            // The load chose the first type and prepared it: once is enough.
            if (cboTSTypeID.ListCount() > 0 && cboTSTypeID.ListIndex() != 0)
                cboTSTypeID.SetListIndex(0);
        }
        m_shownStep = 0;
        chkShowText.SetValue(m_engine && m_engine->ShowMsgText() ? 1 : 0);
        // A type whose steps could not be prepared was said: there is nothing to play.
        return m_prepared ? 0 : 1;
    } catch (const std::exception& error) {
        platform::ui::MsgBox("From frmTimeSteps.init: " + ErrorText(error));
        return 1;
    }
}

void frmTimeSteps::cboTSTypeID_Click()
{
    if (m_loading || !m_engine)
        return;
    const std::string name = cboTSTypeID.Text();
    if (!m_engine->HasAdoConnection()) {
        m_lastType = name;
        return;
    }
    bool prepared = true;
    const auto restore = [&] {
        if (!prepared && name != m_lastType && !m_lastType.empty()) {
            m_loading = true;
            framework::modUtils::cboSetText(cboTSTypeID, m_lastType);
            m_loading = false;
        }
        EnableStepControls(true);
        cmdAuto.SetEnabled(true);
        SetMousePointer(0);
    };
    try {
        EnableStepControls(false);
        cmdAuto.SetEnabled(false);
        m_stepFields.reset();
        SetMousePointer(kHourglass);
        const std::string id = m_engine->TSTypeName2ID(name);
        const std::string table = m_engine->GetTSTableName(id);
        prepared = m_engine->UpdateMgrTables(id);
        if (!prepared) {
            restore();
            return;
        }
        m_engine->UpdateTableLinkage(table);
        m_stepFields = m_engine->GetdTS2Fld(id);
        m_prepared = m_stepFields && m_stepFields->Count() > 0;
        cboTSDateTime.Clear();
        int k = 0;
        if (m_stepFields)
            for (const auto& step : m_stepFields->ReturnKeys()) {
                cboTSDateTime.AddItem(step);
                SetCaption(std::to_string(++k) + " time steps found for parameter " + name + ".");
            }
        m_lastType = name;
        if (cboTSDateTime.ListCount() > 0)
            cboTSDateTime.SetListIndex(0);
        restore();
    } catch (const std::exception&) {
        restore();
    }
}

void frmTimeSteps::RenderCurrentStep(bool rebuild)
{
    try {
        const platform::host::Color start = ColorOf(lblStartColor);
        const platform::host::Color end = ColorOf(lblEndColor);
        const std::string step = cboTSDateTime.Text();
        if (m_engine && m_stepFields && m_stepFields->Count() > 0) {
            if (auto link = m_stepFields->GetValue(step).As<TSLinkField>()) {
                const std::string type = cboTSTypeID.Text();
                // The classes span one type's values: another type's steps need their own.
                m_engine->SetField4ClassBreaksRenderer(link->ToField, m_classCount, nullptr, type,
                                                       step, "Data: " + type + " TimeStep:" + step,
                                                       rebuild || type != m_classesType, &start,
                                                       &end);
                m_classesType = type;
                m_shownStep = cboTSDateTime.ListIndex();
            }
        }
    } catch (const std::exception&) {
    }
    SetMousePointer(0);
}

void frmTimeSteps::EnableStepControls(bool enabled)
{
    for (platform::ui::Control* control : std::initializer_list<platform::ui::Control*>{
             &cmdUpdate, &cmdClose, &cmdHelp, &cboTSDateTime, &cboTSTypeID})
        control->SetEnabled(enabled);
}

void frmTimeSteps::PickLabelColor(platform::ui::Label& label)
{
    CommonDialog1.Color = label.BackColor();
    if (CommonDialog1.ShowColor())
        label.SetBackColor(CommonDialog1.Color);
}

void frmTimeSteps::Timer1_Tick()
{
    const int count = cboTSDateTime.ListCount();
    if (count == 0)
        return;
    // Every step is played, the last one too, and the player starts again at the first.
    m_shownStep = m_shownStep + 1 < count ? m_shownStep + 1 : 0;
    cboTSDateTime.SetListIndex(m_shownStep);
}

void frmTimeSteps::cmdAuto_MouseDown(int button)
{
    if (button == 2) {
        if (Height() == kCollapsed) {
            SetHeight(kSettingsOpen);
            m_savedClassCount = m_classCount;
        }
        return;
    }
    if (cmdAuto.Caption() == "Start") {
        cmdAuto.SetCaption("Pause");
        Timer1.SetInterval(m_interval);
        Timer1.SetEnabled(true);
        EnableStepControls(false);
    } else {
        cmdAuto.SetCaption("Start");
        Timer1.SetEnabled(false);
        EnableStepControls(true);
    }
}

void frmTimeSteps::cmdUpdate_Click()
{
    if (platform::ui::MsgBox("Updating is a lengthy procedure, would you like to continue ?",
                             platform::ui::kOkCancel) != platform::ui::kOk)
        return;
    try {
        if (m_engine)
            m_engine->RenderTimeSeries(m_engine->TSTypeName2ID(cboTSTypeID.Text()),
                                       cboTSDateTime.Text(), m_classCount, m_fullRange,
                                       m_autoUpdate);
    } catch (const std::exception&) {
    }
}

} // namespace timeseries
