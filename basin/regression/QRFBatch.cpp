/*
 * Builds the layer request from the command's caption and help topic, runs the batch regression on
 * it, and reports a cancelled run apart from any other incomplete outcome; a completed run reports
 * nothing here.
 */
#include "basin/regression/QRFBatch.h"

#include "basin/regression/BatchRegression.h"
#include "framework/common/dCollection.h"
#include "platform/host/Application.h"

namespace basin::regression
{

void QRFBatch::Run()
{
    const auto parameters = LayerRequestParameters(Caption(), ReadHelpTopic(), 0);
    const auto result = RunBatchRegression(*m_manager, *m_app, *parameters);
    if (result.outcome == BatchOutcome::Cancelled)
        platform::host::Application::ReportCancel(result.text);
    else if (result.outcome != BatchOutcome::Completed)
        platform::host::Application::ReportFailure(result.text);
}

} // namespace basin::regression
