#!/usr/bin/env python3
"""Checks the shipped text resources and assets: the six question banks, the mission pool, the
three reward calendars, the flags and the other pictures and sounds the screens load.

Reads the banks the way the game does (the array wrapped as {"Items": ...}) and checks the
format, the counts, four distinct options, unique ids and questions, that every picture link
resolves to a shipped file, and that the banks agree with a table of hand-checked facts. Each
question names its subject and its source (a data package at its pinned version). The editorial
rules hold for every bank: no flag that is also another place's flag, no look-alike flags among
the options, no wrong option that is also right, no option that repeats a word of the subject,
land-border options on the subject's landmass, current names, and variety (at least 250
questions and six kinds, no kind over a third of a bank, no answer over a tenth of its kind).
Each failure starts with its class in brackets ("[look-alike-flag] ...").
Standard library only; needs neither node nor a network. Usage: check_content.py <repository root>
Exit status 0 when every check holds; otherwise each failure is printed and the status is 1.
"""
import json
import math
import pathlib
import re
import struct
import sys
import unicodedata

CATEGORIES = ["Africa", "Asia", "Australia", "Europe", "NorthAmerica", "SouthAmerica"]
MIN_QUESTIONS = 250
MIN_KINDS = 6
# A RaceAgainstTime game takes up to 50 questions of a category; a bank must hold more.
MOST_A_MODE_TAKES = 50
BANK_FIELDS = ["Id", "Question", "Link", "Op1", "Op2", "Op3", "Op4"]
ID_PATTERN = re.compile(r"^[a-z]+(-[a-z]+)*-[A-Z]{2}(-[A-Z0-9]+)*$")
LINK_PATTERN = re.compile(r"^res://((flags|outlines|locator)/[A-Z]{2}\.png)$")
SUBJECT_PATTERN = re.compile(r"^[A-Z]{2}$")
VERSIONED = re.compile(r"([a-z0-9@/.-]+) (\d+\.\d+\.\d+)")

# Kinds whose right answer is the subject's own name: they tell the checker what a code is called.
NAMING_KINDS = {"flag", "outline", "map", "country-of-capital", "continent"}
# Kinds whose options are countries with land borders.
BORDER_KINDS = {"border", "not-border"}
# Flags so alike at a small size that one is never a wrong option for another: the blue ensigns
# (Union Jack in the corner of a blue field) and the classic pairs.
LOOK_ALIKE = [
    {"AU", "NZ", "CK", "PN", "TV", "FJ", "NU"}, {"TD", "RO", "AD", "MD"}, {"ID", "MC", "PL", "SG"}, {"IE", "CI", "IT"},
    {"ML", "GN", "SN", "CM"}, {"NL", "LU", "HR", "PY", "FR"}, {"CO", "EC", "VE"}, {"NO", "IS", "DK", "FI", "SE"},
    {"SI", "SK", "RU", "RS"}, {"HN", "NI", "SV", "GT", "AR"}, {"QA", "BH"}, {"YE", "SY", "IQ", "EG"}, {"BE", "DE"},
]
# Territories whose flag is their sovereign's.
SOVEREIGN_FLAG = {"WF": "FR", "GF": "FR", "GP": "FR", "MQ": "FR", "RE": "FR", "YT": "FR", "MF": "FR", "BL": "FR",
                  "PM": "FR", "UM": "US", "HM": "AU", "BV": "NO", "SJ": "NO", "BQ": "NL", "SH": "GB"}
# Options that are also right for the subject: co-official languages, currencies in everyday use.
ALSO_RIGHT = {
    ("language", "CO"): {"English"}, ("language", "PE"): {"Quechua", "Aymara"}, ("language", "BO"): {"Quechua", "Aymara"},
    ("language", "PY"): {"Guaraní", "Spanish"}, ("language", "CA"): {"French", "English"}, ("language", "ZA"): {"English"},
    ("currency", "KH"): {"US dollar"}, ("currency", "VE"): {"US dollar"}, ("currency", "LB"): {"US dollar"},
    ("currency", "WS"): {"New Zealand dollar"}, ("currency", "ZW"): {"US dollar", "South African rand"},
}
# Bare currency names that many currencies share: as a wrong option one could be right.
GENERIC_CURRENCIES = {"Dollar", "Peso", "Franc", "Pound", "Dinar", "Rupee", "Shilling", "Krone", "Krona", "Riyal",
                      "Rial", "Dirham", "Lira", "Ruble", "Won", "Mark"}
DISPUTED_CAPITALS = {"Jerusalem"}
# Names no longer current (the current short name in brackets in the failure).
OUTDATED_NAMES = {"Ivory Coast": "Côte d'Ivoire", "Swaziland": "Eswatini", "Macedonia": "North Macedonia",
                  "Burma": "Myanmar", "Czech Republic": "Czechia", "Turkey": "Türkiye", "Cape Verde": "Cabo Verde",
                  "East Timor": "Timor-Leste", "Zaire": "DR Congo", "Nur-Sultan": "Astana"}
