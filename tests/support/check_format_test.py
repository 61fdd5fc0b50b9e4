#!/usr/bin/env python3
"""Runs scripts/check_format on a small tree made here with the project's .clang-format: laid-out
sources pass; a source or header whose layout clang-format would change fails, named with the first
line it would change; files outside the checked folders or in build folders are not looked at."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check_format")
STYLE = os.path.join(HERE, "..", "..", ".clang-format")

GOOD = "namespace a {\n\nint f(int x) { return x + 1; }\n\n}  // namespace a\n"
BAD = "namespace a {\nint f(int x) { return x + 1; }\n\nint g( int y ){\n  return y;\n}\n}  // namespace a\n"


def make_tree(root, files):
    shutil.copy(STYLE, os.path.join(root, ".clang-format"))
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run(root):
    r = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return r.returncode, r.stdout.splitlines()


class CheckFormat(unittest.TestCase):
    def test_a_laid_out_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {"client/core/a.cpp": GOOD, "server/src/b.h": "#pragma once\n" + GOOD})
            self.assertEqual(run(root), (0, []))

    def test_each_file_that_drifted_is_named_with_its_first_changed_line(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, {
                "client/core/a.cpp": GOOD,
                "client/boq/b.cpp": BAD,
                "platform/os/c.h": "#pragma once\n" + BAD,
                "build/d.cpp": BAD,        # a build folder
                "client/build-x/e.cpp": BAD,
                "docs/f.cpp": BAD,         # not a source folder
            })
            code, lines = run(root)
            self.assertEqual(code, 1)
            self.assertEqual(lines, [
                "client/boq/b.cpp:4: the layout differs from .clang-format (clang-format -i client/boq/b.cpp)",
                "platform/os/c.h:5: the layout differs from .clang-format (clang-format -i platform/os/c.h)",
            ])


if __name__ == "__main__":
    unittest.main()
