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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import (check_dialog_pixels, fail, host_arguments, run, scripted_session, wait_for,  # noqa: E402
                          write_png)


def main():
    args = host_arguments("--out")
    with scripted_session(args, extra=("--dialogs", "ask")) as (host, display, work):
        main_id, (mx, my, mw, _) = host.open_window(display)
        display.run("xdotool", "mousemove", str(mx + mw // 2), str(my + 10))
        host.until("the first page is shown", "pgOption", "ActivePageIndex", 0)

        # Enter walks from the customer edit to the note edit.
        host.focus("edCustomer")
        display.key("Return")
        display.run("xdotool", "type", "--delay", "50", "note")
        host.until("Enter walked on to the note edit", "edNote", "Text", "note")
        if host.get("edCustomer", "Text") != "":
            fail("the customer edit took the typing")

        # Ctrl+Tab: the system page; Ctrl+Shift+Tab: the first page again;
        # Ctrl+Tab once more, so that OK has to bring the first page back.
        display.key("ctrl+Tab")
        host.until("Ctrl+Tab showed the next page", "pgOption", "ActivePageIndex", 1)
        display.key("ctrl+shift+Tab")
        host.until("Ctrl+Shift+Tab showed the page before", "pgOption", "ActivePageIndex", 0)
        display.key("ctrl+Tab")
        host.until("Ctrl+Tab showed the next page again", "pgOption", "ActivePageIndex", 1)

        # OK with the required customer empty: the dialog, no submission.
        host.click(display, "btnOk")
        # The dialog's loop holds the script until the dialog closes.
        dialog_id, _ = wait_for("the E;000037 dialog", lambda: display.other_window(main_id))
        image = wait_for("the dialog to be painted", lambda: display.painted(dialog_id, work + "/dialog.xwd"))
        write_png(os.path.join(args.out, "option-keys-dialog.png"), image)
        check_dialog_pixels(image)
        display.wait_focus(dialog_id, "the dialog")
        display.key("Return")
        wait_for("the dialog to close", lambda: display.other_window(main_id) is None)
        host.until("the required field's page is shown", "pgOption", "ActivePageIndex", 0)
        if host.get("frmXYZK01", "Submitted") != 0:
            fail("OK ran with the required field empty")
        display.wait_focus(main_id, "the window")
        display.run("xdotool", "type", "--delay", "50", "C001")
        host.until("the required field got the focus", "edCustomer", "Text", "C001")

        # Filled: OK submits once.
        host.click(display, "btnOk")
        host.until("OK submitted once the field was filled", "frmXYZK01", "Submitted", 1)
        capture = display.capture(main_id, work + "/window.xwd")
        write_png(os.path.join(args.out, "option-keys-window.png"), capture)

    print("option keys: Enter walked, Ctrl+Tab moved pages, OK waited for the required field")


if __name__ == "__main__":
    run(main)
