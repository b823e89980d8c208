#!/usr/bin/env python3
"""The data grid under a real mouse on a real X server.

Runs orvane-host with the grid test module (XYZG01C.so, a window whose grid
shows three currencies: a check-box column MF001C with "N", "Y", "N", the
code MF001 and the rate MG007) driven by a script on standard input, shows
the window on Xvfb and presses with xdotool: a click on record 1's
check-box cell stores "Y", a second click "N" again, and a click on record
3's check-box cell stores "Y" there. The script's "get" commands read the
cells back after each click has been processed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import fail, host_arguments, run, scripted_session  # noqa: E402


def main():
    args = host_arguments()
    with scripted_session(args) as (host, display, _):
        def cell(record):
            """The check-box cell's stored value, once the clicks before it ran."""
            return host.get("grdCurrency", field="MF001C", record=record)

        host.open_window(display)
        if cell(1) != "N" or cell(3) != "N":
            fail("the grid does not start with N in records 1 and 3")

        def click(record, stored, dx):
            """A click on the record's check box, `dx` pixels from the cell's
            middle (a second click elsewhere than the first, so that it is no
            double click); the cell must then store the value."""
            left, top, width, height = host.bounds("grdCurrency", "MF001C", record)
            display.click(left + width // 2 + dx, top + height // 2)
            host.until("a click on record %d's check box to store %s" % (record, stored), "grdCurrency", None,
                       stored, field="MF001C", record=record)

        click(1, "Y", -4)
        click(1, "N", 4)
        click(3, "Y", 0)
        if cell(1) != "N":
            fail("a click on record 3's check box changed record 1 too")
    print("grid mouse: check-box cells toggled by real clicks")


if __name__ == "__main__":
    run(main)
