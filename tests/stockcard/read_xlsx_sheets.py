#!/usr/bin/env python3
"""Reads a large workbook back with openpyxl in read-only mode and prints, for each sheet, its
name, its number of rows and columns, its first two rows and its last row (type:value cells).
A sheet of more than FULL rows by its dimension is read only up to its first two rows (its rows
counted by the dimension and its last row left out): reading a million rows takes a minute."""
import sys

import openpyxl


def cell(v):
    return "-" if v is None else f"{type(v).__name__}:{v}"


FULL = 100000


def main(path):
    wb = openpyxl.load_workbook(path, read_only=True)
    print("sheets:" + ",".join(wb.sheetnames))
    for ws in wb.worksheets:
        stated = ws.max_row or 0
        if stated <= FULL:
            ws.reset_dimensions()  # count the rows themselves, not what the file says it holds
        first, last, count, width = [], None, 0, 0
        for row in ws.iter_rows(values_only=True):
            count += 1
            width = max(width, len(row))
            if count <= 2:
                first.append(row)
            last = row
            if stated > FULL and count == 2:
                count, last = stated, None
                break
        print(f"[{ws.title}] rows:{count} columns:{width}")
        for row in first + ([last] if count > 2 and last is not None else []):
            print("|".join(cell(v) for v in row))


if __name__ == "__main__":
    main(sys.argv[1])
