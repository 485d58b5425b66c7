"""scripts/check-includes on small source trees of its own: it reads the
layer table, refuses a wrong-way include and a folder the table leaves out,
and refuses a table whose layer uses one above it."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-includes"

TABLE = """set(ROCOF_LAYERS
  "common:"
  "link: common"
  "console: common"
  "screen: console link common"
)
"""


class CheckIncludes(unittest.TestCase):
    def check(self, files, table=TABLE):
        with tempfile.TemporaryDirectory() as folder:
            src = pathlib.Path(folder)
            (src / "layers.cmake").write_text(table)
            for name, text in files.items():
                (src / name).parent.mkdir(parents=True, exist_ok=True)
                (src / name).write_text(text)
            run = subprocess.run([sys.executable, str(SCRIPT), str(src)],
                                 capture_output=True, text=True)
            return run.returncode, run.stderr

    def test_includes_of_the_layers_below_pass(self):
        code, errors = self.check({
            "screen/layout.cpp": '#include "console/grid.h"\n#include "link/queue.h"\n',
            "console/grid.h": '#include "common/text.h"\n#include "console/cell.h"\n',
            "main.cpp": '#include "screen/layout.h"\n',  # the top folder is no layer
        })
        self.assertEqual((code, errors), (0, ""))

    def test_a_wrong_way_or_sideways_include_fails(self):
        for name, text, complaint in [
            ("console/grid.h", '#include "screen/layout.h"\n',
             "'console' may not include 'screen/'"),
            ("link/queue.cpp", '  #  include "console/grid.h"\n',
             "'link' may not include 'console/'"),
        ]:
            with self.subTest(name):
                code, errors = self.check({name: text})
                self.assertEqual(code, 1)
                self.assertIn(complaint, errors)

    def test_a_folder_outside_the_table_fails(self):
        code, errors = self.check({"extra/thing.cpp": "int x;\n"})
        self.assertEqual(code, 1)
        self.assertIn("folder 'extra' has no place in the layer table", errors)

    def test_a_table_whose_layer_uses_one_above_it_is_refused(self):
        table = TABLE.replace('"link: common"', '"link: console common"')
        code, errors = self.check({}, table)
        self.assertNotEqual(code, 0)
        self.assertIn("'link' uses 'console', not a layer below it", errors)


if __name__ == "__main__":
    unittest.main()
