"""The entry of the suite's Python test scripts: their command-line options,
a fresh output folder, and the run of the script's unittest cases."""
import argparse
import shutil
import sys
import unittest
from pathlib import Path


def arguments(options, fresh=None):
    """Parses the required `options` (e.g. "--bin") off the command line and
    makes the folder of the option `fresh` anew; answers the parsed options
    and the rest of the command line, for unittest."""
    parser = argparse.ArgumentParser()
    for option in options:
        parser.add_argument(option, required=True)
    parsed, rest = parser.parse_known_args()
    if fresh is not None:
        folder = getattr(parsed, fresh)
        shutil.rmtree(folder, ignore_errors=True)
        Path(folder).mkdir(parents=True)
    return parsed, rest


def run(rest):
    """Runs the test cases of the main module; answers whether all passed."""
    return unittest.main(argv=[sys.argv[0], *rest], verbosity=2, exit=False).result.wasSuccessful()
