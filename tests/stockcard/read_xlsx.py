#!/usr/bin/env python3
"""Reads a workbook back with openpyxl and prints what the stock-card tests check, one fact a line:
sheet names, frozen panes, autofilter, column widths, bold title cells, number formats and every
cell as type:value (empty cells at the end of a row left out)."""
import sys

import openpyxl


def cell(c):
    v = c.value
    if v is None:
        return "-"
    return f"{type(v).__name__}:{v}"


def main(path):
    wb = openpyxl.load_workbook(path)
    print("sheets:" + ",".join(wb.sheetnames))
    for ws in wb.worksheets:
        print(f"[{ws.title}]")
        print(f"freeze:{ws.freeze_panes}")
        print(f"filter:{ws.auto_filter.ref}")
        widths = []
        for col in range(1, ws.max_column + 1):
            letter = openpyxl.utils.get_column_letter(col)
            widths.append(f"{ws.column_dimensions[letter].width:g}")
        print("widths:" + ",".join(widths))
        for row in ws.iter_rows():
            bold = "".join("B" if c.font and c.font.b else "." for c in row)
            formats = ",".join(c.number_format for c in row if c.value is not None and c.number_format != "General")
            cells = [cell(c) for c in row]
            while cells and cells[-1] == "-":
                cells.pop()
            print(f"{row[0].row}|{bold}|{formats}|" + "|".join(cells))


if __name__ == "__main__":
    main(sys.argv[1])
