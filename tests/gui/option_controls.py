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
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import fail, host_arguments, run, scripted_session, wait_for, write_png  # noqa: E402


def main():
    args = host_arguments("--out")
    with scripted_session(args) as (host, display, work):
        def get(control, prop="Checked"):
            return host.get(control, prop)

        def bounds(control):
            host.send({"cmd": "bounds", "control": control})
            b = host.event("bounds")
            return b["left"], b["top"], b["width"], b["height"]

        def radios():
            return [get(name) for name in ("rdoDaily", "rdoWeekly", "rdoMonthly")]

        wid, (wx, wy, _, _) = host.open_window(display)
        box = bounds("chkDetail")
        weekly = bounds("rdoWeekly")
        if get("chkDetail") is not False or radios() != [True, False, False]:
            fail("the option page does not start unchecked with rdoDaily checked")

        def capture(name):
            shot = os.path.join(work, name + ".xwd")

            def painted():
                image = display.capture(wid, shot)
                black = sum(1 for row in image for px in row if px == (0, 0, 0))
                return image if black < len(image) * len(image[0]) // 2 else None

            image = wait_for("the window to be painted", painted)
            write_png(os.path.join(args.out, name + ".png"), image)
            return image

        def box_pixel(image, x, y):
            return image[box[1] - wy + y][box[0] - wx + x]

        before = capture("option-page")
        if box_pixel(before, 1, 3) != (255, 255, 255):
            fail("the check box's picture is not at its left edge: %s" % (box_pixel(before, 1, 3),))

        # The mouse checks the box (and focuses it); Space unchecks it.
        display.click(box[0] + 40, box[1] + box[3] // 2)
        time.sleep(0.3)
        if get("chkDetail") is not True:
            fail("a click on the check box did not check it")
        checked = capture("option-page-checked")
        if box_pixel(checked, 16, 1) != (0, 0, 255):
            fail("the checked box shows no tick above its corner: %s" % (box_pixel(checked, 16, 1),))
        display.key("space")
        time.sleep(0.3)
        if get("chkDetail") is not False:
            fail("Space on the focused check box did not uncheck it")

        # A click on rdoWeekly checks it alone; the arrows move through the group.
        display.click(weekly[0] + 30, weekly[1] + weekly[3] // 2)
        time.sleep(0.3)
        if radios() != [False, True, False]:
            fail("a click on rdoWeekly did not check it alone: %s" % radios())
        display.key("Down")
        time.sleep(0.3)
        if radios() != [False, False, True]:
            fail("Down did not move on to rdoMonthly: %s" % radios())
        display.key("Up")
        time.sleep(0.3)
        if radios() != [False, True, False]:
            fail("Up did not move back to rdoWeekly: %s" % radios())
        capture("option-page-after")
    print("option controls: the check box and the radio buttons follow real clicks and keys")


if __name__ == "__main__":
    run(main)
