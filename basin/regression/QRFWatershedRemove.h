#pragma once

#include "basin/regression/QrfCommand.h"

namespace basin::regression
{

/// Deletes the selected watersheds with the features that hang on them in the related layers.
class QRFWatershedRemove final : public QrfCommand
{
  public:
    QRFWatershedRemove() : QrfCommand(QrfCommandKind::WatershedRemove) {}

  protected:
    void Run() override;
};

} // namespace basin::regression
