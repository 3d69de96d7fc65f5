#pragma once

#include "batch/engine/BatchOption.h"
#include "batch/engine/BatchSteps.h"
#include "platform/host/ICommand.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace framework
{
class QvLayers;
class QvProgWorkMgr;
} // namespace framework
namespace platform::host
{
class Application;
}

namespace batch::engine
{

/// A batch command, run from the record of its option: the creation (the framework bound once
/// per library, the help topic of "TerrainDataMgmt"), the click (the run parameters read into
/// the option's dialog), the run driver (one layer request with that dialog, the chain, the
/// closing box) and the chain (the steps in order, each kept once it ended well; a failure or a
/// cancel stops it), then the result layers arranged and the run log written.
class BatchCommand : public platform::host::ICommand
{
  public:
    explicit BatchCommand(const BatchOption& option) : m_option(option) {}

    std::int32_t Bitmap() override { return 0; }
    std::string Caption() override { return m_option.caption; }
    std::string Category() override { return m_option.category; }
    bool Checked() override { return false; }
    bool Enabled() override { return true; }
    std::int32_t HelpContextID() override { return 0; }
    std::string HelpFile() override;
    std::string Message() override { return m_option.message; }
    std::string Name() override { return m_option.name; }
    std::string Tooltip() override { return m_option.tooltip; }
    void OnCreate(const platform::com::ObjectPtr& hook) override;
    void OnClick() override;

    /// The result of DataMgmtWk when the document shows its page layout (the refusal shown).
    static constexpr std::int32_t kRefusedInLayoutView = -1;

    /// The chain on the layers of one request: 0 when every step ended well, else the status
    /// of the step that stopped it (20000 for a cancel; failedStep names the step), the number
    /// of an error outside the steps (shown), or kRefusedInLayoutView.
    std::int32_t DataMgmtWk(framework::QvProgWorkMgr& manager,
                            const std::shared_ptr<framework::QvLayers>& layers,
                            const ChainStep*& failedStep);

  private:
    std::int32_t RunChain(framework::QvProgWorkMgr& manager, framework::QvLayers& layers,
                          const ChainStep*& failedStep);
    void DataMgmtWp(bool quiet);
    void ReadParameters(BatchForm& dialog);

    const BatchOption& m_option;
    std::shared_ptr<platform::host::Application> m_app;
    std::string m_helpTopic;
    std::shared_ptr<BatchForm> m_dialog;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace batch::engine
