#pragma once

#include "basin/regression/QrfCommand.h"

#include <cstdint>

namespace basin::regression
{

/// "QRF Ostrel": computes the regression parameters of the watersheds of the layer "WATERSHED"
/// (the selected ones, or all) and writes them with each watershed's share of every regression
/// region (A1 to A5) and the hydrologic region code of its outlet point (HYD_AREA). The
/// parameters the regions' equations use are offered first. All watersheds are written in one
/// edit session, kept only when the run reaches its end.
class QRFGetParameters final : public QrfCommand
{
  public:
    QRFGetParameters() : QrfCommand(QrfCommandKind::GetParameters) {}

  protected:
    /// The run, then the temporary rasters removed.
    void Run() override;

  private:
    /// 0 when the run reached its end, 1 when it stopped early, was cancelled or failed.
    std::int16_t GetQRFParams();
};

} // namespace basin::regression
