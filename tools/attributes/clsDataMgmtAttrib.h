#pragma once

#include "tools/attributes/AttributeCommand.h"

#include <cstdint>

namespace tools::attributes
{

/// "Data Management Attribute Tools": binds, for the current map, the feature classes and tables
/// of the attribute tools' nine layer roles through the framework's layer dialog, which records
/// the choices in the configuration. It changes no data.
class clsDataMgmtAttrib final : public AttributeCommand
{
  public:
    clsDataMgmtAttrib() : AttributeCommand(kInfo) {}

    /// Sends the request and reports failures; the flag is not read.
    void DataMgmtWp(std::int16_t flag);

  protected:
    void Run() override { DataMgmtWp(0); }

  private:
    static constexpr CommandInfo kInfo = {"Data Management Attribute Tools",
                                          "AttribDataMgmt",
                                          "Specify existing feature classes to be used in analyses",
                                          "Data management for attribute tools",
                                          90,
                                          "AttribDataMgmt",
                                          "Data Management Attribute Tools"};
};

} // namespace tools::attributes
