// The command "Select GeoDataset".
#include "exchange/Commands.h"

namespace exchange
{

const CommandTexts ShuttlewayR::kTexts = {"Select GeoDataset",
                                          "Shuttleway Control",
                                          "Shuttleway",
                                          "Select Shuttleway Configuration",
                                          0,
                                          "Shuttleway",
                                          "",
                                          "ShuttlewayR",
                                          true,
                                          true,
                                          false};

ShuttlewayR::ShuttlewayR() : ExchangeCommand(kTexts) {}

void ShuttlewayR::Worker() {}

} // namespace exchange
