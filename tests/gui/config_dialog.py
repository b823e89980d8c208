#!/usr/bin/env python3
"""A configuration the host cannot use, as the person at the screen meets it.

An installation whose OrvaneS.ini names a database folder that is not there
(MainDBName=nodata): orvane-host, started to open the window on Xvfb, opens
no window but an error dialog naming the folder, the key and the file; Enter
dismisses it and the host exits with 8, having said the same on standard
error. The dialog is captured as config-dialog.png in the output folder and
checked by its pixels as the host's other dialogs are.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import (Display, check_dialog_pixels, clean_up, fail, host_arguments, install, run,  # noqa: E402
                          wait_for, wait_for_first_window, write_png)


def main():
    args = host_arguments("--out")
    work = tempfile.mkdtemp(prefix="orvane-gui-")
    display = Display()
    host = None
    try:
        env = install(work, display, args.demodata, args.lsan_suppressions, invoices=1)
        with open(work + "/OrvaneS.ini", "w") as f:
            f.write("[DBE Setting]\nMainDBType=SQLITE\nMainDBName=nodata\n")
        log = open(work + "/host.log", "w+")
        host = subprocess.Popen([args.host, "--install", work, "--module", args.module,
                                 "--params", "ADMIN,DEMO,DEMO,0,x"], env=env, stdout=log, stderr=subprocess.PIPE,
                                text=True)
        dialog = wait_for_first_window(host, display, log)
        (dialog_id, _), = dialog.items()
        shot = work + "/dialog.xwd"
        image = wait_for("the dialog to be painted", lambda: display.painted(dialog_id, shot))
        write_png(os.path.join(args.out, "config-dialog.png"), image)
        check_dialog_pixels(image)
        display.key("Return")
        try:
            code = host.wait(30)
        except subprocess.TimeoutExpired:
            fail("the host did not exit after the dialog")
        errors = host.stderr.read()
        log.seek(0)
        if code != 8:
            fail("the host exited with %d, not 8:\n%s%s" % (code, log.read(), errors))
        expected = "does not exist ([DBE Setting] MainDBName in %s/OrvaneS.ini)" % work
        if expected not in errors:
            fail("standard error does not name the key and file:\n" + errors)
        print("configuration dialog: the database folder, its key and file named; Enter ends the host with 8")
    finally:
        clean_up(host, display, work)


if __name__ == "__main__":
    run(main)
