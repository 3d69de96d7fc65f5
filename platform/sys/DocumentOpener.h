#pragma once

#include "platform/sys/SysContext.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::sys
{

/// True when documents are recorded rather than opened: SysContext::headless when set, else
/// when the environment variable QV_HEADLESS is set to anything but "0", or there is no display.
bool IsHeadless();

/// Opens a document with the desktop's opener (xdg-open), or records it in headless mode. Only
/// documents are opened: an existing regular file with a document extension (.htm, .html,
/// .xhtml, .pdf, .txt, .md, .rtf, .chm, .xlsx) that is not executable and is not a program in
/// disguise, or an http/https address of plain URL characters. Anything else is refused with
/// platform::Error and nothing is run. The opener gets the absolute path as its one argument; no
/// shell is involved.
void OpenDocument(std::string_view pathOrAddress);

/// Opens a help file at a topic (the topic is recorded in headless mode; the desktop opener
/// cannot go to one, so it opens the file). Same rules as OpenDocument.
void OpenHelpFile(std::string_view pathOrAddress, std::string_view topic);

/// What headless mode recorded, in order.
std::vector<OpenedDocument> OpenedDocuments();

} // namespace platform::sys
