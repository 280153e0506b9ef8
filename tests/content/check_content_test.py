#!/usr/bin/env python3
"""The content checker against a bank holding one example of every fault class it knows: each
faulty question fails with its class, and the shipped content (read beside it) gives the checker
the names it judges by. Usage: check_content_test.py <repository root>"""
import json
import pathlib
import sys
import unittest

ROOT = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
sys.path.insert(0, str(ROOT / "tools"))
import check_content  # noqa: E402

# The fault each question of the fixture bank holds.
EXPECTED = {
    "flag-WF": "[sovereign-flag]",    # Wallis and Futuna flies the French tricolour
    "flag-PN": "[look-alike-flag]",   # two blue ensigns
    "language-CO": "[also-right]",    # English is co-official in San Andrés
    "currency-KH": "[also-right]",    # a bare "Dollar" where the US dollar is in everyday use
    "capital-SY": "[also-right]",     # Jerusalem offered as a wrong capital
    "border-GW": "[subject-word]",    # Guinea beside Guinea-Bissau
    "border-GT": "[island-option]",   # the Bahamas have no land border
    "border-BN": "[other-landmass]",  # Thailand is not on Borneo
    "capital-CI": "[old-name]",       # Ivory Coast for Côte d'Ivoire
    "capital-ML": "[no-subject]",
    "capital-NE": "[no-source]",      # a source without a package and version
}


class FaultyBankTest(unittest.TestCase):
    def setUp(self):
        self.checker = check_content.Checker(ROOT)
        shipped = check_content.check_banks(check_content.Checker(ROOT))
        self.names, self.continent_of = check_content.bank_names(shipped)
        self.items = json.loads((ROOT / "tests" / "content" / "faulty-bank.json").read_text(encoding="utf-8"))

    def failures_of(self, qid):
        return [f for f in self.checker.failures if f" {qid}:" in f]

    def test_every_fault_class_fails_with_its_class(self):
        good = check_content.check_question_format(self.checker, "faulty", self.items, {})
        check_content.check_editorial(self.checker, "faulty", good, self.names, self.continent_of)
        for qid, fault in EXPECTED.items():
            with self.subTest(qid):
                failures = self.failures_of(qid)
                self.assertTrue(any(f.startswith(fault) for f in failures), f"{qid}: {failures}")
        # The questions without a fault pass.
        for qid in ("currency-DE", "currency-FR", "currency-IT"):
            self.assertEqual(self.failures_of(qid), [], qid)

    def test_a_small_bank_of_few_kinds_and_one_answer_fails_the_variety_rules(self):
        flags_and_currencies = [q for q in self.items if q["Kind"] in ("flag", "currency")]
        check_content.check_variety(self.checker, "faulty", flags_and_currencies)
        variety = [f for f in self.checker.failures if f.startswith("[variety]")]
        for expected in ("6 questions, at least 250", "2 kinds, at least 6", "4 currency questions, more than a third",
                         "'Euro' answers 3 of 4 currency questions"):
            self.assertTrue(any(expected in f for f in variety), f"{expected}: {variety}")

    def test_the_shipped_content_passes(self):
        checker = check_content.Checker(ROOT)
        banks = check_content.check_banks(checker)
        check_content.check_facts(checker, banks)
        check_content.check_notices(checker)
        self.assertEqual(checker.failures, [])
        self.assertEqual(len(banks), 6)


if __name__ == "__main__":
    unittest.main()
