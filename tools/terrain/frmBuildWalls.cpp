/*
 * Builds the wall dialog from a table of three numeric rows, each tying a label and a text box to
 * a caption, a default, an error text and a parameter name. The base form lays the rows out, and
 * the same table later drives checking and storing on OK.
 */
#include "tools/terrain/frmBuildWalls.h"

namespace tools::terrain
{

frmBuildWalls::frmBuildWalls()
    : TerrainParameterForm("frmBuildWalls", "Build Walls", 4485, 4725, "BuildWalls",
                           {"DEM", "Outer Wall Polygon", "Inner Wall Feature", "Breach Line"},
                           {"Walled DEM"}),
      m_rows{{lblWallHeight, txtWallHeight, "Inner Wall Height (DEM Z-unit)", "10000",
              "Please enter a numeric value for the wall height", "WallHeight"},
             {lblWallBuffer, txtWallBuffer, "Inner Wall Buffer (no of cells)", "0",
              "Please enter a numeric value for the wall buffer", "WallBufferNumCells"},
             {lblBreachLineBuffer, txtBreachLineBuffer, "Breach Line Buffer (no of cells)", "0",
              "Please enter a numeric value for the breach line buffer",
              "BreachLineBufferNumCells"}}
{
    LayOutNumberRows(m_rows);
}

} // namespace tools::terrain
