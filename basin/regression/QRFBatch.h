#pragma once

#include "basin/regression/QrfCommand.h"

namespace basin::regression
{

/// "Batch Regression Computation": the regional regression flows of the chosen watersheds
/// (the selected ones, or all) written into their fields Q<return period>, with a summary of
/// every watershed's document and flows. All watersheds are written in one edit session, kept
/// only when the run reaches its end.
class QRFBatch final : public QrfCommand
{
  public:
    QRFBatch() : QrfCommand(QrfCommandKind::Batch) {}

  protected:
    void Run() override;
};

} // namespace basin::regression
