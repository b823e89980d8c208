#!/usr/bin/env python3
"""A refused adjustment date corrected with real keys on a real X server.

Runs orvane-host with the adjustment module (QTVB58C.so) over demonstration
data and shows the window on Xvfb. In the date field, Home and "19990101"
type a date before the open period; Tab leaves the field, which is refused
with E;100453 (answered OK). The field has the focus back with its whole
text selected, so the date typed next replaces the refused one: typing the
window's first date again must give that date back, and nothing is refused.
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

        def date():
            return host.get("me01", "Text")

        def type_date(text):
            for ch in text:
                display.key(ch)
                time.sleep(0.05)

        first = date()
        digits = first.replace("/", "")
        if len(digits) != 8 or not digits.isdigit():
            fail("the window opened with the date %r" % first)
        host.send({"cmd": "focus", "control": "me01"})
        host.send({"cmd": "process"})
        time.sleep(0.3)
        host.send({"cmd": "answer", "button": "OK"})
        display.key("Home")
        type_date("19990101")
        display.key("Tab")
        time.sleep(0.5)
        host.send({"cmd": "process"})
        dialog = host.event("dialog")
        if dialog.get("code") != "E;100453":
            fail("1999/01/01 was not refused with E;100453: %s" % dialog)
        if date() != "1999/01/01":
            fail("the refused date should stay in the field, not %r" % date())
        type_date(digits)
        time.sleep(0.3)
        if date() != first:
            fail("typing %s after the refusal gave %r: the refused text was not selected" % (digits, date()))
    print("date typing: a refused date is selected and typed over")


if __name__ == "__main__":
    run(main)
