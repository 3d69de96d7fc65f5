"""Writes the workbook fixture that the reader's tests read, as openpyxl writes workbooks
(shared strings, no cached formula results, names in the workbook part).

Usage: write_openpyxl_fixture.py <output.xlsx>
"""
import sys

from openpyxl import Workbook
from openpyxl.workbook.defined_name import DefinedName

book = Workbook()
data = book.active
data.title = "DATA"
data["A1"] = "Watershed"
data["B3"] = 1234
data["B7"] = 12.5
data["C4"] = True
data["D7"] = "=B7*2"
params = book.create_sheet("Parameters")
params["A5"] = "Region 3 block"
params["C5"] = 0.5
other = book.create_sheet("Other sheet")
other["A1"] = "quoted"

book.defined_names.append(DefinedName("Region3", attr_text="Parameters!$A$5"))
book.defined_names.append(DefinedName("DRAINAGE", attr_text="Parameters!$C$5:$C$10"))
book.defined_names.append(DefinedName("Quoted", attr_text="'Other sheet'!$A$1"))
book.save(sys.argv[1])
