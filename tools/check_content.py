#!/usr/bin/env python3
"""Checks the shipped text resources and assets: the six question banks, the mission pool, the
three reward calendars, the flags and the other pictures and sounds the screens load.

Reads the banks the way the game does (the array wrapped as {"Items": ...}) and checks the
format, the counts, four distinct options, unique ids and questions, that every picture link
resolves to a shipped file, and that the banks agree with a table of hand-checked facts.
Standard library only; needs neither node nor a network. Usage: check_content.py <repository root>
Exit status 0 when every check holds; otherwise each failure is printed and the status is 1.
"""
import json
import pathlib
import re
import struct
import sys

CATEGORIES = {"Africa": 150, "Asia": 150, "Australia": 60, "Europe": 150, "NorthAmerica": 60, "SouthAmerica": 60}
# A RaceAgainstTime game takes up to 50 questions of a category; a bank must hold more.
MOST_A_MODE_TAKES = 50
BANK_FIELDS = ["Id", "Question", "Link", "Op1", "Op2", "Op3", "Op4"]
ID_PATTERN = re.compile(r"^[a-z]+(-[a-z]+)*-[A-Z]{2}(-[A-Z]{3})?$")
LINK_PATTERN = re.compile(r"^res://(flags/[A-Z]{2}\.png)$")

# Hand-checked facts (kind, country code, correct answer), across all six categories. A bank
# need not ask every one, but where it asks, its correct answer must be this.
FACTS = [
    ("capital", "NG", "Abuja"), ("capital", "TZ", "Dodoma"), ("capital", "CI", "Yamoussoukro"),
    ("capital", "SZ", "Mbabane"), ("capital", "BI", "Gitega"), ("capital", "MA", "Rabat"),
    ("capital", "KE", "Nairobi"), ("capital", "ZA", "Pretoria"), ("capital", "KZ", "Astana"),
    ("capital", "MM", "Naypyidaw"), ("capital", "PK", "Islamabad"), ("capital", "TR", "Ankara"),
    ("capital", "VN", "Hanoi"), ("capital", "AU", "Canberra"), ("capital", "NZ", "Wellington"),
    ("capital", "PW", "Ngerulmud"), ("capital", "FM", "Palikir"), ("capital", "CH", "Bern"),
    ("capital", "NL", "Amsterdam"), ("capital", "UA", "Kyiv"), ("capital", "CA", "Ottawa"),
    ("capital", "US", "Washington, D.C."), ("capital", "BZ", "Belmopan"), ("capital", "BO", "Sucre"),
    ("capital", "BR", "Brasília"), ("capital", "AR", "Buenos Aires"), ("capital", "EC", "Quito"),
    ("capital-of", "MN", "Mongolia"), ("capital-of", "HN", "Honduras"), ("capital-of", "SR", "Suriname"),
    ("currency", "NG", "Naira"), ("currency", "GH", "Cedi"), ("currency", "ET", "Birr"), ("currency", "ZA", "Rand"),
    ("currency", "CI", "West African CFA franc"), ("currency", "JP", "Yen"), ("currency", "TH", "Baht"),
    ("currency", "IN", "Rupee"), ("currency", "KI", "Australian dollar"), ("currency", "PG", "Kina"),
    ("currency", "BG", "Euro"), ("currency", "HR", "Euro"), ("currency", "GB", "Pound sterling"),
    ("currency", "CH", "Franc"), ("currency", "PL", "Złoty"), ("currency", "EC", "US dollar"),
    ("currency", "PE", "Sol"), ("currency", "BR", "Real"), ("currency", "GT", "Quetzal"), ("currency", "PA", "Balboa"),
    ("flag", "GH", "Ghana"), ("flag", "JP", "Japan"), ("flag", "BR", "Brazil"), ("flag", "CA", "Canada"),
    ("flag", "FR", "France"), ("flag", "AU", "Australia"), ("flag", "KE", "Kenya"), ("flag", "MX", "Mexico"),
    ("language", "BR", "Portuguese"), ("language", "PY", "Guaraní"), ("language", "KE", "Swahili"),
    ("border", "LS", "South Africa"), ("border", "PT", "Spain"),
]

