#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace framework
{
class QvProgWorkMgr;
}

namespace utilities::modToolgrove
{

/// Shows the help file of a configuration, with the topic, through the host's help (which opens
/// only help documents in the help folders and runs nothing). A bare file name is taken from the
/// configuration's "DllPath" folder. Nothing without a framework.
void ShowHelpFile(framework::QvProgWorkMgr* framework, std::string_view configuration,
                  std::string_view helpTopic, std::intptr_t hWnd);
/// Lets the user choose a configuration of the master configuration (DefaultConfig left out; no
/// dialog for a single one) and shows its help file.
void ShowConfigHelp(framework::QvProgWorkMgr* framework, std::string_view helpTopic,
                    std::intptr_t hWnd);
/// Whether the text is a number (blanks around it, a sign, decimals and an exponent allowed)
/// from lower to upper, both included.
bool IsInRange(std::string_view text, double lower, double upper);

} // namespace utilities::modToolgrove
