#pragma once

#include "basin/regression/QrfCommand.h"

namespace basin::regression
{

/// Binds every layer the regression tools use in one dialog.
class QRFLayersMgr final : public QrfCommand
{
  public:
    QRFLayersMgr() : QrfCommand(QrfCommandKind::LayersMgr) {}

  protected:
    void Run() override;
};

} // namespace basin::regression
