#!/usr/bin/env python3
"""Saving and reopening a condition scheme with a real mouse and keyboard on
a real X server.

Runs orvane-host with the test module (XYZR01C.so) driven by a script on
standard input and works the window with xdotool: the check box chkDetail is
ticked, a click on the scheme panel's "保存" opens the save dialog, the name
"MonthEnd" is typed into it and its OK clicked; the list then shows the scheme
and the server's SCHEMES table holds it with chkDetail's value. The box is
unticked again, and a double click on the scheme in the list reopens it:
chkDetail is ticked once more. The window with its scheme list is captured
and kept as scheme-panel.png in the output folder.
"""
import os
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import fail, host_arguments, run, scripted_session, wait_for, write_png  # noqa: E402


def main():
    args = host_arguments("--out")
    with scripted_session(args) as (host, display, work):
        wid, _ = host.open_window(display)
        host.send({"cmd": "set", "control": "chkDetail", "property": "Checked", "value": True})
        if host.get("lstCondition", "Items") != []:
            fail("a new user's scheme list is not empty")

        # The save button opens the dialog; the name is typed and OK clicked.
        host.click(display, "btnInsert")
        dialog_id, (dx, dy, _, _) = wait_for("the save dialog", lambda: display.other_window(wid))
        display.wait_focus(dialog_id, "the save dialog")
        display.click(dx + 150, dy + 20)  # the name edit
        display.run("xdotool", "type", "--delay", "50", "MonthEnd")
        display.click(dx + 250 + 37, dy + 152 + 12)  # OK
        wait_for("the dialog to close", lambda: display.other_window(wid) is None or None)

        if host.get("lstCondition", "Items") != ["MonthEnd"]:
            fail("the list does not show the saved scheme")
        db = sqlite3.connect(os.path.join(work, "data", "system.db"))
        rows = db.execute("SELECT NCONDITION, SCONDITION, VCONDITION FROM SCHEMES WHERE PROGRAMME = 'XYZR01'").fetchall()
        db.close()
        if len(rows) != 1 or rows[0][0] != "MonthEnd":
            fail("SCHEMES does not hold the scheme: %s" % rows)
        fields = rows[0][1].split(";")
        values = rows[0][2].split("\r\n")
        if values[fields.index("chkDetail.checked")] != "True":
            fail("the scheme did not store the ticked box: %s" % rows)

        # Unticked again; a double click on the scheme reopens it.
        host.send({"cmd": "set", "control": "chkDetail", "property": "Checked", "value": False})
        left, top, _, _ = host.bounds("lstCondition")
        display.click(left + 24, top + 10, repeat=2)
        host.until("the double click to reopen the scheme", "chkDetail", "Checked", True)

        shot = os.path.join(work, "scheme.xwd")
        image = wait_for("the window to be painted", lambda: display.capture(wid, shot))
        write_png(os.path.join(args.out, "scheme-panel.png"), image)
    print("scheme panel: saved with the dialog, listed, stored and reopened by a double click")


if __name__ == "__main__":
    run(main)
