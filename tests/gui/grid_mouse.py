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
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import fail, host_arguments, run, scripted_session  # noqa: E402

# The grid sits at the window's client origin with its default layout: an
# indicator 11 pixels wide, a title row and rows of 18, lines of 1.
CHECK_X = 11 + 1 + 10
ROW_Y = 18 + 1
ROW_HEIGHT = 18 + 1


def main():
    args = host_arguments()
    with scripted_session(args) as (host, display, _):
        def cell(record):
            """The check-box cell's stored value, once the clicks before it ran."""
            return host.get("grdCurrency", field="MF001C", record=record)

        _, (wx, wy, _, _) = host.open_window(display)
        if cell(1) != "N" or cell(3) != "N":
            fail("the grid does not start with N in records 1 and 3")

        def click(record):
            display.click(wx + CHECK_X, wy + ROW_Y + (record - 1) * ROW_HEIGHT + ROW_HEIGHT // 2)
            time.sleep(0.3)

        click(1)
        if cell(1) != "Y":
            fail("a click on record 1's check box did not store Y")
        click(1)
        if cell(1) != "N":
            fail("a second click did not store N again")
        click(3)
        if (cell(3), cell(1)) != ("Y", "N"):
            fail("a click on record 3's check box did not toggle it alone")
    print("grid mouse: check-box cells toggled by real clicks")


if __name__ == "__main__":
    run(main)
