#!/usr/bin/env python3
"""Picking two receivers in the notify dialog with a real mouse and keyboard
on a real X server.

Runs orvane-host with the module it is given driven by a script on
standard input. On the system page a click ticks "完成后通知" and a click on the
notify button opens the receiver dialog. A click on the first row's
receiver cell and one on its "..." button open the host's list of the
system's users (answered by the script with its second row); Down in the
grid adds a row and F2 opens the list again (answered with its third row). OK closes
the dialog and "后台处理" submits the job: the server's JOBS table then holds
both receivers, each marked for a message. The dialog is captured and kept
as notify-dialog.png in the output folder.
"""
import os
import re
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import fail, host_arguments, run, scripted_session, wait_for, write_png  # noqa: E402

ROW = 22  # the grid's row height
FIRST_COLUMN = 90  # the receiver column's width


def main():
    args = host_arguments("--out")
    with scripted_session(args) as (host, display, work):
        wid, _ = host.open_window(display)

        def windows_besides(*ids):
            return {k: v for k, v in display.windows().items() if k not in ids}

        def new_window(what, *ids):
            return wait_for(what, lambda: next(iter(windows_besides(*ids).items()), None))

        def picked(row):
            """The host's list of the system's users, answered by the script
            with the row: it must offer the users of KVTMA."""
            event = host.event("pick")
            if event["table"] != "KVTMA" or event["picked"] != [row]:
                fail("the user list was not offered or not picked: %s" % event)
            return event["rows"][row][0]

        host.send({"cmd": "set", "control": "pgOption", "property": "ActivePageIndex",
                   "value": host.get("tsOption2", "PageIndex")})
        host.click(display, "chkNotify", 6)
        host.until("the notify button", "btnNotify", "Enabled", True)
        # The answers for the two user lists, queued before the dialog's
        # modal loop holds the script; then a click on the notify button.
        host.send({"cmd": "answer", "value": "1"})
        host.send({"cmd": "answer", "value": "2"})
        host.sync()
        host.click(display, "btnNotify")
        dialog_id, (dx, dy, _, _) = new_window("the notify dialog", wid)
        display.wait_focus(dialog_id, "the notify dialog")

        # The first row's receiver cell, then its "..." button (a click on a
        # cell selects it; the button shows on the selected cell).
        grid_x, grid_y = dx + 6 + 2, dy + 6 + 2
        display.click(grid_x + FIRST_COLUMN // 2, grid_y + ROW + ROW // 2)
        display.click(grid_x + FIRST_COLUMN - 12, grid_y + ROW + ROW // 2)
        first = picked(1)

        # Down on the last row adds a row; F2 picks into it.
        display.key("Down")
        display.key("F2")
        second = picked(2)

        shot = os.path.join(work, "notify.xwd")
        image = wait_for("the dialog to be painted", lambda: display.painted(dialog_id, shot))
        write_png(os.path.join(args.out, "notify-dialog.png"), image)

        display.click(dx + 490 + 37, dy + 252 + 12)  # OK
        wait_for("the dialog to close", lambda: dialog_id not in display.windows() or None)
        host.click(display, "btnOk")

        def stored_receivers():
            db = sqlite3.connect(os.path.join(work, "data", "system.db"))
            try:
                row = db.execute("SELECT RECEIVERS FROM JOBS ORDER BY JOB_NO DESC").fetchone()
                return row[0] if row and row[0] else None
            except sqlite3.OperationalError:  # the server is writing
                return None
            finally:
                db.close()

        receivers = wait_for("the submitted job", stored_receivers)
        if not re.search(r'<R1 ID="%s" [^>]*Msg="YNN"/><R2 ID="%s" [^>]*Msg="YNN"/>' % (first, second), receivers):
            fail("the job does not carry the two receivers picked: %s" % receivers)
        # The job's number is shown in a message box; Return closes it.
        if windows_besides(wid):
            display.key("Return")
    print("notify dialog: two receivers picked with the mouse, Down and F2, and submitted with the job")


if __name__ == "__main__":
    run(main)
