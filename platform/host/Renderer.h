#pragma once

#include "platform/host/Symbol.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::host
{

enum class RendererKind { Simple, UniqueValue, ClassBreaks };

/// One class of a unique-value renderer.
struct UniqueValueClass {
    std::string value; ///< the field's value as text
    std::string heading;
    std::string label;
    std::shared_ptr<Symbol> symbol;
};

/// One class of a class-breaks renderer: values up to and including upperBreak.
struct ClassBreak {
    double upperBreak = 0;
    std::string label;
    std::shared_ptr<Symbol> symbol;
};

/// How a feature layer is drawn: one symbol for all (Simple), a symbol per value of a field
/// (UniqueValue) or per range of a numeric field (ClassBreaks). A data model; drawing is later.
struct Renderer {
    RendererKind kind = RendererKind::Simple;
    std::string label;
    std::shared_ptr<Symbol> symbol; ///< Simple: the symbol; UniqueValue: the default symbol
    bool useDefaultSymbol = true;
    std::string defaultLabel = "<all other values>";
    std::string field;
    bool fieldIsText = true;
    std::string colorScheme;
    std::vector<UniqueValueClass> values;
    double minimumBreak = 0;
    std::vector<ClassBreak> breaks;
    std::string legendHeading;

    /// The class of a value: the first break the value does not exceed (values below the
    /// minimum break, above the last break or with no breaks give nothing).
    std::optional<int> ClassOf(double value) const
    {
        if (value < minimumBreak) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < breaks.size(); ++i) {
            if (value <= breaks[i].upperBreak) {
                return static_cast<int>(i);
            }
        }
        return std::nullopt;
    }
    /// The symbol a unique value is drawn with: its class's, else the default (or none).
    std::shared_ptr<Symbol> SymbolOf(const std::string& value) const
    {
        for (const auto& entry : values) {
            if (entry.value == value) {
                return entry.symbol;
            }
        }
        return useDefaultSymbol ? symbol : nullptr;
    }
};

} // namespace platform::host
