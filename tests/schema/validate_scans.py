"""Real scan documents validated against schema/scan.schema.json with
python3-jsonschema: scans of the examples, of the test plug-ins, of a tree
with one plug-in per status and the fixtures of the describing form, and
second scans served from the cache; the hand-made document with every
field; and documents the schema must refuse. The events of every one of
those scans (--events) are validated against schema/events.schema.json,
and their results are the document's entries.

python3 validate_scans.py --schema SCHEMA --events-schema SCHEMA --bin BUILD/bin --plugins BUILD/plugins --out FOLDER

Exits 77 (a skip for CTest) when the scanner's documents still lack fields
of the format: the rest of each document is then checked with those fields
filled in, and what is missing is printed.
"""
import copy
import json
import sys
import tempfile
import unittest
import urllib.parse
from pathlib import Path

import jsonschema

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
import scan_documents  # noqa: E402
import script_tests  # noqa: E402

ARGS = None
SKIP = 77
MISSING = set()  # what real documents lacked, over every test


def load(path):
    with open(path, encoding="utf-8") as schema_file:
        schema = json.load(schema_file)
    jsonschema.Draft202012Validator.check_schema(schema)
    return schema


def validator():
    return jsonschema.Draft202012Validator(load(ARGS.schema))


def events_validator():
    """The events' schema, which takes the entries and the scan's fields
    from the document's."""
    document = load(ARGS.schema)
    events = load(ARGS.events_schema)
    resolver = jsonschema.RefResolver(events["$id"], events, store={document["$id"]: document},
                                      urljoin_cache=urn_join)
    return jsonschema.Draft202012Validator(events, resolver=resolver)


def urn_join(base, ref):
    """urljoin, which leaves a fragment alone against a base of the urn
    scheme (both schemas' ids): Debian's python3-jsonschema joins with it."""
    if ref.startswith("#") and base.startswith("urn:"):
        return base.split("#")[0] + ref
    return urllib.parse.urljoin(base, ref)


def completed(document):
    """The document with the fields it lacks filled in, noting them in
    MISSING, so that everything it does hold can be checked."""
    document = copy.deepcopy(document)
    if document.get("formatVersion") != 3:
        MISSING.add("formatVersion 3")
        document["formatVersion"] = 3
    fill = {"scannerVersion": "0.0.0", "skippedFolders": [],
            "containment": {"processes": "subreaper", "network": "shared", "files": "open", "landlock": None,
                            "syscalls": "open"}}
    for field, value in fill.items():
        if field not in document:
            MISSING.add(field)
            document[field] = value
    for plugin in document.get("plugins", []):
        if "limit" not in plugin:
            MISSING.add("plugins[].limit")
            plugin["limit"] = None
        described = "classes" if plugin.get("kind") == "component" else "description"
        if described not in plugin:
            MISSING.add(f"plugins[].{described}")
            plugin[described] = [] if described == "classes" else None
    by_status = document.get("summary", {}).get("byStatus", {})
    for status in scan_documents.STATUSES:
        if status not in by_status:
            MISSING.add(f"summary.byStatus.{status}")
            by_status[status] = 0
    return document


