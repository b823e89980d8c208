#!/usr/bin/env python3
"""The adjustment window closed while its direct run is in progress, with a
real click and a real key on a real X server.

Runs orvane-host with the adjustment module (QTVB58C.so) over demonstration
data, its server library found in the module's folder, and shows the window
on Xvfb. One xdotool command clicks "直接处理" and presses Escape, so the
Escape waits in the queue when the run starts; the run processes pending
messages at its start and its end. The window must stay until the run's
handler is done: the report "处理完毕! " shows, the window closes after it
(notification 304) and the host ends normally (a use of the freed window
would end it under the address sanitizer); the company database holds the
document of the job the report names, and the completion notices.
"""
import os
import re
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from host_dialogs import fail, host_arguments, run, scripted_session  # noqa: E402


def main():
    args = host_arguments()
    libraries = os.path.dirname(os.path.abspath(args.module))
    with scripted_session(args, invoices=200, server_libraries=libraries) as (host, display, work):
        host.open_window(display)
        host.send({"cmd": "bounds", "control": "btnQuery"})
        b = host.event("bounds")
        x, y = b["left"] + b["width"] // 2, b["top"] + b["height"] // 2
        display.run("xdotool", "mousemove", str(x), str(y), "click", "1", "key", "Escape")
        report = host.event("dialog")
        if not report.get("text", "").startswith("处理完毕! "):
            fail("the run did not report its end: %s" % report)
        while host.event("notify").get("code") != 304:
            pass
        found = re.search(r"（作业 (\w+)）", report["text"])
        if not found:
            fail("the report names no job: %s" % report["text"])
        job = found.group(1)
        db = sqlite3.connect(os.path.join(work, "data", "DEMO.db"))
        documents = db.execute("SELECT COUNT(*) FROM ACRLD WHERE JOB_NO = ?", (job,)).fetchone()[0]
        notices = db.execute("SELECT COUNT(*) FROM ADMTC").fetchone()[0]
        db.close()
        if documents != 1 or notices < 1:
            fail("job %s left %d documents and %d notices" % (job, documents, notices))
    print("close during a run: the window closed after the run, which wrote its document and notices")


if __name__ == "__main__":
    run(main)
