#!/usr/bin/env python3
"""Writes the mission pool (content/Mission/Mission.json) and the three seven-day reward
calendars (content/DailyReward/{1,2,3}.json) from the tables below.

Mission ids mean: "1" Asia, "2" Australia (Oceania), "3" Europe, "4" Africa, "5" South America,
"6" North America (correct answers in that category), "7" Race Against Time games started,
"8" prizes collected from the prize wheel. Targets are sized so that most of a day's four
missions are done in two or three games. Usage: make-rewards.py <repository root>
"""
import json
import pathlib
import sys

# One mission per id: a claim finds its mission by id, so a day never holds one id twice.
MISSIONS = [
    ("1", "Answer 8 questions about Asia correctly", 8),
    ("2", "Answer 6 questions about Australia and Oceania correctly", 6),
    ("3", "Answer 8 questions about Europe correctly", 8),
    ("4", "Answer 8 questions about Africa correctly", 8),
    ("5", "Answer 6 questions about South America correctly", 6),
    ("6", "Answer 6 questions about North America correctly", 6),
    ("7", "Play 1 Race Against Time game", 1),
    ("8", "Collect 1 prize from the prize wheel", 1),
]

# (kind, quantity) for days 1-7; the chest of day 7 is the week's highlight.
CALENDARS = {
    1: [("coin", 20), ("heart", 1), ("power50%", 1), ("coin", 40), ("power2x", 2), ("heart", 3), ("chest", 1)],
    2: [("coin", 30), ("power2x", 1), ("heart", 2), ("power50%", 2), ("coin", 60), ("power2x", 3), ("chest", 1)],
    3: [("coin", 40), ("heart", 2), ("power50%", 2), ("power2x", 2), ("coin", 80), ("heart", 5), ("chest", 1)],
}


def describe(kind, quantity):
    plural = quantity != 1
    if kind == "coin":
        return f"{quantity} coins"
    if kind == "heart":
        return f"{quantity} extra {'lives' if plural else 'life'}"
    if kind == "power50%":
        return f"{quantity} Fifty-Fifty power-up{'s' if plural else ''}"
    if kind == "power2x":
        return f"{quantity} Double Chance power-up{'s' if plural else ''}"
    if kind == "chest":
        return "A treasure chest"
    raise ValueError(kind)


def write(path, value):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(value, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
    assert len({i for i, _, _ in MISSIONS}) == len(MISSIONS), "repeated mission id"
    missions = [{"id": i, "txt": t, "quantity": q, "quantityReached": 0, "state": 0} for i, t, q in MISSIONS]
    write(root / "content" / "Mission" / "Mission.json", missions)
    for slot, days in CALENDARS.items():
        entries = [{"day": d, "reward": k, "quantity": q, "description": describe(k, q)}
                   for d, (k, q) in enumerate(days, start=1)]
        write(root / "content" / "DailyReward" / f"{slot}.json", entries)
    print(f"make-rewards: {len(missions)} missions, {len(CALENDARS)} calendars")


if __name__ == "__main__":
    main()
