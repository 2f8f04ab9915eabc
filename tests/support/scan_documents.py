"""Trees of test plug-ins scanned as a user scans them, for the tests that
check whole scan documents (tests/schema) and the reports made of them
(tests/scanner/report).

every_status_tree() lays out one plug-in for each status the scanner
reports; with the probe of status_probe() in front of zoqiinfo, the ones
that no real plug-in can bring about (an info file not written or
unreadable, a code the probe never gives, a plug-in that ends the process)
are answered by that probe, every other one by zoqiinfo itself.
"""
import json
import os
import shutil
import subprocess
from pathlib import Path

# Fake answers of status_probe(), by the plug-in's base name.
PROBE_ANSWERS = {
    "NoInfo": "exit 10",                       # info-not-written
    "BadInfo": "echo garbage > \"$2\"; exit 0",  # unreadable-info
    "OddCode": "exit 42",                      # failed
    "Quits": "exit 11",                        # exited
}

# A plug-in path that holds a script element, made of two folders.
HOSTILE_FOLDER = "<script>alert(1)<"
HOSTILE_BUNDLE = "script>.bundle"


def copy_legacy(source, target):
    """Copies a built legacy bundle to the folder `target`, renaming its
    executable after the new bundle name as the loader expects."""
    shutil.copytree(source, target)
    for machine_dir in (Path(target) / "Contents").iterdir():
        if machine_dir.is_dir() and machine_dir.name.endswith("-linux"):
            for executable in machine_dir.glob("*.so"):
                executable.rename(machine_dir / (Path(target).stem + ".so"))


