#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/TextBox.h"
#include "tools/terrain/TerrainParameterForm.h"

namespace tools::terrain
{

/// The form of Build Walls: the elevation grid, the outer-wall polygons, the inner-wall features
/// and the breach lines, the walled grid's name, and the wall height and the two buffers. On OK
/// each of the three must be a finite number; they are then stored in the function
/// "BuildWalls".
class frmBuildWalls final : public TerrainParameterForm
{
  public:
    frmBuildWalls();

    platform::ui::Label lblWallHeight{*this, "lblWallHeight"};
    platform::ui::TextBox txtWallHeight{*this, "txtWallHeight"};
    platform::ui::Label lblWallBuffer{*this, "lblWallBuffer"};
    platform::ui::TextBox txtWallBuffer{*this, "txtWallBuffer"};
    platform::ui::Label lblBreachLineBuffer{*this, "lblBreachLineBuffer"};
    platform::ui::TextBox txtBreachLineBuffer{*this, "txtBreachLineBuffer"};

  private:
    bool AcceptParameters() override { return CheckAndStoreNumbers(m_rows); }

    std::vector<NumberRow> m_rows;
};

} // namespace tools::terrain