UI_PICTURES = [
    "coin", "diamond", "heart", "star", "chest_closed", "chest_open", "chest_ready", "wheel", "wheel_prizes",
    "wheel_pointer", "tick_active", "tick_inactive", "dot_active", "dot_inactive", "dot_ongoing", "panel",
    "button_green", "button_grey", "ribbon", "card_back", "card_front", "card_back_gold", "card_front_gold",
    "card_deport", "option_normal", "option_correct", "option_wrong", "option_disabled",
] + [f"power_{k}_{s}" for k in ("2x", "swap", "reveal", "eliminate") for s in ("active", "inactive")]
MAP_SKINS = ["africa", "asia", "europe", "north-america", "south-america", "oceania"]
SOUNDS = ["click", "correct", "wrong", "clock_tick", "spin", "bonus", "win", "lose", "tie", "challenge",
          "chest_open", "chest_reward", "high_score"]
# Every officially assigned ISO 3166-1 alpha-2 code (what a device locale can report), plus
# Kosovo's user-assigned XK.
ISO_CODES = """AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV
BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK FM
FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE JM
JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO MP MQ MR
MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS
RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ
UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS XK YE YT ZA ZM ZW""".split()
MAX_FILE_BYTES = 2 * 1024 * 1024
MAX_ASSETS_BYTES = 8 * 1024 * 1024


class Checker:
    def __init__(self, root):
        self.root = root
        self.failures = []
        self.passed = 0

    def expect(self, condition, message):
        if condition:
            self.passed += 1
        else:
            self.failures.append(message)
        return condition

    def read_json(self, relative, wrap=False):
        path = self.root / relative
        if not self.expect(path.is_file(), f"{relative}: missing"):
            return None
        text = path.read_text(encoding="utf-8")
        try:
            # The game wraps an array text as an object with one member "Items" before parsing.
            return json.loads('{"Items":' + text + "}")["Items"] if wrap else json.loads(text)
        except json.JSONDecodeError as error:
            self.expect(False, f"{relative}: not valid JSON ({error})")
            return None


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def check_banks(c):
    all_ids = {}
    banks = {}
    for category, minimum in CATEGORIES.items():
        name = f"content/Category/{category}.json"
        items = c.read_json(name, wrap=True)
        if items is None:
            continue
        if not c.expect(isinstance(items, list), f"{name}: not a JSON array"):
            continue
        banks[category] = items
        c.expect(len(items) >= minimum, f"{name}: {len(items)} questions, at least {minimum} needed")
        c.expect(len(items) > MOST_A_MODE_TAKES, f"{name}: {len(items)} questions; a game may take {MOST_A_MODE_TAKES}")
        seen_questions = set()
        for n, q in enumerate(items):
            where = f"{name}[{n}]"
            if not c.expect(isinstance(q, dict), f"{where}: not an object"):
                continue
            missing = [f for f in BANK_FIELDS if not isinstance(q.get(f), str)]
            if not c.expect(not missing, f"{where}: missing or non-string {missing}"):
                continue
            qid = q["Id"]
            where = f"{name} {qid}"
            c.expect(ID_PATTERN.match(qid) is not None, f"{where}: id does not look like kind-CODE")
            c.expect(qid not in all_ids, f"{where}: id also used in {all_ids.get(qid)}")
            all_ids[qid] = category
            c.expect(q["Question"].strip() != "", f"{where}: empty question")
            options = [q[f"Op{i}"].strip() for i in range(1, 5)]
            c.expect(all(options), f"{where}: empty option")
            c.expect(len({o.casefold() for o in options}) == 4, f"{where}: options not distinct {options}")
            key = (q["Question"], q["Link"])
            c.expect(key not in seen_questions, f"{where}: the same question is asked twice")
            seen_questions.add(key)
            c.expect(isinstance(q.get("Kind"), str) and isinstance(q.get("Source"), str) and q["Source"],
                     f"{where}: Kind and Source are expected")
            if q["Link"]:
                match = LINK_PATTERN.match(q["Link"])
                if c.expect(match is not None, f"{where}: unexpected link {q['Link']}"):
                    c.expect((c.root / "assets" / match.group(1)).is_file(), f"{where}: {q['Link']} is not shipped")
    return banks


def check_facts(c, banks):
    by_id = {q["Id"]: q for items in banks.values() for q in items if isinstance(q, dict) and "Id" in q}
    asked = 0
    for kind, code, answer in FACTS:
        q = by_id.get(f"{kind}-{code}")
        if q is None:
            continue
        asked += 1
        c.expect(q["Op1"] == answer, f"{kind}-{code}: the bank says {q['Op1']!r}, the fact is {answer!r}")
        c.expect(answer not in (q["Op2"], q["Op3"], q["Op4"]), f"{kind}-{code}: the answer is also a wrong option")
        if kind == "flag":
            c.expect(q["Link"] == f"res://flags/{code}.png", f"flag-{code}: links {q['Link']}")
    c.expect(asked >= 40, f"only {asked} of the hand-checked facts are asked by the banks")