# Countries without any land border.
NO_LAND_BORDER = set("""AG AU BS BB BH CU CV DM FJ FM GD IS JM JP KI KM KN LC LK MG MH MT MU MV NR NZ PH PW SB SC SG ST
TO TT TV VC VU WS""".split())
# Islands shared by countries; a country with land borders not listed here is on its continent's
# mainland (Africa, Asia and Europe are one landmass, and so are the Americas).
SHARED_ISLANDS = {"HT": {"Hispaniola"}, "DO": {"Hispaniola"}, "IE": {"Ireland"}, "GB": {"Ireland"},
                  "PG": {"New Guinea"}, "TL": {"Timor"}, "BN": {"Borneo"},
                  "ID": {"New Guinea", "Timor", "Borneo"}, "MY": {"Borneo", "Eurasia"}}
STOP_WORDS = {"city", "saint", "san", "santo", "port", "the", "and", "of", "la", "de", "el", "new", "north", "south",
              "east", "west", "republic", "islands", "st", "fort", "dr", "democratic", "central", "african"}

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
    ("capital", "LK", "Kotte"), ("landlocked", "BO", "Bolivia"), ("landlocked", "CH", "Switzerland"),
    ("largest-city", "TR", "Istanbul"), ("largest-city", "NG", "Lagos"), ("largest-city", "US", "New York City"),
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


def fold(text):
    return unicodedata.normalize("NFD", text).encode("ascii", "ignore").decode().lower()


def words(text):
    return [w for w in re.split(r"[^a-z]+", fold(text)) if len(w) >= 4 and w not in STOP_WORDS]


def shares_word(a, b):
    """Whether two names share a word, or its first five letters (Niger and Nigeria)."""
    for x in words(a):
        for y in words(b):
            n = min(5, len(x), len(y))
            if x[:n] == y[:n]:
                return True
    return False


def landmasses(code, continent_of):
    if code in SHARED_ISLANDS:
        return SHARED_ISLANDS[code]
    return {"Americas"} if continent_of.get(code) in ("NorthAmerica", "SouthAmerica") else {"Eurasia"}


def read_package_versions(root):
    try:
        return json.loads((root / "tools" / "package.json").read_text(encoding="utf-8"))["dependencies"]
    except (OSError, ValueError, KeyError):
        return {}


def check_question_format(c, name, items, all_ids):
    seen_questions = set()
    versions = read_package_versions(c.root)
    good = []
    for n, q in enumerate(items):
        where = f"{name}[{n}]"
        if not c.expect(isinstance(q, dict), f"[format] {where}: not an object"):
            continue
        missing = [f for f in BANK_FIELDS if not isinstance(q.get(f), str)]
        if not c.expect(not missing, f"[format] {where}: missing or non-string {missing}"):
            continue
        qid = q["Id"]
        where = f"{name} {qid}"
        c.expect(ID_PATTERN.match(qid) is not None, f"[format] {where}: id does not look like kind-CODE")
        c.expect(qid not in all_ids, f"[format] {where}: id also used in {all_ids.get(qid)}")
        all_ids[qid] = name
        c.expect(q["Question"].strip() != "", f"[format] {where}: empty question")
        options = [q[f"Op{i}"].strip() for i in range(1, 5)]
        c.expect(all(options), f"[format] {where}: empty option")
        c.expect(len({o.casefold() for o in options}) == 4, f"[format] {where}: options not distinct {options}")
        key = (q["Question"], q["Link"], frozenset(options))
        c.expect(key not in seen_questions, f"[format] {where}: the same question is asked twice")
        seen_questions.add(key)
        c.expect(isinstance(q.get("Kind"), str) and q["Kind"], f"[format] {where}: no Kind")
        c.expect(isinstance(q.get("Subject"), str) and SUBJECT_PATTERN.match(q["Subject"]) is not None,
                 f"[no-subject] {where}: the place it is about (Subject) is missing")
        source = q.get("Source") if isinstance(q.get("Source"), str) else ""
        pinned = [m for m in VERSIONED.findall(source) if versions.get(m[0]) == m[1]]
        c.expect(bool(pinned), f"[no-source] {where}: Source {source!r} names no data package at its pinned version")
        if q["Link"]:
            match = LINK_PATTERN.match(q["Link"])
            if c.expect(match is not None, f"[format] {where}: unexpected link {q['Link']}"):
                c.expect((c.root / "assets" / match.group(1)).is_file(), f"[format] {where}: {q['Link']} is not shipped")
        good.append(q)
    return good


