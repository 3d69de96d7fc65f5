#pragma once

#include "exchange/ExchangeCommand.h"

namespace exchange
{

/// "Export Feature Classes" and "Import Feature Classes": the configured feature classes and
/// tables copied from a source geodatabase into a target geodatabase in one editor session of the
/// target, saved only when the whole copy succeeded.
class ExportFCR final : public ExchangeCommand
{
  public:
    ExportFCR();
    static const CommandTexts kTexts;

  protected:
    void Worker() override;
};

class ImportFCR final : public ExchangeCommand
{
  public:
    ImportFCR();
    static const CommandTexts kTexts;

  protected:
    void Worker() override;
};

/// "Update UniqueID Reference Table" and "Update UniqueID": the identifier steps on the workspace
/// the user confirms (the stored one in a batch run).
class UniqueIDXRef final : public ExchangeCommand
{
  public:
    UniqueIDXRef();
    static const CommandTexts kTexts;

  protected:
    void Worker() override;
};

class UniqueIDUpdate final : public ExchangeCommand
{
  public:
    UniqueIDUpdate();
    static const CommandTexts kTexts;

  protected:
    void Worker() override;
};

/// "Export GeoDataset" and "Import GeoDataset": the copy step, the cross-reference and the
/// identifier update run one after the other from one dialog.
class QvSWYDoExport final : public ExchangeCommand
{
  public:
    QvSWYDoExport();
    static const CommandTexts kTexts;

  protected:
    void Worker() override;
};

class QvSWYDoImport final : public ExchangeCommand
{
  public:
    QvSWYDoImport();
    static const CommandTexts kTexts;

  protected:
    void Worker() override;
};

/// "Select GeoDataset": switches the active exchange set-up of the configuration.
class ShuttlewayR final : public ExchangeCommand
{
  public:
    ShuttlewayR();
    static const CommandTexts kTexts;

  protected:
    void Worker() override;
};

} // namespace exchange
