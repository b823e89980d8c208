#!/usr/bin/env python3
"""A rate typed into the adjustment window's grid with real keys on a real X
server.

Runs orvane-host with the adjustment module (QTVB58C.so) over demonstration
data, driven by a script on standard input, shows the window on Xvfb, clicks
the first currency's rate cell (the grid's place comes from "bounds") and
types with xdotool: "7.5" replaces the rate, Left Left puts the caret before
".5", "1" is inserted there, End and BackSpace take the last digit off,
Return writes "71." as 71 and moves on to the next control. Back in the cell,
"abc", "0" and an empty text are each refused with their own message, shown
exactly once (answering it opens no second one); the old rate stays and the
editor keeps the text. The script's "get" reads the cell back.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import fail, host_arguments, run, scripted_session  # noqa: E402


def main():
    args = host_arguments()
    with scripted_session(args) as (host, display, _):
        host.open_window(display)

        def rate():
            return host.get("gd02", field="MG007", record=1)

        def keys(*names):
            display.run("xdotool", "key", *names)

        left, top, width, height = host.bounds("gd02", "MG007", 1)
        display.click(left + width // 2, top + height // 2)
        keys("7", "period", "5", "Left", "Left", "1", "End", "BackSpace", "Return")
        host.until("typing 7.5, Left Left 1, End BackSpace and Return to store 71", "gd02", None, "71.0000000",
                   field="MG007", record=1)
        # Again (a quarter of the cell further left: no double click).
        display.click(left + width // 4, top + height // 2)
        # Each refused text: what is typed in the open editor, and the message.
        refusals = ((("a", "b", "c"), "E;100203"),
                    (("BackSpace", "BackSpace", "BackSpace", "0"), "E;100006"),
                    (("BackSpace",), "E;000037"))
        for typed, code in refusals:
            shown = len(host.dialogs)
            host.send({"cmd": "answer", "button": "OK"})
            host.sync()
            keys(*typed, "Return")
            host.event("dialog")
            if rate() != "71.0000000":
                fail("the refused text after %s changed the rate to %r" % (typed, rate()))
            new = [d.get("code") for d in host.dialogs[shown:]]
            if new != [code]:
                fail("%s and Return should show %s once, the host showed %s" % (typed, code, new))
        keys("Escape")
    print("rate typing: the caret, insertion and each refusal shown once under real keys")


if __name__ == "__main__":
    run(main)
