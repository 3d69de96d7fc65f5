#pragma once

#include "basin/regression/QrfCommand.h"

namespace basin::regression
{

/// "LP Gage Extrapolation": carries stream gage values over to watersheds whose area matches
/// the control area of a gaging station. For each chosen watershed the smallest intersecting
/// control area within the configured fraction of its area leads, by its key, to a gage point;
/// the gage's R<T> adjusted for the area difference goes into R<T>_mod and the watershed's flow
/// times that value into Q<T>_mod, for T = 2, 5, 10, 25, 50, 100. One edit operation for the
/// whole run, saved at its end; an error part-way discards every edit of the run.
class QrfLPGageExtr final : public QrfCommand
{
  public:
    QrfLPGageExtr() : QrfCommand(QrfCommandKind::LPGageExtr) {}

  protected:
    void Run() override { DoGageExtrapolation(); }

  private:
    /// Always 0: the run shows what it has to say itself.
    std::int16_t DoGageExtrapolation();
};

} // namespace basin::regression
