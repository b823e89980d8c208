#!/usr/bin/env python3
"""The option form's keyboard on a real X server with real input.

Runs orvane-host with the keyboard test module (XYZK01C.so: a required
customer edit and a note edit on the first page, OK counting submissions),
driven by a script on standard input with its message dialogs shown to the
user, and presses keys and clicks with xdotool: Enter in the customer edit
walks to the note edit (the typed text lands there), Ctrl+Tab shows the
system page and Ctrl+Shift+Tab the first one again, OK with the customer
empty shows the E;000037 dialog (captured as option-keys-dialog.png in the
output folder), brings the first page back and puts the focus in the
customer edit (the typed text lands there) without submitting; OK then
submits once.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import (OK_CENTRE, PANEL_HEIGHT, check_dialog_pixels, fail, host_arguments,  # noqa: E402
                          run, scripted_session, wait_for, write_png)


def main():
    args = host_arguments("--out")
    with scripted_session(args, extra=("--dialogs", "ask")) as (host, display, work):
        def expect(control, prop, wanted, what):
            """Waits until the property has the value (X input arrives when it arrives)."""
            deadline = time.monotonic() + 10
            while True:
                got = host.get(control, prop)
                if got == wanted:
                    return
                if time.monotonic() > deadline:
                    fail("%s: %s.%s is %r, not %r" % (what, control, prop, got, wanted))
                time.sleep(0.2)

        host.send({"cmd": "create", "params": ["ADMIN", "DEMO", "DEMO", 0, "x"]})
        host.send({"cmd": "show"})
        main_window = wait_for("the host's window", lambda: display.windows(), timeout=60)
        (main_id, (mx, my, mw, mh)), = main_window.items()
        panel_top = my + mh - PANEL_HEIGHT
        ok = (mx + OK_CENTRE[0], panel_top + OK_CENTRE[1])
        display.run("xdotool", "mousemove", str(mx + mw // 2), str(my + 10))
        time.sleep(0.5)
        expect("pgOption", "ActivePageIndex", 0, "the first page is shown")

        # Enter walks from the customer edit to the note edit.
        host.send({"cmd": "focus", "control": "edCustomer"})
        host.send({"cmd": "process"})
        time.sleep(0.3)
        display.key("Return")
        time.sleep(0.2)
        display.run("xdotool", "type", "--delay", "50", "note")
        expect("edNote", "Text", "note", "Enter walked on to the note edit")
        if host.get("edCustomer", "Text") != "":
            fail("the customer edit took the typing")

        # Ctrl+Tab: the system page; Ctrl+Shift+Tab: the first page again;
        # Ctrl+Tab once more, so that OK has to bring the first page back.
        display.key("ctrl+Tab")
        expect("pgOption", "ActivePageIndex", 1, "Ctrl+Tab showed the next page")
        display.key("ctrl+shift+Tab")
        expect("pgOption", "ActivePageIndex", 0, "Ctrl+Shift+Tab showed the page before")
        display.key("ctrl+Tab")
        expect("pgOption", "ActivePageIndex", 1, "Ctrl+Tab showed the next page again")

        # OK with the required customer empty: the dialog, no submission.
        display.click(*ok)
        time.sleep(0.3)
        host.send({"cmd": "process"})  # runs the click; the dialog's loop holds the script meanwhile

        dialog_id, _ = wait_for("the E;000037 dialog", lambda: display.other_window(main_id))
        image = wait_for("the dialog to be painted", lambda: display.painted(dialog_id, work + "/dialog.xwd"))
        write_png(os.path.join(args.out, "option-keys-dialog.png"), image)
        check_dialog_pixels(image)
        display.key("Return")
        wait_for("the dialog to close", lambda: display.other_window(main_id) is None)
        expect("pgOption", "ActivePageIndex", 0, "the required field's page is shown")
        if host.get("frmXYZK01", "Submitted") != 0:
            fail("OK ran with the required field empty")
        time.sleep(0.3)
        display.run("xdotool", "type", "--delay", "50", "C001")
        expect("edCustomer", "Text", "C001", "the required field got the focus")

        # Filled: OK submits once.
        display.click(*ok)
        expect("frmXYZK01", "Submitted", 1, "OK submitted once the field was filled")
        capture = display.capture(main_id, work + "/window.xwd")
        write_png(os.path.join(args.out, "option-keys-window.png"), capture)

    print("option keys: Enter walked, Ctrl+Tab moved pages, OK waited for the required field")


if __name__ == "__main__":
    run(main)