def check_missions(c):
    items = c.read_json("content/Mission/Mission.json", wrap=True)
    if items is None or not c.expect(isinstance(items, list), "Mission.json: not an array"):
        return
    ids = []
    for n, m in enumerate(items):
        where = f"Mission.json[{n}]"
        if not c.expect(isinstance(m, dict) and list(m) == ["id", "txt", "quantity", "quantityReached", "state"],
                        f"{where}: members must be id, txt, quantity, quantityReached, state"):
            continue
        c.expect(m["id"] in [str(i) for i in range(1, 9)], f"{where}: id {m['id']!r} is not one of 1-8")
        # A claim finds its mission by id, so a day holding one id twice could never be completed.
        c.expect(m["id"] not in ids, f"{where}: id {m['id']!r} repeated")
        ids.append(m["id"])
        c.expect(isinstance(m["txt"], str) and m["txt"].strip(), f"{where}: empty text")
        c.expect(isinstance(m["quantity"], int) and 1 <= m["quantity"] <= 30, f"{where}: target {m['quantity']}")
        c.expect(m["quantityReached"] == 0 and m["state"] == 0, f"{where}: a pool entry starts at 0 progress")
    # A new day removes yesterday's four ids; four missions must remain.
    c.expect(sorted(set(ids)) == [str(i) for i in range(1, 9)], f"Mission.json: ids {sorted(set(ids))}, all of 1-8 expected")


def check_calendars(c):
    kinds = {"coin", "heart", "power50%", "power2x", "chest"}
    for slot in (1, 2, 3):
        name = f"content/DailyReward/{slot}.json"
        items = c.read_json(name, wrap=True)
        if items is None or not c.expect(isinstance(items, list), f"{name}: not an array"):
            continue
        c.expect([e.get("day") for e in items if isinstance(e, dict)] == list(range(1, 8)),
                 f"{name}: days must be 1-7 in order")
        for e in items:
            where = f"{name} day {e.get('day') if isinstance(e, dict) else '?'}"
            if not c.expect(isinstance(e, dict) and list(e) == ["day", "reward", "quantity", "description"],
                            f"{where}: members must be day, reward, quantity, description"):
                continue
            c.expect(e["reward"] in kinds, f"{where}: unknown kind {e['reward']!r}")
            c.expect(isinstance(e["quantity"], int) and e["quantity"] > 0, f"{where}: quantity {e['quantity']}")
            c.expect(isinstance(e["description"], str) and e["description"].strip(), f"{where}: no description")


def check_assets(c):
    assets = c.root / "assets"
    for code in ISO_CODES:
        path = assets / "flags" / f"{code}.png"
        if c.expect(path.is_file(), f"flags/{code}.png missing"):
            size = png_size(path)
            c.expect(size is not None and size[0] * 3 == size[1] * 4, f"flags/{code}.png: not a 4:3 PNG ({size})")
    for name in UI_PICTURES:
        c.expect(png_size(assets / "ui" / f"{name}.png") is not None, f"ui/{name}.png missing or not a PNG")
    for skin in MAP_SKINS:
        c.expect(png_size(assets / "maps" / f"{skin}.png") is not None, f"maps/{skin}.png missing or not a PNG")
    portraits = sorted((assets / "DummyPics").glob("*.png"))
    c.expect(len(portraits) >= 8, f"DummyPics: {len(portraits)} portraits, at least 8 expected")
    for name in SOUNDS:
        c.expect((assets / "sounds" / f"{name}.wav").is_file(), f"sounds/{name}.wav missing")
    c.expect((assets / "sounds" / "music_loop.ogg").is_file(), "sounds/music_loop.ogg missing")
    total = 0
    for path in assets.rglob("*"):
        if path.is_file():
            total += path.stat().st_size
            c.expect(path.stat().st_size <= MAX_FILE_BYTES, f"{path.relative_to(c.root)}: larger than 2 MB")
    c.expect(total <= MAX_ASSETS_BYTES, f"assets/ holds {total} bytes, more than {MAX_ASSETS_BYTES}")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1])
    c = Checker(root)
    banks = check_banks(c)
    check_facts(c, banks)
    check_missions(c)
    check_calendars(c)
    check_assets(c)
    for failure in c.failures:
        print(f"FAIL {failure}")
    counts = ", ".join(f"{k} {len(v)}" for k, v in banks.items())
    print(f"check_content: {counts}")
    print(f"{c.passed} passed, {len(c.failures)} failed")
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
