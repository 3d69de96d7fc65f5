#include "basin/regression/QRFLayersMgr.h"

namespace basin::regression
{

void QRFLayersMgr::Run() {}

} // namespace basin::regression
