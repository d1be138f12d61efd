#!/usr/bin/python3
"""The peer of the report benchmark: reportlab's canvas drawing the movement report's table
layout (A4, 10 mm margins, title strip, headings ruled above and below, 5 mm rows, footer
with date, time and page number) for N generated rows, in Liberation Sans embedded as our
PDF does. Prints the seconds spent building and writing the PDF."""
import sys
import time

from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONT_DIR = "/usr/share/fonts/truetype/liberation/"


def rows(n):
    for i in range(n):
        yield ("%02d/%02d/2024" % (i % 28 + 1, i // 28 % 12 + 1),
               "%02d:%02d:%02d" % (i // 3600 % 24, i // 60 % 60, i % 60),
               str(i % 97 + 1), str(i), str(i + 1), "VEN" if i % 2 else "ENT",
               "USER%d" % (i % 7), "192.168.0.%d" % (i % 250))


COLUMNS = [(0, 21.17, "l"), (21.18, 21.17, "l"), (42.33, 21.17, "r"), (63.42, 21.17, "r"),
           (84.51, 21.17, "r"), (105.58, 24.64, "l"), (130.22, 28.22, "l"), (158.97, 30.73, "l")]
HEADINGS = ["Data", "Hora", "Quantidade", "Est. Ant.", "Est. Atual", "Opera\u00e7\u00e3o",
            "Usu\u00e1rio", "IP"]
GAP = 2 * 25.4 / 96  # inner margin, mm


def build(path, n):
    pdfmetrics.registerFont(TTFont("LS", FONT_DIR + "LiberationSans-Regular.ttf"))
    pdfmetrics.registerFont(TTFont("LSB", FONT_DIR + "LiberationSans-Bold.ttf"))
    c = canvas.Canvas(path, pagesize=A4)
    width, height = A4
    left = 10 * mm
    pt13 = 13 * 0.75  # 13 px at 96 dpi in points
    stamp = time.strftime("%d/%m/%Y %H:%M:%S")
    page = 0

    def y_of(top_mm, ascent_mm=3.1):
        return height - (10 + top_mm + 0.26 + ascent_mm) * mm

    def start(first):
        nonlocal page
        page += 1
        top = 0.0
        if first:
            c.setFillColorRGB(0.5, 0.5, 0.5)
            c.rect(left, height - 16 * mm, 190 * mm, 6 * mm, stroke=0, fill=1)
            c.setFillColorRGB(1, 1, 1)
            c.setFont("LSB", 12)
            c.drawCentredString(left + 95 * mm, height - 14.2 * mm, "Report")
            c.setFillColorRGB(0.5, 0, 0)
            c.setFont("LS", pt13)
            c.drawString(left + 1.6 * mm, y_of(7.41), "Produto:")
            c.setFillColorRGB(0, 0, 0)
            c.setFont("LSB", pt13)
            c.drawString(left + 17.2 * mm, y_of(7.41), "123 - PRODUTO  COR - TIPO")
            top = 14.41
        c.setLineWidth(0.53 * mm)
        c.line(left, height - (10 + top) * mm, left + 190 * mm, height - (10 + top) * mm)
        c.line(left, height - (16 + top) * mm, left + 190 * mm, height - (16 + top) * mm)
        c.setFillColorRGB(0.5, 0, 0)
        c.setFont("LSB", pt13)
        for (x, w, _), h in zip(COLUMNS, HEADINGS):
            c.drawCentredString(left + (x + w / 2) * mm, y_of(top), h)
        c.setFillColorRGB(0, 0, 0)
        c.setFont("LS", pt13)
        return top + 6

    def finish():
        c.setFillColorRGB(0, 0, 0)
        c.setFont("LS", pt13)
        c.line(left, 17 * mm, left + 190 * mm, 17 * mm)
        c.drawString(left + GAP * mm, 13 * mm, stamp)
        c.drawRightString(left + (190 - GAP) * mm, 13 * mm, "Page %d" % page)
        c.showPage()

    top = start(True)
    limit = 277 - 7
    for row in rows(n):
        if top + 5 > limit + 1e-6:
            finish()
            top = start(False)
        y = y_of(top)
        for (x, w, align), text in zip(COLUMNS, row):
            if align == "r":
                c.drawRightString(left + (x + w - GAP) * mm, y, text)
            else:
                c.drawString(left + (x + GAP) * mm, y, text)
        top += 5
    finish()
    c.save()


def main():
    n = int(sys.argv[1])
    path = sys.argv[2]
    t0 = time.perf_counter()
    build(path, n)
    print("%.4f" % (time.perf_counter() - t0))


if __name__ == "__main__":
    main()
