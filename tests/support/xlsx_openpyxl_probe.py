#!/usr/bin/env python3
"""Independent view of .xlsx files for the spreadsheet tests, through openpyxl.

  xlsx_openpyxl_probe.py dump FILE   print the workbook's facts as JSON
  xlsx_openpyxl_probe.py make FILE   write a workbook made by openpyxl (content below)
  xlsx_openpyxl_probe.py rich FILE   the same with a picture, two charts, theme, indexed colours and a comment
  xlsx_openpyxl_probe.py damage FILE make a copy FILE-damaged.xlsx whose drawing and chart parts are broken
  xlsx_openpyxl_probe.py ods FILE    write an OpenDocument spreadsheet by hand (for LibreOffice to convert)
  xlsx_openpyxl_probe.py sample FILE print, read in read-only mode, the cell count and the cells of every
                                     1000th row and of the last row as JSON
"""
import datetime
import hashlib
import json
import re
import sys
import zipfile

import openpyxl


def color(c):
    if c is None or c.type != "rgb" or not isinstance(c.rgb, str):
        return None
    return "#" + c.rgb[-6:].lower()


def anchor(a):
    start = getattr(a, "_from", None)
    if start is None:
        return None
    return {"cell": "%s%d" % (openpyxl.utils.get_column_letter(start.col + 1), start.row + 1)}


def cell_facts(c):
    v = c.value
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        v = {"date": v.isoformat()}
    side = c.border.left
    return {
        "value": v,
        "link": c.hyperlink.target if c.hyperlink else None,
        "bold": bool(c.font.b),
        "italic": bool(c.font.i),
        "fontColor": color(c.font.color),
        "fontSize": c.font.sz,
        "fontName": c.font.name,
        "underline": c.font.u,
        "numberFormat": c.number_format,
        "horizontal": c.alignment.horizontal,
        "vertical": c.alignment.vertical,
        "wrap": bool(c.alignment.wrap_text),
        "borderLeft": side.style,
        "borderLeftColor": color(side.color),
        "borderBottom": c.border.bottom.style,
        "fill": c.fill.fill_type,
        "fillColor": color(c.fill.fgColor),
        "locked": c.protection.locked,
    }


def dump(path):
    wb = openpyxl.load_workbook(path)
    p = wb.properties
    out = {
        "sheets": wb.sheetnames,
        "active": wb.active.title,
        "properties": {
            "title": p.title, "subject": p.subject, "creator": p.creator, "keywords": p.keywords,
            "description": p.description, "category": p.category, "status": p.contentStatus,
        },
        "names": [
            {"name": d.name, "formula": d.attr_text, "comment": d.comment,
             "scope": None if d.localSheetId is None else wb.sheetnames[int(d.localSheetId)]}
            for d in wb.defined_names.definedName
        ],
        "worksheets": {},
    }
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        app = z.read("docProps/app.xml").decode() if "docProps/app.xml" in names else ""
        for tag in ("Manager", "Company"):
            m = re.search("<%s>(.*?)</%s>" % (tag, tag), app)
            out["properties"][tag.lower()] = m.group(1) if m else None
        custom = z.read("docProps/custom.xml").decode() if "docProps/custom.xml" in names else ""
        out["custom"] = dict(re.findall(r'name="([^"]+)"[^>]*><vt:lpwstr>(.*?)</vt:lpwstr>', custom))
        out["media"] = {n: hashlib.sha256(z.read(n)).hexdigest() for n in names if n.startswith("xl/media/")}
        out["pictures"] = sum(z.read(n).decode().count("<xdr:pic>") for n in names
                              if re.match(r"xl/drawings/drawing\d+\.xml$", n))
    for ws in wb.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is not None or c.has_style:
                    cells[c.coordinate] = cell_facts(c)
        view = ws.sheet_view
        out["worksheets"][ws.title] = {
            "cells": cells,
            "merged": sorted(str(r) for r in ws.merged_cells.ranges),
            "columns": {k: {"min": d.min, "max": d.max, "width": d.width if d.customWidth else None,
                            "hidden": bool(d.hidden), "level": d.outlineLevel or 0, "collapsed": bool(d.collapsed)}
                        for k, d in ws.column_dimensions.items()},
            "rows": {str(k): {"height": d.height, "hidden": bool(d.hidden), "level": d.outlineLevel or 0,
                              "collapsed": bool(d.collapsed)}
                     for k, d in ws.row_dimensions.items()},
            "charts": [{"type": type(ch).__name__,
                        "values": [s.val.numRef.f for s in ch.series if s.val and s.val.numRef],
                        "categories": [(s.cat.numRef or s.cat.strRef).f for s in ch.series
                                       if s.cat and (s.cat.numRef or s.cat.strRef)],
                        "names": [s.tx.strRef.f for s in ch.series if s.tx and s.tx.strRef],
                        "title": "".join(r.t for p in ch.title.tx.rich.p for r in (p.r or []))
                                 if ch.title and ch.title.tx and ch.title.tx.rich else None,
                        "anchor": anchor(ch.anchor)}
                       for ch in ws._charts],
            "images": [{"anchor": anchor(im.anchor),
                        "sha256": hashlib.sha256(im._data()).hexdigest()} for im in ws._images],
            "view": {"showGridLines": view.showGridLines, "showRowColHeaders": view.showRowColHeaders,
                     "showFormulas": view.showFormulas, "windowProtection": view.windowProtection,
                     "rightToLeft": view.rightToLeft, "showZeros": view.showZeros,
                     "showWhiteSpace": view.showWhiteSpace},
        }
    json.dump(out, sys.stdout, indent=1, sort_keys=True)


