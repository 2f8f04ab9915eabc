"""The HTML report rendered by headless Chromium, checked in the page the
browser built: one row per plug-in, the status filter, the filter by kind of
class and the text search of the address's fragment, and hostile names shown
as text, as the plug-in wrote them. Reports of a real scan of test plug-ins
(one per status, and those of the describing form) and of a hand-made
document with hostile names; the screenshots stay in the --out folder.

python3 report_in_browser.py --bin BUILD/bin --report-tool BUILD/tests/zoqireport
    --plugins BUILD/plugins --chromium /usr/bin/chromium --out FOLDER
"""
import json
import shutil
import urllib.parse
import subprocess
import sys
import tempfile
import unittest
from html.parser import HTMLParser
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "support"))
import scan_documents  # noqa: E402
import script_tests  # noqa: E402

ARGS = None


class RenderedPage(HTMLParser):
    """What a test reads of the page Chromium dumped: the plug-in rows (with
    their attributes and text), every element, the page's text and title."""

    def __init__(self, html):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.elements = []
        self.text = []
        self.title = ""
        self._row = None
        self._in_title = False
        self.feed(html)
        self.close()

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        self.elements.append((tag, attributes))
        if tag == "tr" and "data-plugin" in attributes:
            self._row = {"plugin": attributes["data-plugin"], "status": attributes.get("data-status"),
                         "hidden": "hidden" in attributes, "text": [], "classes": []}
            self.rows.append(self._row)
        if "data-kind" in attributes and self._row is not None:
            self._row["classes"].append({"kind": attributes["data-kind"], "hidden": "hidden" in attributes})
        self._in_title = tag == "title"

    def handle_endtag(self, tag):
        if tag == "tr":
            self._row = None
        if tag == "title":
            self._in_title = False

    def handle_data(self, data):
        self.text.append(data)
        if self._row is not None:
            self._row["text"].append(data)
        if self._in_title:
            self.title += data

    def visible(self):
        return [row["plugin"] for row in self.rows if not row["hidden"]]

    def count(self, tag, class_name=None):
        return sum(1 for name, attributes in self.elements
                   if name == tag and (class_name is None or class_name in attributes.get("class", "").split()))


def kinds_of(plugin):
    """The kinds of class a row of the report is filtered by."""
    described = plugin.get("classes") or ([plugin["description"]] if plugin.get("description") else [])
    kinds = {"instrument" if described_one["instrument"] else "other" for described_one in described}
    if not described and plugin["instruments"]:
        kinds.add("instrument")
    return kinds


def chromium(report, fragment, mode):
    """Runs headless Chromium on `report` with a fresh profile; `mode` is
    ["--dump-dom"] or ["--screenshot=FILE", ...]. Answers standard output."""
    profile = tempfile.mkdtemp(prefix="profile-", dir=ARGS.out)
    command = [ARGS.chromium, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--hide-scrollbars", f"--user-data-dir={profile}",
               *mode, Path(report).resolve().as_uri() + fragment]
    if scan_documents.is_root():
        command.insert(1, "--no-sandbox")  # Chromium refuses to run as root with its sandbox
    try:
        # Bytes, not text: a text stream would turn a carriage return in a
        # name into a line feed.
        run = subprocess.run(command, capture_output=True, timeout=120, check=False)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    if run.returncode != 0:
        raise RuntimeError(f"chromium answered {run.returncode}: {run.stderr[-2000:].decode(errors='replace')}")
    return run.stdout.decode("utf-8")


def render(report, fragment=""):
    return RenderedPage(chromium(report, fragment, ["--dump-dom"]))


def screenshot(report, fragment, name):
    target = Path(ARGS.out) / name
    chromium(report, fragment, [f"--screenshot={target}", "--window-size=1280,1400"])
    return target


def make_report(document_path, report_path):
    subprocess.run([ARGS.report_tool, str(document_path), str(report_path)], check=True, timeout=120)
    return report_path


