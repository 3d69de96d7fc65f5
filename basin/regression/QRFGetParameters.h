#pragma once

#include "basin/regression/QrfCommand.h"

namespace basin::regression
{

/// Writes regression parameters, region shares and the hydrologic region code into watershed
/// features.
class QRFGetParameters final : public QrfCommand
{
  public:
    QRFGetParameters() : QrfCommand(QrfCommandKind::GetParameters) {}

  protected:
    void Run() override;
};

} // namespace basin::regression
