// Test support of the Stagerun9 tests: the host of the terrain commands' tests with Stagerun9
// registered beside Quellith9, the batch library bound, and a run of a batch option answered
// through its dialog.
#pragma once

#include "batch/engine/Register.h"
#include "batch/engine/Stagerun9Context.h"
#include "tools/terrain/DemPreparationTestFixture.h"

namespace batch::engine::testing_support
{

class BatchTest : public tools::terrain::testing_support::DemPreparationTest
{
  protected:
    void SetUp() override
    {
        Stagerun9Context::Instance().Reset();
        DemPreparationTest::SetUp();
        // Binding happens when the first command of the library is created.
        app().GetCommand("Stagerun9.clsOption1");
        ASSERT_TRUE(Stagerun9Context::Instance().bFrameworkBound);
    }
    void TearDown() override
    {
        DemPreparationTest::TearDown();
        Stagerun9Context::Instance().Reset();
    }
    void RegisterMore(platform::com::ComponentRegistry& registry) override
    {
        batch::RegisterStagerun9(registry);
    }

    void RunBatch(const std::string& className)
    {
        ui().ClearRecord();
        app().ExecuteCommand("Stagerun9." + className);
    }

    /// A function parameter of the batch library's configuration.
    std::string BatchParam(const std::string& function, const std::string& param)
    {
        return Manager()->GetFunctionParam(Stagerun9Context::Instance().sConfigName, function,
                                           param);
    }
};

} // namespace batch::engine::testing_support
