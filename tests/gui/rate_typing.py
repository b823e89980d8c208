#!/usr/bin/env python3
"""A rate typed into the adjustment window's grid with real keys on a real X
server.

Runs orvane-host with the adjustment module (QTVB58C.so) over demonstration
data, driven by a script on standard input, shows the window on Xvfb, clicks
the first currency's rate cell (the grid's place comes from "bounds") and
types with xdotool: "7.5" replaces the rate, Left Left puts the caret before
".5", "1" is inserted there, End and BackSpace take the last digit off,
Return writes "71." as 71 and walks on to the next row. Back in the cell,
"abc" and Return is refused with E;100203 and the old rate stays (the editor
keeps the text). The script's "get" reads the cell back.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import fail, host_arguments, run, scripted_session  # noqa: E402


def main():
    args = host_arguments()
    with scripted_session(args) as (host, display, _):
        host.open_window(display)

        def rate():
            return host.get("gd02", field="MG007", record=1)

        host.send({"cmd": "bounds", "control": "gd02"})
        b = host.event("bounds")
        # The grid: no indicator, a title row and rows of 18 + 1; the columns
        # are 5, 8, 20 and 15 digits wide, so the rate column spans about 250
        # to 360 pixels from the grid's left edge.
        before = rate()
        display.click(b["left"] + 300, b["top"] + 19 + 9)
        time.sleep(0.3)
        for keys in (["7", "period", "5"], ["Left", "Left", "1"], ["End", "BackSpace", "Return"]):
            for k in keys:
                display.key(k)
                time.sleep(0.1)
        time.sleep(0.3)
        if rate() != "71.0000000":
            fail("typing 7.5, Left Left 1, End BackSpace gave %r, not 71.0000000 (was %r)" % (rate(), before))
        # Enter wrote the rate and walked on to the next row; back to the cell.
        display.click(b["left"] + 300, b["top"] + 19 + 9)
        time.sleep(0.3)
        host.send({"cmd": "answer", "button": "OK"})
        for k in ["a", "b", "c", "Return"]:
            display.key(k)
            time.sleep(0.1)
        time.sleep(0.3)
        host.send({"cmd": "process"})
        dialog = host.event("dialog")
        if dialog.get("code") != "E;100203":
            fail("abc was not refused with E;100203: %s" % dialog)
        if rate() != "71.0000000":
            fail("the refused text changed the rate")
    print("rate typing: the caret, insertion and the refusal under real keys")


if __name__ == "__main__":
    run(main)
