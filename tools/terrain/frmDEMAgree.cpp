/*
 * Builds the reconditioning dialog on the shared parameter form. One table of rows supplies the
 * captions, defaults, error texts and parameter names, and serves both the layout here and the
 * check on OK.
 */
#include "tools/terrain/frmDEMAgree.h"

#include "platform/ui/ComboBox.h"

namespace tools::terrain
{

frmDEMAgree::frmDEMAgree()
    : TerrainParameterForm("frmDEMAgree", "DEM Reconditioning (AGREE)", 4425, 3855,
                           "DEMReconditioning", {"Raw DEM", "AGREE Stream"}, {"AGREE DEM"}),
      m_rows{{lblBuffer, txtBuffer, "Stream buffer (no of cells)", "5",
              "Please enter a numeric value for the vector buffer.", "StreamBufferNumCells"},
             {lblSmooth, txtSmooth, "Smooth drop/raise (DEM Z-unit)", "10",
              "Please enter a numeric value for the smooth drop/raise.", "SmoothDropRaise"},
             {lblSharp, txtSharp, "Sharp drop/raise (DEM Z-unit)", "10",
              "Please enter a numeric value for the sharp drop/raise.", "SharpDropRaise"}}
{
    // The drop-down list style lets the user pick an entry but not type one.
    for (int i : cboInputs.Indices())
        cboInputs(i).SetStyle(platform::ui::ComboBox::kDropDownList);
    LayOutNumberRows(m_rows);
}

} // namespace tools::terrain
