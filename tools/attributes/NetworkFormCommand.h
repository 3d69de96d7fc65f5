#pragma once

#include "tools/attributes/AttributeCommand.h"

namespace tools::attributes
{

/// What the commands with a form over the current network share: after the gate, the click
/// checks the network-analysis extension and its current network (titled with the command's
/// caption), reads the field name from the configuration (the empty text gives the default;
/// any other value is taken as read) and shows the command's form modally.
class NetworkFormCommand : public AttributeCommand
{
  public:
    enum class Kind { EdgeLengths, JunctionLengths, NextJunctions };

    NetworkFormCommand(const CommandInfo& info, Kind kind) : AttributeCommand(info), m_kind(kind) {}

  protected:
    void Run() override;

  private:
    Kind m_kind;
};

} // namespace tools::attributes
