"""Computes a formula cell of a workbook from the values its cells hold, as the spreadsheet would
when it opens the workbook, for the formulas the regression workbook uses (IF, SUM, LOG10, ^ and
arithmetic on cells of any sheet). An independent check of what a filled copy computes: the
spreadsheet program is not needed.

Usage: evaluate_workbook_cell.py <workbook.xlsx> <sheet>!<cell>
Prints the value with 17 significant digits, or "empty" for the empty text.
"""
import math
import re
import sys

from openpyxl import load_workbook

book = load_workbook(sys.argv[1])
target_sheet, target_cell = sys.argv[2].split("!", 1)


def log10(x):
    return math.log10(x) if x > 0 else float("nan")


def lazy_ifs(formula):
    """IF(a,b,c) as (b if a else c): the spreadsheet computes only the branch it takes."""
    start = formula.find("IF(")
    while start >= 0 and start > 0 and (formula[start - 1].isalnum() or formula[start - 1] == "_"):
        start = formula.find("IF(", start + 1)
    if start < 0:
        return formula
    depth, parts, begin, i = 0, [], start + 3, start + 3
    while True:
        c = formula[i]
        if c == "(":
            depth += 1
        elif c == ")" and depth > 0:
            depth -= 1
        elif c == ")" or (c == "," and depth == 0):
            parts.append(formula[begin:i])
            begin = i + 1
            if c == ")":
                break
        i += 1
    condition, yes, no = (lazy_ifs(part) for part in parts)
    return (formula[:start] + "((" + yes + ") if (" + condition + ") else (" + no + "))"
            + lazy_ifs(formula[i + 1:]))


def sumf(*values):
    return sum(v for v in values if isinstance(v, (int, float)))


def value(sheet, reference):
    v = book[sheet][reference.replace("$", "")].value
    if isinstance(v, str) and v.startswith("="):
        return evaluate(sheet, v[1:])
    return 0 if v is None else v


CELL = re.compile(r"(?:([A-Za-z_][\w ]*)!)?\$?([A-Z]{1,3})\$?(\d+)(?![\w(])")


def evaluate(sheet, formula):
    expression = CELL.sub(lambda m: repr(value(m.group(1) or sheet, m.group(2) + m.group(3))),
                          formula)
    expression = re.sub(r"(?<![<>=!])=(?!=)", "==", expression)
    expression = lazy_ifs(expression)
    expression = (expression.replace("LOG10(", "log10(").replace("SUM(", "sumf(")
                  .replace("^", "**").replace('""', "''"))
    return eval(expression, {"log10": log10, "sumf": sumf})


result = value(target_sheet, target_cell)
print("empty" if result == "" else "%.17g" % result)
