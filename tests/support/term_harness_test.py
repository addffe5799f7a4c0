#!/usr/bin/env python3
"""The Python terminal harness itself: the pane's log holds the command's
first bytes, the screen's rows are padded to the pane's size, and the
exported layout has the monitor window's places.
  term_harness_test.py BUILD_DIR
"""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import term_harness  # noqa: E402

BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else "build/normal"


class Harness(unittest.TestCase):
    def setUp(self):
        self.dir = term_harness.scratch("fd_harness_")

    def tearDown(self):
        os.system("rm -rf '%s'" % self.dir)

    def test_the_pane_log_holds_the_commands_first_bytes(self):
        for run in range(5):
            said = "first bytes %d" % run
            pane = term_harness.Pane("printf '%s\\n'; echo EXITED; exec sleep 100" % said, self.dir,
                                     log_path=os.path.join(self.dir, "pane%d.log" % run))
            try:
                self.assertTrue(pane.wait_for("EXITED", 5), pane.screen())
                self.assertEqual(pane.written().count(said.encode()), 1, "run %d" % run)
            finally:
                pane.close()

    def test_rows_are_padded_and_cells_count_characters(self):
        pane = term_harness.Pane("printf '\\342\\225\\221 33\\302\\26029\\n'; exec sleep 100", self.dir)
        try:
            self.assertTrue(pane.wait_for("33", 5), pane.screen())
            rows = pane.rows()
            self.assertEqual((len(rows), {len(r) for r in rows}), (25, {80}))
            self.assertEqual(pane.cells(0, 2, 4), "33\u00b02")
            self.assertEqual(pane.cells(24, 78, 2), "  ")
        finally:
            pane.close()

    def test_the_layout_has_the_windows_places(self):
        layout = term_harness.Layout(BUILD)
        self.assertEqual(layout["window"].text, "FIELDNAV APPLICATION DEMONSTRATION")
        self.assertIn("MODE:", [label.text for label in layout.labels])
        for k in range(1, 13):
            entry = layout["satellite_%d" % k]
            for part in ("marker", "number", "elevation", "level"):
                p = layout["satellite_%d.%s" % (k, part)]
                self.assertEqual(p.row, entry.row)
                self.assertTrue(entry.column <= p.column and p.column + p.width <= entry.column + entry.width)


if __name__ == "__main__":
    unittest.main()
