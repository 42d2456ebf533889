#!/usr/bin/env python3
"""Reads every cell of a workbook with openpyxl in read-only mode. Prints wall milliseconds, the peak
resident set in kilobytes, the resident set before the load (the peak is started anew there) and
processor milliseconds."""
import sys
import time

import openpyxl


def status(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field):
                return int(line.split()[1])
    return 0


with open("/proc/self/clear_refs", "w") as refs:
    refs.write("5")
before = status("VmRSS:")
start = time.perf_counter()
cpu = time.process_time()
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
cells = 0
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        for value in row:
            if value is not None:
                cells += 1
elapsed = (time.perf_counter() - start) * 1000
cpu = (time.process_time() - cpu) * 1000
if cells == 0:
    sys.exit(1)
print("%.1f %d %d %.1f" % (elapsed, status("VmHWM:"), before, cpu))
