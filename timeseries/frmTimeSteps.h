#pragma once

#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CommandButton.h"
#include "platform/ui/CommonDialog.h"
#include "platform/ui/Form.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Label.h"
#include "platform/ui/Timer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace framework::common
{
class dCollection;
}

namespace timeseries
{

class TSProcessor;
class TSLinkField;

/// The colour number's red, green and blue (a number above 16777215 is refused with a warning
/// and the outputs stay as they were).
void SplitRGB(std::int32_t color, std::int16_t& red, std::int16_t& green, std::int16_t& blue);

/// "Display Time Series": the series type and the step on the map, the player that shows the
/// steps one after another, and the legend settings (class count and the ramp's two colours,
/// stored per user).
class frmTimeSteps final : public platform::ui::Form
{
  public:
    frmTimeSteps();

    /// Binds the engine and lists its series types (the first one is loaded). 0, or 1 after a
    /// failure it reported.
    std::int16_t Init(std::shared_ptr<TSProcessor> engine,
                      const std::shared_ptr<framework::common::dCollection>& params);

    static constexpr int kCollapsed = 2100;
    static constexpr int kSettingsOpen = 2800;

    platform::ui::Label lblParameter{*this, "Label1", {90, 135, 1050, 285}, 1};
    platform::ui::ComboBox cboTSTypeID{*this, "cboTSTypeID", {1215, 90, 3030, 315}};
    platform::ui::CheckBox chkShowText{*this, "chkShowText", {4410, 90, 1095, 285}};
    platform::ui::Label lblTimeStep{*this, "Label1", {90, 495, 1050, 285}, 0};
    platform::ui::ComboBox cboTSDateTime{*this, "cboTSDateTime", {1215, 450, 4290, 315}};
    platform::ui::Frame Frame1{*this, "Frame1", {45, 825, 3390, 645}};
    platform::ui::Label Label2{*this, "Label2", {135, 225, 1500, 240}};
    platform::ui::ComboBox cboIntervals{*this, "cboIntervals", {1620, 180, 735, 315}};
    platform::ui::CommandButton cmdAuto{*this, "cmdAuto", {2430, 180, 870, 375}};
    platform::ui::Frame Frame2{*this, "Frame2", {3510, 825, 2085, 645}};
    platform::ui::CommandButton cmdHelp{*this, "cmdHelp", {135, 180, 915, 375}};
    platform::ui::CommandButton cmdClose{*this, "cmdClose", {1080, 180, 915, 375}};
    platform::ui::Frame Frame3{*this, "Frame3", {45, 1530, 5550, 690}};
    platform::ui::Label lblStartColor{*this, "lblStartColor", {135, 225, 915, 375}};
    platform::ui::Label lblEndColor{*this, "lblEndColor", {1125, 225, 825, 375}};
    platform::ui::Label lblBreaks{*this, "Label1", {2025, 270, 780, 285}, 2};
    platform::ui::ComboBox cboClassCount{*this, "cboClassCount", {2835, 225, 735, 315}};
    platform::ui::CommandButton cmdOK{*this, "cmdOK", {3690, 225, 780, 330}};
    platform::ui::CommandButton cmdCancel{*this, "cmdCancel", {4545, 225, 870, 330}};
    platform::ui::CommandButton cmdPreProcessing{*this, "cmdPreProcessing", {180, 2655, 1500, 375}};
    platform::ui::CommandButton cmdUpdate{*this, "cmdUpdate", {630, 2835, 1275, 375}};
    platform::ui::CheckBox chkFullRange{*this, "chkFullRange", {2340, 2835, 1455, 285}};
    platform::ui::CheckBox chkAuto{*this, "chkAuto", {4095, 2790, 1230, 285}};
    platform::ui::Timer Timer1{*this, "Timer1"};
    platform::ui::CommonDialog CommonDialog1{*this, "CommonDialog1"};

    /// The index of the step shown last.
    int ShownStep() const { return m_shownStep; }

  private:
    void Form_Load();
    void cboTSTypeID_Click();
    void RenderCurrentStep(bool rebuild);
    void EnableStepControls(bool enabled);
    void PickLabelColor(platform::ui::Label& label);
    void Timer1_Tick();
    void cmdAuto_MouseDown(int button);
    void cmdUpdate_Click();

    std::shared_ptr<TSProcessor> m_engine;
    std::shared_ptr<TSLinkField> m_link;
    std::int16_t m_classCount = 13;
    std::int16_t m_savedClassCount = 13;
    bool m_fullRange = false;
    bool m_autoUpdate = false;
    bool m_loading = false;
    /// Whether the chosen type's steps were prepared (its pivot made and its steps listed).
    bool m_prepared = false;
    int m_shownStep = 0;
    int m_interval = 1000;
    std::shared_ptr<framework::common::dCollection> m_stepFields;
    std::string m_lastType;
    std::string m_classesType; // the series type the layer's classes were built for
};

} // namespace timeseries