def make(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws["A1"] = "text"
    ws["B1"] = 42.5
    ws["C1"] = True
    ws["D1"] = "=B1*2"
    ws["E1"] = datetime.datetime(2024, 2, 29, 13, 45, 0)
    ws["F1"] = "Ünïcode ✓"
    ws["A2"] = "merged"
    ws.merge_cells("A2:C3")
    ws["A4"] = "bold"
    ws["A4"].font = openpyxl.styles.Font(bold=True, color="FF1234AB")
    ws.column_dimensions["B"].width = 21.5
    ws.column_dimensions["C"].hidden = True
    ws.row_dimensions[5].hidden = True
    ws.row_dimensions[6].height = 30
    ws["A7"] = "https://example.org/x"
    ws["A7"].hyperlink = "https://example.org/x"
    other = wb.create_sheet("Second")
    other["B2"] = 7
    wb.defined_names.append(openpyxl.workbook.defined_name.DefinedName("Total", attr_text="Data!$B$1"))
    wb.properties.title = "Made by openpyxl"
    wb.properties.creator = "probe"
    wb.save(path)


def rich(path):
    import io
    from openpyxl.chart import BarChart, LineChart, Reference
    from openpyxl.comments import Comment
    from openpyxl.drawing.image import Image
    from openpyxl.styles import Color, Font, PatternFill
    from PIL import Image as PilImage
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(["month", "sales", "costs"])
    for i, month in enumerate(["Jan", "Feb", "Mar", "Apr"]):
        ws.append([month, 10 * (i + 1), 5 + i])
    ws["E1"] = "=SUM(B2:B5)"
    ws.merge_cells("E3:F4")
    ws["A1"].font = Font(bold=True, color=Color(theme=4))
    ws["B1"].font = Font(color=Color(theme=1, tint=0.5))
    ws["C1"].fill = PatternFill("solid", fgColor=Color(indexed=10))
    ws["C1"].font = Font(color=Color(indexed=12))
    ws["A2"].comment = Comment("a note", "probe")
    picture = io.BytesIO()
    PilImage.new("RGB", (40, 30), (20, 160, 90)).save(picture, "PNG")
    picture.seek(0)
    ws.add_image(Image(picture), "H2")
    bars = BarChart()
    bars.title = "Sales"
    bars.add_data(Reference(ws, min_col=2, min_row=1, max_row=5, max_col=3), titles_from_data=True)
    bars.set_categories(Reference(ws, min_col=1, min_row=2, max_row=5))
    ws.add_chart(bars, "H10")
    lines = LineChart()
    lines.add_data(Reference(ws, min_col=2, min_row=2, max_row=5))
    ws.add_chart(lines, "P10")
    wb.save(path)


def damage(path):
    target = re.sub(r"\.xlsx$", "", path) + "-damaged.xlsx"
    with zipfile.ZipFile(path) as z, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
        for info in z.infolist():
            data = z.read(info.filename)
            if info.filename == "xl/charts/chart1.xml":
                continue  # the first chart is gone
            if info.filename.startswith("xl/charts/chart"):
                data = data[: len(data) // 2]  # the others end halfway
            if info.filename == "xl/drawings/drawing1.xml":
                data = re.sub(rb"<((xdr:)?pic)>", rb"<\1><broken", data)  # not XML any more
            out.writestr(info, data)


def ods(path):
    content = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2">
<office:body><office:spreadsheet>
<table:table table:name="Tabelle é">
<table:table-row>
 <table:table-cell office:value-type="string"><text:p>Grüße ✓</text:p></table:table-cell>
 <table:table-cell office:value-type="float" office:value="2.5"><text:p>2.5</text:p></table:table-cell>
 <table:table-cell table:formula="of:=[.B1]*4" office:value-type="float" office:value="10"><text:p>10</text:p></table:table-cell>
</table:table-row>
<table:table-row>
 <table:table-cell table:number-columns-spanned="2" table:number-rows-spanned="1" office:value-type="string"><text:p>merged</text:p></table:table-cell>
 <table:covered-table-cell/>
 <table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>
</table:table-row>
</table:table>
</office:spreadsheet></office:body></office:document-content>"""
    manifest = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>"""
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("content.xml", content.encode(), zipfile.ZIP_DEFLATED)
        z.writestr("META-INF/manifest.xml", manifest, zipfile.ZIP_DEFLATED)


def sample(path):
    wb = openpyxl.load_workbook(path, read_only=True)
    cells, picked, last = 0, {}, {}
    for row in wb.active.iter_rows():
        values, number = {}, 0
        for c in row:
            if c.value is None:
                continue
            cells += 1
            number = c.row
            values["%s%d" % (openpyxl.utils.get_column_letter(c.column), c.row)] = c.value
        if values:
            last = values
            if number % 1000 == 1:
                picked.update(values)
    picked.update(last)
    print(json.dumps({"cells": cells, "values": picked}))


if __name__ == "__main__":
    {"sample": sample, "dump": dump, "make": make, "rich": rich, "damage": damage, "ods": ods}[sys.argv[1]](sys.argv[2])
