#!/usr/bin/env python3
"""The option page's check box and radio buttons under a real mouse and
keyboard on a real X server.

Runs orvane-host with the test module (XYZR01C.so: its first option page has
the check box chkDetail "打印明细" and the radio buttons rdoDaily "每天"
(checked), rdoWeekly "每周" and rdoMonthly "每月") driven by a script on
standard input, shows the window on Xvfb and works it with xdotool: a click
on the check box checks it, Space unchecks it again; a click on rdoWeekly
checks it (and unchecks rdoDaily), Down moves on to rdoMonthly and Up back.
The script's "get" commands read the values after each step; "bounds" tells
where the controls are on the screen. The window is captured (xwd) before
and after, kept as option-page.png and option-page-after.png in the output
folder, and the check box's picture is checked by its pixels: its white
box corner at (1, 3) and, once checked, the blue tick above the box.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import fail, host_arguments, poll, run, scripted_session, wait_for, write_png  # noqa: E402


def main():
    args = host_arguments("--out")
    with scripted_session(args) as (host, display, work):
        def get(control, prop="Checked"):
            return host.get(control, prop)

        def radios():
            return [get(name) for name in ("rdoDaily", "rdoWeekly", "rdoMonthly")]

        wid, (wx, wy, _, _) = host.open_window(display)
        box = host.bounds("chkDetail")
        weekly = host.bounds("rdoWeekly")
        if get("chkDetail") is not False or radios() != [True, False, False]:
            fail("the option page does not start unchecked with rdoDaily checked")

        def box_pixel(image, x, y):
            return image[box[1] - wy + y][box[0] - wx + x]

        def capture(name, at, colour, what):
            """The window once painted with the colour at the check box's
            pixel `at` (what that shows); kept as name.png."""
            shot = os.path.join(work, name + ".xwd")
            seen = []

            def shows():
                image = display.painted(wid, shot)
                seen[:] = [image and box_pixel(image, *at)]
                return image if seen[0] == colour else None

            image = poll(shows, 20)
            if not image:
                fail("the window does not show %s: %s" % (what, seen[0]))
            write_png(os.path.join(args.out, name + ".png"), image)

        capture("option-page", (1, 3), (255, 255, 255), "the check box's picture at its left edge")

        # The mouse checks the box (and focuses it); Space unchecks it.
        display.click(box[0] + 40, box[1] + box[3] // 2)
        host.until("a click on the check box to check it", "chkDetail", "Checked", True)
        capture("option-page-checked", (16, 1), (0, 0, 255), "a tick above the checked box's corner")
        display.key("space")
        host.until("Space on the focused check box to uncheck it", "chkDetail", "Checked", False)

        # A click on rdoWeekly checks it alone; the arrows move through the group.
        def until_radios(what, checked):
            wait_for(what, lambda: radios() == checked)

        display.click(weekly[0] + 30, weekly[1] + weekly[3] // 2)
        until_radios("a click on rdoWeekly to check it alone", [False, True, False])
        display.key("Down")
        until_radios("Down to move on to rdoMonthly", [False, False, True])
        display.key("Up")
        until_radios("Up to move back to rdoWeekly", [False, True, False])
        capture("option-page-after", (1, 3), (255, 255, 255), "the unchecked box's picture")
    print("option controls: the check box and the radio buttons follow real clicks and keys")


if __name__ == "__main__":
    run(main)
