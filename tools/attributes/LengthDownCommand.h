#pragma once

#include "tools/attributes/AttributeCommand.h"

namespace tools::attributes
{

/// What the two downstream-length commands share: after the gate, the click checks the
/// network-analysis extension and its current network, reads the field name from the
/// configuration ("LengthDownField", "LengthDown" when empty, taken as read) and shows the form
/// frmLengthDown for edges or for junctions.
class LengthDownCommand : public AttributeCommand
{
  public:
    LengthDownCommand(const CommandInfo& info, bool junction)
        : AttributeCommand(info), m_junction(junction)
    {
    }

  protected:
    void Run() override;

  private:
    bool m_junction;
};

} // namespace tools::attributes
