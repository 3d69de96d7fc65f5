#pragma once

#include "basin/regression/QrfCommand.h"

namespace basin::regression
{

/// "QRF Layer Management": one layer request for every layer the regression tools use (the
/// control layers, the parameters' layers and the gage extrapolation's), all optional inputs,
/// the dialog always shown; the framework keeps the choices in the map's view of the
/// configuration, where the other regression commands find them.
class QRFLayersMgr final : public QrfCommand
{
  public:
    QRFLayersMgr() : QrfCommand(QrfCommandKind::LayersMgr) {}

  protected:
    void Run() override { ManageControlLayers(); }

  private:
    void ManageControlLayers();
};

} // namespace basin::regression
