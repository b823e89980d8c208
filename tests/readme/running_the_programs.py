#!/usr/bin/env python3
"""Follows the README's "Running the programs" as an operator would: runs its
first command block (the installation and the unattended adjustment) with
this build's programs in place of build/demo and a fresh folder in place of
/tmp/orv, then finds the document of the date the command names, and runs
the section's other commands that act on that installation: the refused
date, the second run waiting for its confirmation, the confirmation, the
language switch."""
import argparse
import os
import re
import sqlite3
import subprocess
import sys
import tempfile


def section(readme):
    text = open(readme, encoding="utf-8").read()
    start = text.index("## Running the programs\n")
    end = text.index("\n## ", start + 1)
    return text[start:end]


def blocks(text):
    return re.findall(r"^```\n(.*?)^```\n", text, re.S | re.M)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--readme", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--lsan-suppressions", required=True)
    args = parser.parse_args()

    text = section(args.readme)
    commands = blocks(text)
    first = commands[0]
    if not first.startswith("B=build/demo"):
        sys.exit("the section's first block does not start with B=build/demo:\n" + first)
    date = re.search(r"--set me01=(\d{4})/(\d{2})/(\d{2})", first)
    if not date:
        sys.exit("the unattended command names no date")
    day = "".join(date.groups())

    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ORVANE_REGISTRY"):
        env.pop(name, None)  # as on a machine without a display
    env["LSAN_OPTIONS"] = "suppressions=" + args.lsan_suppressions
    failures = []

    with tempfile.TemporaryDirectory() as folder:
        install = os.path.join(folder, "orv")

        def run(script, expect):
            prefix = "set -e\nB=%s\nI=%s\n" % (args.build, install)
            body = re.sub(r"^B=build/demo.*\n", "", script, flags=re.M)
            body = re.sub(r"^I=/tmp/orv\n", "", body, flags=re.M)
            done = subprocess.run(["bash", "-c", prefix + body], env=env, cwd=folder, capture_output=True,
                                  text=True, timeout=240)
            if done.returncode != expect:
                failures.append("exit %d, not %d:\n%s\n--- stdout\n%s--- stderr\n%s" %
                                (done.returncode, expect, body, done.stdout, done.stderr))
            return done

        run(first, 0)
        database = os.path.join(install, "data", "DEMO.db")
        documents = sqlite3.connect(database).execute(
            "SELECT LD001, LD002, DOC_DATE FROM ACRLD WHERE LD012 = 'N'").fetchall() if os.path.exists(database) else []
        if [d[2] for d in documents] != [day]:
            failures.append("documents after the unattended command: %r, not one dated %s" % (documents, day))

        host = first[first.index("$B/bin/orvane-host"):].strip()
        # The refused date the section shows, and the second run it says waits.
        refused = re.search(r"--set me01=(\S+) refused: (\S+)", text)
        done = run(host.replace(date.group(0), "--set me01=" + refused.group(1)), 2)
        if refused.group(2) not in done.stderr:
            failures.append("the refused date did not say %s:\n%s" % (refused.group(2), done.stderr))
        done = run(host, 7)
        if "B;200319" not in done.stderr:
            failures.append("the second run did not say B;200319:\n%s" % done.stderr)

        # The confirmation block, for the document the run wrote.
        confirm = next(b for b in commands if "confirm-adjustment" in b)
        if documents:
            confirm = re.sub(r"--type \S+ --number \S+", "--type %s --number %s" % documents[0][:2], confirm)
            run(confirm, 0)
            run(host, 0)

        # The language switch: the English messages.
        switch = next(b for b in commands if "UICodePage=437" in b)
        run(switch, 0)
        done = run(host.replace(date.group(0), "--set me01=" + refused.group(1)), 2)
        if "E;100453 The date is outside" not in done.stderr:
            failures.append("the English interface did not give the English message:\n%s" % done.stderr)

    if failures:
        print("\n\n".join(failures))
        return 1
    print("the README's commands ran as written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
