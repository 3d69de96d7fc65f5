#include "basin/regression/QRFGetParameters.h"

namespace basin::regression
{

void QRFGetParameters::Run() {}

} // namespace basin::regression
