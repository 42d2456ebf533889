#!/usr/bin/env python3
"""openpyxl's side of the load-and-save benchmark.

  openpyxl_resave.py make FILE ROWS     write ROWS x 10 mixed numbers and strings (write-only mode)
  openpyxl_resave.py resave FILE OUT    load FILE whole (as an editor must) and save it to OUT;
                                        prints milliseconds and peak kilobytes
"""
import resource
import sys
import time

import openpyxl


def make(path, rows):
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("Sheet1")
    for row in range(1, rows + 1):
        ws.append([row * 10.0 + column + 0.25 if column % 2 == 0 else "item %d/%d" % (row, column)
                   for column in range(1, 11)])
    wb.save(path)


def resave(path, out):
    start = time.perf_counter()
    wb = openpyxl.load_workbook(path)
    wb.save(out)
    elapsed = (time.perf_counter() - start) * 1000
    print("%d %d" % (elapsed, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]))
    else:
        resave(sys.argv[2], sys.argv[3])