def check_editorial(c, name, items, names, continent_of):
    """The rules a geography editor holds every question to; `names` maps codes to the names the
    banks use, `continent_of` codes to categories."""
    code_of = {v: k for k, v in names.items()}
    flags = c.root / "assets" / "flags"
    flag_bytes = {p.stem: p.read_bytes() for p in sorted(flags.glob("*.png"))} if flags.is_dir() else {}
    for q in items:
        where = f"{name} {q['Id']}"
        kind, subject = q.get("Kind"), q.get("Subject", "")
        wrong = [q["Op2"], q["Op3"], q["Op4"]]
        options = [q["Op1"]] + wrong
        text = " ".join([q["Question"]] + options)
        for old, current in OUTDATED_NAMES.items():
            said = re.search(r"\b" + re.escape(old) + r"\b", text.replace(current, ""))
            c.expect(said is None, f"[old-name] {where}: says {old!r}, the current name is {current!r}")
        for city in DISPUTED_CAPITALS:
            c.expect(city not in options, f"[also-right] {where}: offers {city}, a capital whose status is disputed")
        for option in wrong:
            also = ALSO_RIGHT.get((kind, subject), set())
            c.expect(option not in also, f"[also-right] {where}: the wrong option {option!r} is also right")
            if kind == "currency":
                c.expect(option not in GENERIC_CURRENCIES,
                         f"[also-right] {where}: the wrong option {option!r} names many currencies, one may be right")
        subject_name = names.get(subject)
        if subject_name:
            for option in options:
                if option != subject_name:
                    c.expect(not shares_word(option, subject_name),
                             f"[subject-word] {where}: the option {option!r} repeats a word of {subject_name!r}")
        if kind == "flag":
            picture = flag_bytes.get(subject)
            twins = [code for code, data in flag_bytes.items() if code != subject and data == picture]
            owner = subject in SOVEREIGN_FLAG.values()
            c.expect(subject not in SOVEREIGN_FLAG and (owner or not twins),
                     f"[sovereign-flag] {where}: this flag is also the flag of {SOVEREIGN_FLAG.get(subject) or twins}")
            group = set().union(*[g for g in LOOK_ALIKE if subject in g])
            for option in wrong:
                c.expect(code_of.get(option) not in group,
                         f"[look-alike-flag] {where}: the flag of {option} looks like this one")
        if kind in BORDER_KINDS:
            home = landmasses(subject, continent_of)
            for option in options:
                code = code_of.get(option)
                if code is None:
                    continue
                c.expect(code not in NO_LAND_BORDER, f"[island-option] {where}: {option} has no land border")
                c.expect(bool(landmasses(code, continent_of) & home),
                         f"[other-landmass] {where}: {option} is not on the landmass of {names.get(subject)}")


def check_variety(c, name, items):
    c.expect(len(items) >= MIN_QUESTIONS, f"[variety] {name}: {len(items)} questions, at least {MIN_QUESTIONS} needed")
    by_kind = {}
    for q in items:
        by_kind.setdefault(q.get("Kind"), []).append(q)
    c.expect(len(by_kind) >= MIN_KINDS, f"[variety] {name}: {len(by_kind)} kinds, at least {MIN_KINDS} needed")
    for kind, questions in sorted(by_kind.items(), key=lambda kv: str(kv[0])):
        c.expect(3 * len(questions) <= len(items),
                 f"[variety] {name}: {len(questions)} {kind} questions, more than a third of {len(items)}")
        answers = {}
        for q in questions:
            answers[q["Op1"]] = answers.get(q["Op1"], 0) + 1
        most = max(answers.items(), key=lambda kv: kv[1])
        c.expect(most[1] <= math.ceil(len(questions) / 10),
                 f"[variety] {name}: {most[0]!r} answers {most[1]} of {len(questions)} {kind} questions, over a tenth")


def bank_names(banks):
    names, continent_of = {}, {}
    for category, items in banks.items():
        for q in items:
            if isinstance(q, dict) and q.get("Kind") in NAMING_KINDS and isinstance(q.get("Subject"), str):
                names.setdefault(q["Subject"], q.get("Op1"))
                continent_of.setdefault(q["Subject"], category)
    return names, continent_of


def check_banks(c):
    all_ids = {}
    banks = {}
    for category in CATEGORIES:
        name = f"content/Category/{category}.json"
        items = c.read_json(name, wrap=True)
        if items is None:
            continue
        if not c.expect(isinstance(items, list), f"[format] {name}: not a JSON array"):
            continue
        c.expect(len(items) > MOST_A_MODE_TAKES, f"[format] {name}: {len(items)} questions; a game may take {MOST_A_MODE_TAKES}")
        banks[category] = check_question_format(c, name, items, all_ids)
    names, continent_of = bank_names(banks)
    for category, items in banks.items():
        check_editorial(c, category, items, names, continent_of)
        check_variety(c, category, items)
    return banks


def check_notices(c):
    """Every data package the content is derived from has its notice in content/NOTICES.md."""
    path = c.root / "content" / "NOTICES.md"
    text = path.read_text(encoding="utf-8") if path.is_file() else ""
    for package, version in sorted(read_package_versions(c.root).items()):
        c.expect(f"## {package} {version}" in text, f"[notice] content/NOTICES.md: no notice of {package} {version}")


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
    check_notices(c)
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
