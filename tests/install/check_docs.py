"""The manual pages and the bash completion, as a user meets them:

- each page is clean under `man --warnings -l`;
- zoqiscan(1) and the completion know every option `zoqiscan --help` lists,
  and every option of the scan's final command line;
- zoqiscan(1) names every status of the scan document's schema, and
  zoqiinfo(1) every result code;
- the completion completes options, their values and folders.

python3 check_docs.py --man BUILD/man --completion completion/zoqiscan
    --bin BUILD/bin --schema schema/scan.schema.json
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import script_tests  # noqa: E402

ARGS = None

# The scan's options, whether or not this build's zoqiscan has them yet.
SCAN_OPTIONS = ["--jobs", "-j", "--timeout", "-t", "--output", "-o", "--cache", "-c", "--rescan", "--exclude", "--probe",
                "--quiet", "-q", "--retry-failed", "--containment", "--memory-limit", "--isolate",
                "--require-isolation", "--report", "--version", "--help", "-h"]


def rendered(page):
    """The page as man shows it, and what man --warnings said about it."""
    environment = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    run = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", str(page)], capture_output=True, text=True,
                         env=environment, timeout=60, check=False)
    return run.returncode, run.stdout, run.stderr


def help_options():
    run = subprocess.run([str(Path(ARGS.bin) / "zoqiscan"), "--help"], capture_output=True, text=True,
                         timeout=60, check=True)
    return sorted(set(re.findall(r"(?<![\w-])(--?[a-z][a-z-]*)", run.stdout.split("Options:", 1)[1])))


def complete(words, cwd=None):
    """What the completion offers for the command line `words`, the last
    being the word under the cursor."""
    words_literal = " ".join("'" + w.replace("'", "'\\''") + "'" for w in words)
    script = (f"source '{ARGS.completion}'\n"
              f"COMP_WORDS=({words_literal}); COMP_CWORD={len(words) - 1}\n"
              "_zoqiscan\n"
              "printf '%s\\n' \"${COMPREPLY[@]}\"\n")
    run = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], capture_output=True, text=True,
                         cwd=cwd, timeout=60, check=True)
    return sorted(line for line in run.stdout.splitlines() if line)


class ManualPages(unittest.TestCase):

    def test_clean_under_man_warnings(self):
        for name in ("zoqiinfo.1", "zoqiscan.1"):
            status, text, warnings = rendered(Path(ARGS.man) / name)
            self.assertEqual(status, 0, name)
            self.assertEqual(warnings, "", name)
            self.assertIn("SYNOPSIS", text, name)

    def test_zoqiscan_page_names_every_option_and_status(self):
        text = rendered(Path(ARGS.man) / "zoqiscan.1")[1]
        for option in sorted(set(SCAN_OPTIONS + help_options())):
            self.assertRegex(text, r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", option)
        with open(ARGS.schema, encoding="utf-8") as schema:
            statuses = json.load(schema)["$defs"]["status"]["enum"]
        for status in statuses:
            self.assertRegex(text, r"\n {7}" + re.escape(status) + r"\n", status)  # a term of its own

    def test_zoqiinfo_page_names_every_result_code(self):
        text = rendered(Path(ARGS.man) / "zoqiinfo.1")[1]
        for code in range(12):
            self.assertRegex(text, rf"\n {{7}}{code}\n", code)
        self.assertIn("--version", text)
        self.assertIn("--describe", text)


class Completion(unittest.TestCase):

    def test_every_option(self):
        offered = complete(["zoqiscan", "-"])
        for option in sorted(set(SCAN_OPTIONS + help_options())):
            self.assertIn(option, offered)
        self.assertEqual(complete(["zoqiscan", "--re"]), ["--report", "--require-isolation", "--rescan", "--retry-failed"])

    def test_values_of_options(self):
        self.assertEqual(complete(["zoqiscan", "--containment", ""]), ["auto", "namespace", "none", "subreaper"])
        self.assertEqual(complete(["zoqiscan", "--containment", "=", "n"]), ["namespace", "none"])
        self.assertEqual(complete(["zoqiscan", "--jobs", ""]), [])
        with tempfile.TemporaryDirectory() as folder:
            Path(folder, "scan.html").write_text("")
            Path(folder, "plugins").mkdir()
            Path(folder, "Single.so").write_text("")
            Path(folder, "Module.ZOQ3").write_text("")
            self.assertEqual(complete(["zoqiscan", "--report", "s"], cwd=folder), ["scan.html"])
            self.assertEqual(complete(["zoqiscan", "--events", "s"], cwd=folder), ["scan.html"])
            self.assertEqual(complete(["zoqiscan", "--events", "f"], cwd=folder), ["fd:"])
            self.assertEqual(complete(["zoqiscan", "--exclude", "p"], cwd=folder), ["plugins"])
            # The scan's arguments are folders and plug-ins: the other file is not offered.
            self.assertEqual(complete(["zoqiscan", "-q", ""], cwd=folder), ["Module.ZOQ3", "Single.so", "plugins"])


def main():
    global ARGS
    ARGS, rest = script_tests.arguments(["--man", "--completion", "--bin", "--schema"])
    sys.exit(0 if script_tests.run(rest) else 1)


if __name__ == "__main__":
    main()
