#include "basin/regression/QRFWatershedRemove.h"

namespace basin::regression
{

void QRFWatershedRemove::Run() {}

} // namespace basin::regression
