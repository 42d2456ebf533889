#!/usr/bin/env python3
"""Independent view of .xlsx files for the spreadsheet tests, through openpyxl.

  xlsx_openpyxl_probe.py dump FILE   print the workbook's facts as JSON
  xlsx_openpyxl_probe.py make FILE   write a workbook made by openpyxl (content below)
"""
import datetime
import hashlib
import json
import re
import sys
import zipfile

import openpyxl


def color(c):
    if c is None or c.type != "rgb" or c.rgb is None:
        return None
    return "#" + c.rgb[-6:].lower()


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
                        "values": [s.val.numRef.f for s in ch.series if s.val and s.val.numRef]}
                       for ch in ws._charts],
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


if __name__ == "__main__":
    {"dump": dump, "make": make}[sys.argv[1]](sys.argv[2])
