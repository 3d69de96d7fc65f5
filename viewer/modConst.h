#pragma once

#include <functional>
#include <string>

namespace leafscope::modConst
{

/// The document has been edited since the start or the last save; asked about on closing.
inline bool bDocumentChanged = false;
/// An edit went into the document: the flag is set and tell (when set) passes it on, to the
/// window that shows the document or to the host whose document holds it.
inline void NoteDocumentChanged(const std::function<void()>& tell)
{
    bDocumentChanged = true;
    if (tell)
        tell();
}
/// The file the close prompt names.
inline std::string sCurrentFile;

} // namespace leafscope::modConst