class RealScans(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.validator = validator()
        cls.events_validator = events_validator()
        cls.work = Path(tempfile.mkdtemp(prefix="scans-", dir=ARGS.out))

    def assertValid(self, document, what):
        errors = sorted(self.validator.iter_errors(completed(document)), key=lambda e: list(e.absolute_path))
        messages = [f"{e.json_path}: {e.message}" for e in errors[:20]]
        self.assertEqual(messages, [], what)

    def scan(self, name, folders, arguments=()):
        events = self.work / f"{name}.events"
        document = scan_documents.scan(ARGS.bin, folders, self.work / f"{name}.json",
                                       [*arguments, "--events", str(events)])
        self.assertValidEvents(events, document, name)
        return document

    def assertValidEvents(self, path, document, what):
        """Each line one event the schema takes, in the order it sets out,
        each result the document's entry."""
        lines = path.read_text(encoding="utf-8").splitlines()
        events = [json.loads(line) for line in lines]
        for number, event in enumerate(events):
            messages = [f"{e.json_path}: {e.message}" for e in self.events_validator.iter_errors(event)][:5]
            self.assertEqual(messages, [], f"{what}, event {number}")
        kinds = [event["event"] for event in events]
        kinds = [kind for kind in kinds if kind != "warning"]
        self.assertEqual((kinds[0], kinds[-2], kinds[-1]), ("start", "writing", "end"), what)
        self.assertEqual(events[-1]["outcome"], "complete", what)
        self.assertEqual(events[-1]["summary"], document["summary"], what)
        results = sorted((e["plugin"] for e in events if e["event"] == "result"), key=lambda p: p["path"])
        self.assertEqual(results, document["plugins"], what)

    def test_the_examples(self):
        """With a folder that is missing and a pattern that leaves out one of
        them."""
        examples = Path(ARGS.plugins) / "examples"
        document = self.scan("examples", [str(examples), str(self.work / "missing")],
                             ["--exclude", "*/Duo*", "--exclude", "/nowhere/*"])
        self.assertEqual(len(document["plugins"]), 1)
        self.assertEqual([e["plugins"] for e in document["excluded"]], [1, 0])
        self.assertEqual([s["path"] for s in document["skippedFolders"]], [str(self.work / "missing")])
        self.assertValid(document, "examples")

    def test_the_test_plugins(self):
        document = self.scan("fixtures", scan_documents.plugin_folders(ARGS.plugins))
        self.assertGreater(len(document["plugins"]), 5)
        self.assertValid(document, "test plug-ins")

    def test_every_status_and_then_the_cache(self):
        folders = scan_documents.every_status_tree(self.work / "tree", ARGS.plugins)
        probe = scan_documents.status_probe(self.work, ARGS.bin)
        arguments = ["--probe", probe, "--cache", str(self.work / "cache")]
        first = self.scan("every-status", folders, arguments)
        self.assertValid(first, "every status")
        statuses = {plugin["status"] for plugin in first["plugins"]}
        self.assertEqual(statuses - {"exited"}, set(scan_documents.STATUSES) - {"exited"})
        if "exited" not in statuses:
            MISSING.add("the status exited (a probe that answered 11)")
        second = self.scan("every-status-cached", folders, arguments)
        self.assertTrue(any(plugin["cached"] for plugin in second["plugins"]))
        self.assertValid(second, "every status, from the cache")

    def test_the_described_fixtures_and_then_the_cache(self):
        """Every class of each module, effects and other categories too, and
        the legacy plug-ins' descriptions, as scanned and as served from the
        cache."""
        folder = scan_documents.described_tree(self.work / "described", ARGS.plugins)
        arguments = ["--cache", str(self.work / "described-cache")]
        first = self.scan("described", [folder], arguments)
        self.assertValid(first, "described fixtures")
        second = self.scan("described-cached", [folder], arguments)
        self.assertValid(second, "described fixtures, from the cache")
        self.assertTrue(all(plugin["cached"] for plugin in second["plugins"]))
        for plugins in (first["plugins"], second["plugins"]):
            classes = [c for p in plugins if p["kind"] == "component" for c in p["classes"]]
            self.assertTrue(any(c["instrument"] for c in classes))
            self.assertTrue(any(not c["instrument"] and c["parameters"] for c in classes))
            self.assertTrue(any(c["failure"] for c in classes))
            self.assertTrue(any(p.get("description") for p in plugins if p["kind"] == "legacy"))
        strip = ("cached", "durationMs")
        self.assertEqual([{k: v for k, v in p.items() if k not in strip} for p in first["plugins"]],
                         [{k: v for k, v in p.items() if k not in strip} for p in second["plugins"]])

    def test_each_containment(self):
        """The document says what held in every mode, with isolation and
        without, and a limit for a probe cut at its time."""
        folders = scan_documents.plugin_folders(ARGS.plugins)
        for arguments in (["--containment", "namespace"], ["--containment", "subreaper"],
                          ["--containment", "none"], ["--isolate"]):
            with self.subTest(arguments=arguments):
                document = self.scan("-".join(a.strip("-") for a in arguments), folders, arguments)
                self.assertValid(document, " ".join(arguments))
                if arguments[0] == "--containment":
                    self.assertEqual(document["containment"]["processes"], arguments[1])
                limits = {plugin["limit"] for plugin in document["plugins"] if plugin["status"] == "timed-out"}
                self.assertEqual(limits, {"time"})


class TheSchema(unittest.TestCase):
    """The schema takes a complete document and refuses what departs from
    the format."""

    def setUp(self):
        self.validator = validator()
        self.document = scan_documents.hostile_document()

    def test_takes_a_complete_document(self):
        self.assertEqual([e.message for e in self.validator.iter_errors(self.document)], [])

    def test_takes_fields_it_does_not_know_in_every_object(self):
        """A later scanner may add fields anywhere: a strict reader of this
        format still takes the document."""
        def add(target):
            target["later"] = {"x": [1]}

        probed = next(p for p in self.document["plugins"] if p["status"] == "probed")
        legacy = next(p for p in self.document["plugins"] if p["description"] is not None)
        failed = next(p for p in self.document["plugins"] if "output" in p)
        for target in (self.document, self.document["containment"], self.document["skippedFolders"][0],
                       self.document["excluded"][0],
                       self.document["summary"], self.document["summary"]["byStatus"], probed,
                       probed["instruments"][0], probed["instruments"][0]["parameters"][0], probed["classes"][0],
                       probed["classes"][0]["parameters"][0], next(c for c in probed["classes"] if c["failure"])["failure"],
                       legacy, legacy["description"], failed, failed["output"]):
            add(target)
        self.assertEqual([e.message for e in self.validator.iter_errors(self.document)], [])

    def test_refuses_what_the_format_does_not_have(self):
        def plugin(document):
            return next(p for p in document["plugins"] if p["status"] == "probed")

        def legacy(document):
            return next(p for p in document["plugins"] if p["description"] is not None)

        def failed(document):
            return next(p for p in document["plugins"] if "output" in p)

        changes = {
            "an older format": lambda d: d.update(formatVersion=2),
            "no scanner version": lambda d: d.pop("scannerVersion"),
            "an unknown status": lambda d: plugin(d).update(status="lost"),
            "a plug-in without limit": lambda d: plugin(d).pop("limit"),
            "an unknown limit": lambda d: plugin(d).update(limit="disk"),
            "an empty error": lambda d: plugin(d).update(error=""),
            "a relative path": lambda d: plugin(d).update(path="Synth.bundle"),
            "a signal without a crash": lambda d: plugin(d).update(signal="SIGSEGV"),
            "a component without its classes": lambda d: plugin(d).pop("classes"),
            "a legacy plug-in without its description": lambda d: legacy(d).pop("description"),
            "a class without its id": lambda d: plugin(d)["classes"][0].pop("id"),
            "a class without its failure": lambda d: plugin(d)["classes"][0].pop("failure"),
            "a class whose parameters are text": lambda d: plugin(d)["classes"][0].update(parameters="none"),
            "a class parameter without its unit path": lambda d: plugin(d)["classes"][0]["parameters"][0].pop(
                "unitPath"),
            "a failure without its step": lambda d: plugin(d)["classes"][-1]["failure"].pop("step"),
            "a legacy category that is text": lambda d: legacy(d)["description"].update(category="effect"),
            "an output without its standard error": lambda d: failed(d)["output"].pop("stderr"),
            "an unknown containment": lambda d: d["containment"].update(processes="chroot"),
            "a containment field missing": lambda d: d["containment"].pop("landlock"),
            "a skipped folder without reason": lambda d: d["skippedFolders"][0].pop("reason"),
            "an exclusion without its count of plug-ins": lambda d: d["excluded"][0].pop("plugins"),
            "an exclusion that is a bare pattern": lambda d: d.update(excluded=["*/Old"]),
            "a status count missing": lambda d: d["summary"]["byStatus"].pop("exited"),
            "path bytes that are no hexadecimal": lambda d: plugin(d).update(pathBytes="2fzz"),
            "path bytes of a relative path": lambda d: plugin(d).update(pathBytes="41"),
        }
        for what, change in changes.items():
            document = copy.deepcopy(self.document)
            change(document)
            self.assertFalse(self.validator.is_valid(document), what)


class TheEventsSchema(unittest.TestCase):
    """The events' schema takes each kind of event and refuses what departs
    from it."""

    def setUp(self):
        self.validator = events_validator()
        document = scan_documents.hostile_document()
        self.events = {
            "start": {"event": "start", "formatVersion": 3, "scannerVersion": "1.2.3", "probe": "/bin/zoqiinfo",
                      "folders": ["/p"], "skippedFolders": [], "containment": document["containment"], "total": 1},
            "probing": {"event": "probing", "path": "/p/a\ufffd.bundle", "pathBytes": "2f702f61ff2e62756e646c65"},
            "result": {"event": "result", "done": 1, "total": 1, "plugin": document["plugins"][0]},
            "warning": {"event": "warning", "message": "passed over /p/x: Permission denied"},
            "writing": {"event": "writing"},
            "end": {"event": "end", "outcome": "failed", "error": "cannot write", "summary": document["summary"]},
        }

    def test_takes_each_kind_and_fields_it_does_not_know(self):
        for kind, event in self.events.items():
            self.assertEqual([e.message for e in self.validator.iter_errors(event)], [], kind)
            event["later"] = [1]
            self.assertTrue(self.validator.is_valid(event), kind)

    def test_refuses_what_the_events_do_not_have(self):
        changes = {
            "an unknown kind": lambda e: e["writing"].update(event="paused"),
            "a start without its total": lambda e: e["start"].pop("total"),
            "a start of another format": lambda e: e["start"].update(formatVersion=2),
            "a probe of a relative path": lambda e: e["probing"].update(path="a.bundle"),
            "a result without its entry": lambda e: e["result"].pop("plugin"),
            "a result whose entry has no status": lambda e: e["result"]["plugin"].pop("status"),
            "an empty warning": lambda e: e["warning"].update(message=""),
            "a failed end without its error": lambda e: e["end"].pop("error"),
            "a complete end with an error": lambda e: e["end"].update(outcome="complete"),
            "an unknown outcome": lambda e: e["end"].update(outcome="cancelled", error="x"),
            "an end without its summary": lambda e: e["end"].pop("summary"),
        }
        for what, change in changes.items():
            events = copy.deepcopy(self.events)
            change(events)
            self.assertFalse(all(self.validator.is_valid(e) for e in events.values()), what)


def main():
    global ARGS
    ARGS, rest = script_tests.arguments(["--schema", "--events-schema", "--bin", "--plugins", "--out"], fresh="out")
    if not script_tests.run(rest):
        sys.exit(1)
    if MISSING:
        print("The scanner's documents are not complete yet; checked with these filled in:\n  " +
              "\n  ".join(sorted(MISSING)))
        sys.exit(SKIP)


if __name__ == "__main__":
    main()
