#pragma once

#include <string>

namespace leafscope::modConst
{

/// The document has been edited since the start or the last save; asked about on closing.
inline bool bDocumentChanged = false;
/// The file the close prompt names.
inline std::string sCurrentFile;

} // namespace leafscope::modConst