class ReportChecks:
    """Checks shared by the reports of both documents."""

    document = None
    report = None

    def paths(self, statuses=None):
        return sorted(p["path"] for p in self.document["plugins"] if statuses is None or p["status"] in statuses)

    def test_one_row_per_plugin_holding_its_path_and_status(self):
        page = render(self.report)
        self.assertEqual(sorted(row["plugin"] for row in page.rows), self.paths())
        self.assertEqual(page.visible(), [row["plugin"] for row in page.rows])
        statuses = {p["path"]: p["status"] for p in self.document["plugins"]}
        for row in page.rows:
            self.assertEqual(row["status"], statuses[row["plugin"]])
        shown = f"{len(page.rows)} of {len(page.rows)} plug-ins shown"
        self.assertIn(shown, "".join(page.text))

    def test_a_status_filter_in_the_fragment_hides_the_other_rows(self):
        for statuses in (["crashed"], ["probed", "timed-out"], ["no-such-status"]):
            page = render(self.report, "#status=" + ",".join(statuses))
            self.assertEqual(sorted(page.visible()), self.paths(statuses), statuses)
            self.assertEqual(len(page.rows), len(self.document["plugins"]))

    def test_the_text_search_in_the_fragment_joins_the_status_filter(self):
        page = render(self.report, "#status=probed,crashed&q=SCANGOOD")
        expected = [row["plugin"] for row in page.rows
                    if row["status"] in ("probed", "crashed") and "scangood" in "".join(row["text"]).lower()]
        self.assertTrue(expected)
        self.assertEqual(page.visible(), expected)

    def test_a_kind_filter_shows_the_rows_and_classes_of_its_kinds(self):
        for kinds, statuses in ((["instrument"], []), (["other"], []), (["instrument", "other"], []),
                                (["other"], ["probed"])):
            fragment = "#kind=" + ",".join(kinds) + ("&status=" + ",".join(statuses) if statuses else "")
            page = render(self.report, fragment)
            expected = sorted(p["path"] for p in self.document["plugins"]
                              if kinds_of(p) & set(kinds) and (not statuses or p["status"] in statuses))
            self.assertTrue(expected, fragment)
            self.assertEqual(sorted(page.visible()), expected, fragment)
            for row in page.rows:
                if not row["hidden"]:
                    self.assertEqual([c["hidden"] for c in row["classes"]],
                                     [c["kind"] not in kinds for c in row["classes"]], (fragment, row["plugin"]))
        # Every class shows without the filter, effects and other categories too.
        page = render(self.report)
        shown = sum(len(row["classes"]) for row in page.rows)
        self.assertEqual(shown, sum(len(p.get("classes") or []) + (1 if p.get("description") else 0)
                                    for p in self.document["plugins"]))
        self.assertFalse(any(c["hidden"] for row in page.rows for c in row["classes"]))

    def test_nothing_outside_the_page_is_asked_for(self):
        page = render(self.report)
        for tag, attributes in page.elements:
            self.assertNotIn("src", attributes, tag)
            self.assertTrue(attributes.get("href", "#").startswith("#"), attributes)
            self.assertNotEqual(tag, "link")
        self.assertEqual(page.count("script"), 1)


