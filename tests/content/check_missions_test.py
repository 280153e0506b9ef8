#!/usr/bin/env python3
"""The content checker's mission rule on small pools: the shipped shape passes; a repeated id,
an unknown id or a missing id is refused with a message naming it."""
import json
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))
import check_content  # noqa: E402


def mission(mid, quantity=3):
    return {"id": mid, "txt": f"Task {mid}", "quantity": quantity, "quantityReached": 0, "state": 0}


class CheckMissionsTest(unittest.TestCase):
    def failures(self, pool):
        with tempfile.TemporaryDirectory() as root:
            path = pathlib.Path(root) / "content" / "Mission" / "Mission.json"
            path.parent.mkdir(parents=True)
            path.write_text(json.dumps(pool), encoding="utf-8")
            checker = check_content.Checker(pathlib.Path(root))
            check_content.check_missions(checker)
            return checker.failures

    def test_pools(self):
        eight = [mission(str(i)) for i in range(1, 9)]
        cases = [
            ("one mission per id", eight, []),
            ("a repeated id", eight + [mission("3", 15)], ["Mission.json[8]: id '3' repeated"]),
            ("an unknown id", eight[:7] + [mission("9")],
             ["Mission.json[7]: id '9' is not one of 1-8",
              "Mission.json: ids ['1', '2', '3', '4', '5', '6', '7', '9'], all of 1-8 expected"]),
            ("a missing id", eight[:7], ["Mission.json: ids ['1', '2', '3', '4', '5', '6', '7'], all of 1-8 expected"]),
        ]
        for name, pool, expected in cases:
            with self.subTest(name):
                self.assertEqual(self.failures(pool), expected)


if __name__ == "__main__":
    unittest.main()