def described_tree(folder, plugins_dir):
    """Copies the fixtures of the probe's describing form (a module of an
    instrument, an effect and a class of another category with names beyond
    ASCII, a legacy effect, a legacy plug-in whose library needs a missing
    one, modules whose effect crashes or throws beside a good instrument)
    into `folder`; answers the folder. Their logs are folders, so that the
    plug-ins log nothing and stay as they are (a rescan finds them
    unchanged), and nothing is written into the build tree."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for fixture in sorted((Path(plugins_dir) / "fixtures" / "describe").iterdir()):
        shutil.copytree(fixture, folder / fixture.name)
        resources = folder / fixture.name / "Contents" / "Resources"
        resources.mkdir(parents=True, exist_ok=True)
        for log in ("fixture.log", "log"):
            (resources / log).mkdir(exist_ok=True)
    return str(folder)


# A class name of the module among the described fixtures, found nowhere else.
DESCRIBED_CLASS = "Gr\u00fcne Synth"


def every_status_tree(root, plugins_dir):
    """Lays out under `root` one plug-in per status, and the described
    fixtures (described_tree); answers its folders."""
    root = Path(root)
    plugins_dir = Path(plugins_dir)
    legacy = root / "legacy"
    legacy.mkdir(parents=True)
    scanner = plugins_dir / "fixtures" / "scanner"
    for name in ("ScanGood", "ScanNotSynth", "ScanCrash", "ScanAbort", "ScanHang"):
        copy_legacy(scanner / (name + ".bundle"), legacy / (name + ".bundle"))
    # Name rules decide these before anything is loaded: an empty folder serves.
    for name in ("Cadenza", "grainverb", "Aurelia"):
        (legacy / (name + ".bundle")).mkdir()
    (legacy / "Empty.bundle").mkdir()  # cannot-load
    for name in PROBE_ANSWERS:
        copy_legacy(scanner / "ScanGood.bundle", legacy / (name + ".bundle"))
    (legacy / HOSTILE_FOLDER).mkdir()
    copy_legacy(scanner / "ScanGood.bundle", legacy / HOSTILE_FOLDER / HOSTILE_BUNDLE)
    components = root / "components"
    shutil.copytree(plugins_dir / "examples" / "DuoSynth.zoq3", components / "DuoSynth.zoq3")
    return [str(legacy), str(components), described_tree(root / "described", plugins_dir)]


def status_probe(folder, bin_dir):
    """Writes the probe that answers PROBE_ANSWERS and runs zoqiinfo for the
    rest; answers its path."""
    cases = "".join(f"    {name}) {answer} ;;\n" for name, answer in PROBE_ANSWERS.items())
    script = Path(folder) / "status-probe.sh"
    # The describing form's description path is taken off for the cases,
    # which see the plug-in as $1 and the info file as $2, and handed on.
    script.write_text("#!/bin/sh\n"
                      "description=\n"
                      "if [ \"$1\" = --describe ]; then description=$2; shift 2; fi\n"
                      "name=$(basename \"$1\")\n"
                      "case \"${name%.*}\" in\n" + cases + "esac\n"
                      f"if [ -n \"$description\" ]; then exec '{Path(bin_dir) / 'zoqiinfo'}' --describe "
                      "\"$description\" \"$@\"; fi\n"
                      f"exec '{Path(bin_dir) / 'zoqiinfo'}' \"$@\"\n")
    script.chmod(0o755)
    return str(script)


def scan(bin_dir, folders, output, arguments=()):
    """Runs zoqiscan on `folders`, the document into `output`; answers the
    parsed document. Raises when the scan fails."""
    command = [str(Path(bin_dir) / "zoqiscan"), "--quiet", "--timeout", "1", "--output", str(output),
               *arguments, *folders]
    run = subprocess.run(command, capture_output=True, text=True, timeout=120, check=False)
    if run.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} answered {run.returncode}: {run.stderr}")
    with open(output, encoding="utf-8") as document:
        return json.load(document)


def plugin_folders(plugins_dir):
    """The folders of built plug-ins that are safe to scan as they are: the
    examples and the scanner's and the component reader's test plug-ins."""
    plugins_dir = Path(plugins_dir)
    return [str(plugins_dir / "examples"), str(plugins_dir / "fixtures" / "scanner"),
            str(plugins_dir / "fixtures" / "component")]


def is_root():
    return hasattr(os, "geteuid") and os.geteuid() == 0


# Names that would be markup, or would end the page's script, were they not
# kept as text.
HOSTILE_NAMES = [
    '<script>document.title="owned"</script>',
    '</script><script>window.owned = 1</script>',
    '"><img src=x onerror="document.title=\'owned\'">',
    "' onmouseover='document.title=1",
    "&lt;already escaped&gt; & <b>bold</b>",
    "tab\there, line\nbreak, return\rhere",
]
# A class name that would end the page's script, with letters beyond ASCII
# and the replacement of an unpaired surrogate, as a plug-in may write it.
CLASS_NAME = "\u00c9cho \u266a </script><script>window.owned = 2</script> \ufffd"
STATUSES = ["probed", "listed", "ignored", "not-instrument", "cannot-load", "info-not-written", "timed-out",
            "crashed", "unreadable-info", "exited", "failed"]
CUT_INSTRUMENT_SIZE = 250  # parameters of the instrument that the report cuts


def hostile_document():
    """A complete scan document, as zoqiscan writes it, with one plug-in per
    status, whose paths, names, units, classes, reasons and output are
    hostile text, and an instrument of CUT_INSTRUMENT_SIZE parameters. The
    probed plug-in is a component module of an instrument, an effect named
    CLASS_NAME, a class of another category and an effect that failed; the
    not-instrument one a legacy effect with its parameters."""
    plugins = []
    for index, status in enumerate(STATUSES):
        name = HOSTILE_NAMES[index % len(HOSTILE_NAMES)]
        plugin = {"path": f"/plugins/{status}/{name}.bundle", "kind": "legacy", "status": status,
                  "exitCode": None, "signal": None, "durationMs": 10 * index, "cached": index % 2 == 1,
                  "limit": None, "instruments": []}
        if status == "crashed":
            plugin["signal"] = "SIGSEGV"
        elif status == "timed-out":
            plugin["limit"] = "time"
        elif status == "probed":
            plugin["exitCode"] = 0
            plugin["instruments"] = hostile_instruments()
        else:
            plugin["exitCode"] = 1
        if status != "probed":
            plugin["error"] = HOSTILE_NAMES[(index + 1) % len(HOSTILE_NAMES)]
            plugin["output"] = {"stdout": HOSTILE_NAMES[(index + 2) % len(HOSTILE_NAMES)],
                                "stderr": "zoqiinfo: " + HOSTILE_NAMES[(index + 3) % len(HOSTILE_NAMES)]}
        if status == "probed":
            plugin["kind"] = "component"
            plugin["classes"] = hostile_classes(plugin["instruments"])
        elif status == "not-instrument":
            plugin["description"] = {"category": 1, "name": CLASS_NAME, "instrument": False, "failure": None,
                                     "parameters": [{"id": 0, "name": HOSTILE_NAMES[4], "unitPath": []}]}
        else:
            plugin["description"] = None
        plugins.append(plugin)
    plugins.sort(key=lambda plugin: plugin["path"])
    by_status = {status: 1 for status in STATUSES}
    return {
        "formatVersion": 3,
        "scannerVersion": "0.2.0",
        "probe": "/usr/bin/zoqiinfo",
        "folders": ["/plugins/" + HOSTILE_NAMES[0]],
        "skippedFolders": [{"path": "/plugins/" + HOSTILE_NAMES[1], "reason": HOSTILE_NAMES[2]}],
        "excluded": [{"pattern": "*/" + HOSTILE_NAMES[3], "plugins": 2, "folders": 1}],
        "containment": {"processes": "namespace", "network": "none", "files": "read-only", "landlock": 3,
                        "syscalls": "filtered"},
        "plugins": plugins,
        "summary": {"total": len(plugins), "cached": sum(p["cached"] for p in plugins), "byStatus": by_status},
    }


def hostile_classes(instruments):
    """The classes of the probed module of hostile_document(): the
    instruments' own, then an effect, a class of another category and an
    effect whose controller failed."""
    def described(index, name, category, sub_categories, instrument, parameters, failure=None):
        return {"index": index, "id": f"5A4F51C0FFEE{index:04X}", "category": category,
                "subCategories": sub_categories, "name": name, "instrument": instrument,
                "parameters": parameters, "failure": failure}

    classes = [described(index, instrument["name"], "Audio Module Class", "Instrument", True,
                         instrument["parameters"]) for index, instrument in enumerate(instruments)]
    first = len(classes)
    classes.append(described(first, CLASS_NAME, "Audio Module Class", "Fx|" + HOSTILE_NAMES[3], False,
                             [{"id": 7, "name": HOSTILE_NAMES[5], "unitPath": [HOSTILE_NAMES[0]]}]))
    classes.append(described(first + 1, HOSTILE_NAMES[2], "Component Controller Class", "", False, None))
    classes.append(described(first + 2, "Broken", "Audio Module Class", "Fx", False, None,
                             {"step": "controller", "error": HOSTILE_NAMES[1]}))
    return classes


def hostile_instruments():
    small = {"name": HOSTILE_NAMES[1], "parameters": [
        {"id": 4201, "name": HOSTILE_NAMES[2], "unitPath": [HOSTILE_NAMES[3], HOSTILE_NAMES[4]]},
        {"id": 10004202, "name": "Bypass", "unitPath": []}]}
    large = {"name": "Large", "parameters": [
        {"id": 4201 + i, "name": f"Parameter {i}", "unitPath": [f"Group {i % 3}"]}
        for i in range(CUT_INSTRUMENT_SIZE)]}
    return [small, large]