class RealScanReport(ReportChecks, unittest.TestCase):
    """A scan of test plug-ins, one per status, among them a path holding
    a script element."""

    @classmethod
    def setUpClass(cls):
        work = Path(tempfile.mkdtemp(prefix="real-", dir=ARGS.out))
        folders = scan_documents.every_status_tree(work / "tree", ARGS.plugins)
        probe = scan_documents.status_probe(work, ARGS.bin)
        cls.document = scan_documents.scan(ARGS.bin, folders, work / "scan.json", ["--probe", probe])
        cls.report = make_report(work / "scan.json", Path(ARGS.out) / "scan.html")

    def test_the_hostile_path_is_a_row_of_its_own_and_text(self):
        page = render(self.report)
        hostile = [row for row in page.rows if scan_documents.HOSTILE_BUNDLE in row["plugin"]]
        self.assertEqual(len(hostile), 1)
        self.assertIn("<script>alert(1)</script>.bundle", hostile[0]["plugin"])
        self.assertIn("<script>alert(1)<", "".join(hostile[0]["text"]))

    def test_the_search_covers_class_names_shown_as_the_plugin_wrote_them(self):
        page = render(self.report, "#q=" + urllib.parse.quote(scan_documents.DESCRIBED_CLASS.lower()))
        expected = [p["path"] for p in self.document["plugins"]
                    if any(c["name"] == scan_documents.DESCRIBED_CLASS for c in p.get("classes") or [])]
        self.assertEqual(len(expected), 1)
        self.assertEqual(page.visible(), expected)
        self.assertIn(scan_documents.DESCRIBED_CLASS, "".join(page.text))

    def test_a_failure_says_why_with_the_probes_output(self):
        page = render(self.report)
        missing = next(row for row in page.rows if row["plugin"].endswith("LegacyNeedsLibrary.bundle"))
        self.assertIn("cannot open shared object file", "".join(missing["text"]))
        self.assertIn("standard error", "".join(missing["text"]))

    def test_screenshots(self):
        self.assertTrue(screenshot(self.report, "", "scan.png").stat().st_size > 0)
        self.assertTrue(screenshot(self.report, "#status=crashed,timed-out", "scan-filtered.png").stat().st_size > 0)
        self.assertTrue(screenshot(self.report, "#kind=other", "scan-other-classes.png").stat().st_size > 0)


class HostileDocumentReport(ReportChecks, unittest.TestCase):
    """A hand-made document whose every name, path and reason is markup."""

    @classmethod
    def setUpClass(cls):
        cls.document = scan_documents.hostile_document()
        # The search of the shared checks looks for this class name.
        probed = next(p for p in cls.document["plugins"] if p["status"] == "probed")
        probed["instruments"].append({"name": "ScanGood", "parameters": []})
        probed["classes"].append({"index": len(probed["classes"]), "id": "5A4F51C0FFEE9999",
                                  "category": "Audio Module Class", "subCategories": "Instrument", "name": "ScanGood",
                                  "instrument": True, "parameters": [], "failure": None})
        path = Path(ARGS.out) / "hostile.json"
        path.write_text(json.dumps(cls.document), encoding="utf-8")
        cls.report = make_report(path, Path(ARGS.out) / "hostile.html")

    def test_hostile_names_stay_text(self):
        page = render(self.report)
        self.assertEqual(page.count("script"), 1)  # the page's own
        self.assertEqual(page.count("img"), 0)
        self.assertEqual(page.count("b"), len(page.rows))  # only the page's own: each row's file name
        for tag, attributes in page.elements:
            self.assertFalse([a for a in attributes if a.startswith("on")], (tag, attributes))
        self.assertTrue(page.title.startswith("Scan of "), page.title)
        text = "".join(page.text)
        for name in scan_documents.HOSTILE_NAMES + [scan_documents.CLASS_NAME]:
            self.assertIn(name, text)

    def test_the_page_source_holds_no_markup_of_the_document(self):
        source = Path(self.report).read_text(encoding="utf-8")
        self.assertEqual(source.count("<script"), 1)
        self.assertEqual(source.count("</script"), 1)
        self.assertNotIn("<img", source)

    def test_a_long_instrument_is_cut_with_the_count_of_the_rest(self):
        page = render(self.report)
        cut = 200
        # The module's classes: the large instrument cut, the small one and
        # the effect whole; and the legacy effect's one parameter.
        self.assertEqual(page.count("li", "param"), cut + 2 + 1 + 1)
        self.assertIn(f"and {scan_documents.CUT_INSTRUMENT_SIZE - cut} more", "".join(page.text))

    def test_screenshot(self):
        self.assertTrue(screenshot(self.report, "", "hostile.png").stat().st_size > 0)


def main():
    global ARGS
    ARGS, rest = script_tests.arguments(["--bin", "--report-tool", "--plugins", "--chromium", "--out"], fresh="out")
    sys.exit(0 if script_tests.run(rest) else 1)


if __name__ == "__main__":
    main()
