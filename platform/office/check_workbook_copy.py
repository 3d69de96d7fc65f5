"""Checks a filled copy of a workbook as another program reads it: every written cell holds its
value with its type, every other cell, formula and name equals the template's, the copy asks for
a full calculation on load and has no calculation chain.

Usage: check_workbook_copy.py <template.xlsx> <copy.xlsx> [<sheet>!<cell>=n:<number> |
       <sheet>!<cell>=s:<text>]...
Prints "OK" and exits 0, or prints each difference and exits 1.
"""
import sys
import zipfile

from openpyxl import load_workbook

template_path, copy_path = sys.argv[1], sys.argv[2]
written = {}
for arg in sys.argv[3:]:
    target, value = arg.split("=", 1)
    sheet, cell = target.split("!", 1)
    kind, text = value.split(":", 1)
    written[(sheet, cell)] = float(text) if kind == "n" else text

faults = []
template = load_workbook(template_path)
copy = load_workbook(copy_path)
if template.sheetnames != copy.sheetnames:
    faults.append("sheets %s != %s" % (copy.sheetnames, template.sheetnames))

for name in template.sheetnames:
    before, after = template[name], copy[name]
    cells = set()
    for rows in (before.iter_rows(), after.iter_rows()):
        for row in rows:
            for cell in row:
                if cell.value is not None:
                    cells.add(cell.coordinate)
    for coordinate in sorted(cells):
        got = after[coordinate].value
        if (name, coordinate) in written:
            want = written[(name, coordinate)]
            if isinstance(want, float):
                if isinstance(got, bool) or not isinstance(got, (int, float)) or got != want:
                    faults.append("%s!%s holds %r, not the number %r" % (name, coordinate, got, want))
            elif not isinstance(got, str) or got != want:
                faults.append("%s!%s holds %r, not the text %r" % (name, coordinate, got, want))
        elif got != before[coordinate].value:
            faults.append("%s!%s holds %r, the template %r"
                          % (name, coordinate, got, before[coordinate].value))
        if after[coordinate].number_format != before[coordinate].number_format:
            faults.append("%s!%s has the format %r, the template %r"
                          % (name, coordinate, after[coordinate].number_format,
                             before[coordinate].number_format))
for (name, coordinate), want in written.items():
    if copy[name][coordinate].value is None:
        faults.append("%s!%s was not written" % (name, coordinate))


def names(book):
    return sorted((n.name, n.attr_text) for n in book.defined_names.definedName)


if names(template) != names(copy):
    faults.append("names %s != %s" % (names(copy), names(template)))

with zipfile.ZipFile(copy_path) as package:
    parts = package.namelist()
    if any(p.endswith("calcChain.xml") for p in parts):
        faults.append("the copy keeps a calculation chain")
    if b'fullCalcOnLoad="1"' not in package.read("xl/workbook.xml"):
        faults.append("the copy does not ask for a full calculation on load")
    if package.testzip() is not None:
        faults.append("a part of the copy is damaged")

if faults:
    print("\n".join(faults))
    sys.exit(1)
print("OK")
