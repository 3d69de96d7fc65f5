#pragma once

#include "basin/regression/QrfCommand.h"

namespace basin::regression
{

/// "Remove User Selected Watershed": deletes the features chosen in the source layer of the
/// configuration (QvLayer FORUSERREMOVE of QRFParams) with the features that hang on them in
/// its related layers, after showing what will go and asking. All deletions of a run are kept
/// together, in every workspace involved, or none.
class QRFWatershedRemove final : public QrfCommand
{
  public:
    QRFWatershedRemove() : QrfCommand(QrfCommandKind::WatershedRemove) {}

  protected:
    /// RemoveWatersheds, and the focus map redrawn when it removed something.
    void Run() override;

  private:
    /// True when the deletions completed and were saved; false when nothing was found, the
    /// user declined or an error ended the run (then nothing of it is kept).
    bool RemoveWatersheds();
};

} // namespace basin::regression
