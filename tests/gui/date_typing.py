#!/usr/bin/env python3
"""Refused adjustment dates corrected with real keys on a real X server.

Runs orvane-host with the adjustment module (QTVB58C.so) over demonstration
data and shows the window on Xvfb. In the date field, Home and "19990101"
type a date before the open period; Tab leaves the field, which is refused
with E;100453 (answered OK) and reloads the grid for that date. The field has
the focus back with its whole text selected, so the date typed next replaces
the refused one: typing the window's first date again must give that date
back, and Tab must bring that date's rates back into the grid although the
text equals the one the field held when it got the focus.

Then an impossible date, "20261345" (2026/13/45), is refused with E;000005
("日期不正确！"); its text is selected too, and the window's date typed next
replaces it.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import fail, host_arguments, run, scripted_session  # noqa: E402


def main():
    args = host_arguments()
    with scripted_session(args) as (host, display, _):
        host.open_window(display)

        def date():
            return host.get("me01", "Text")

        def rate():
            return host.get("gd02", field="MG007", record=1)

        def type_date(text):
            display.run("xdotool", "key", *text)

        def refuse(text, code):
            host.send({"cmd": "answer", "button": "OK"})
            host.sync()
            display.key("Home")
            type_date(text)
            display.key("Tab")
            dialog = host.event("dialog")
            if dialog.get("code") != code:
                fail("%s was not refused with %s: %s" % (text, code, dialog))

        first = date()
        first_rate = rate()
        digits = first.replace("/", "")
        if len(digits) != 8 or not digits.isdigit():
            fail("the window opened with the date %r" % first)
        host.focus("me01")
        refuse("19990101", "E;100453")
        if date() != "1999/01/01":
            fail("the refused date should stay in the field, not %r" % date())
        if rate() == first_rate:
            fail("the grid was not reloaded for the refused date")
        type_date(digits)
        host.until("typing %s after the refusal (the refused text selected)" % digits, "me01", "Text", first)
        display.key("Tab")
        host.until("the grid to show %s's rates again" % first, "gd02", None, first_rate, field="MG007", record=1)

        host.focus("me01")
        refuse("20261345", "E;000005")
        type_date(digits)
        host.until("typing %s after 2026/13/45 was refused (the refused text selected)" % digits, "me01", "Text",
                   first)
    print("date typing: refused dates are selected and typed over; the grid holds the shown date's rates")


if __name__ == "__main__":
    run(main)
