#!/usr/bin/env python3
"""Holds what tolvarex printed to docs/tolvarex-events.schema.json.

check_events.py SCHEMA [--events FILE]... [--all] [--all-but KIND]... [--between FROM UNTIL]
                       [--csv FILE] [--help-text FILE]

--events   JSON lines as tolvarex --json printed them; every line must be an event of the schema.
--all      every event type of the schema, and every form of a result's data, must have been seen.
--all-but  an event type --all does not ask for (one that needs what the run had not, a server).
--between  every time (of the events and of the rows) must lie in [FROM, UNTIL].
--csv      tolvarex log's CSV: its header must name the row's fields in the schema's order, each
           line must be a row of the schema, and the lines must be the rows of the row events.
--help-text  tolvarex log --help: it must name every field of the row.

Each finding is one line on stdout; the exit status is 1 when there is any.
"""
import argparse
import csv
import json
import sys

import jsonschema

FINDINGS = []


def finding(text):
    FINDINGS.append(text)
    print(text)


def sub_schema(schema, name):
    return {"$schema": schema["$schema"], "$defs": schema["$defs"], "$ref": "#/$defs/" + name}


def data_forms(schema):
    """operation_key -> the $defs name of its data, from the result event's if/then."""
    forms = {}
    for rule in schema["$defs"]["result_event"].get("allOf", []):
        key = rule.get("if", {}).get("properties", {}).get("operation_key", {}).get("const")
        then = rule.get("then", {}).get("properties", {}).get("data", {}).get("$ref")
        if key is not None and then is not None:
            forms[key] = then.rsplit("/", 1)[1]
    return forms


def report(validator, instance, where):
    said = []
    for error in sorted(validator.iter_errors(instance), key=lambda e: list(e.absolute_path)):
        # A oneOf says only that no choice fits; its choices' own errors say why.
        for cause in error.context or [error]:
            path = "/".join(str(p) for p in cause.absolute_path) or "(event)"
            text = f"{where}: {path}: {cause.message}"
            # The event's time is checked at the top and again in its kind's form.
            if text not in said:
                said.append(text)
                finding(text)
    return not said


def check_events(schema, files, between):
    validator = jsonschema.Draft202012Validator(schema)
    seen_events, seen_forms, rows = set(), set(), []
    forms = data_forms(schema)
    for name in files:
        with open(name, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                where = f"{name}:{number}"
                line = line.rstrip("\n")
                if not line:
                    continue
                try:
                    event = json.loads(line)
                except json.JSONDecodeError as e:
                    finding(f"{where}: not JSON ({e}): {line}")
                    continue
                if not report(validator, event, where):
                    continue
                seen_events.add(event["event"])
                times = [event["time"]]
                if event["event"] == "result" and "data" in event:
                    seen_forms.add(forms.get(event["operation_key"], "?"))
                if event["event"] == "row":
                    rows.append(event["row"])
                    times.append(event["row"]["time"])
                if between:
                    for t in times:
                        if not between[0] <= t <= between[1]:
                            finding(f"{where}: time {t} is not between {between[0]} and {between[1]}")
    return seen_events, seen_forms, rows


def from_csv(cell, spec, defs):
    """A CSV cell back to the JSON value the row's field spec asks for."""
    while "$ref" in spec:
        spec = defs[spec["$ref"].rsplit("/", 1)[1]]
    kinds = [spec.get("type")] if "type" in spec else []
    for choice in spec.get("oneOf", []):
        while "$ref" in choice:
            choice = defs[choice["$ref"].rsplit("/", 1)[1]]
        kinds.append(choice.get("type"))
    if "null" in kinds and cell == "":
        return None
    if "integer" in kinds and cell.lstrip("-").isdigit():
        return int(cell)
    if "boolean" in kinds:
        return {"1": True, "0": False}.get(cell, cell)
    # A text the export disarmed for spreadsheets.
    if len(cell) > 1 and cell[0] == "'" and cell[1] in "=+-@\t\r":
        return cell[1:]
    return cell


def check_csv(schema, name, rows):
    row_spec = schema["$defs"]["row"]
    names = list(row_spec["properties"])
    validator = jsonschema.Draft202012Validator(sub_schema(schema, "row"))
    with open(name, encoding="utf-8", newline="") as f:
        text = f.read()
    if text and not text.endswith("\r\n"):
        finding(f"{name}: does not end with CRLF")
    records = list(csv.reader(text.splitlines(keepends=True), strict=True))
    if not records or records[0] != names:
        finding(f"{name}: header {records[0] if records else None} is not the row's fields {names}")
        return
    converted = []
    for number, record in enumerate(records[1:], 2):
        if len(record) != len(names):
            finding(f"{name}:{number}: {len(record)} fields, not {len(names)}")
            continue
        row = {n: from_csv(c, row_spec["properties"][n], schema["$defs"]) for n, c in zip(names, record)}
        if report(validator, row, f"{name}:{number}"):
            converted.append(row)
    if rows is not None and converted != rows:
        finding(f"{name}: its {len(converted)} rows are not the {len(rows)} rows of the row events")
        for number, (a, b) in enumerate(zip(converted, rows), 2):
            for field in names:
                if a.get(field) != b.get(field):
                    finding(f"{name}:{number}: {field} is {a.get(field)!r} in CSV, {b.get(field)!r} in JSON")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("schema")
    parser.add_argument("--events", action="append", default=[])
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--all-but", action="append", default=[])
    parser.add_argument("--between", nargs=2)
    parser.add_argument("--csv")
    parser.add_argument("--help-text")
    args = parser.parse_args()

    with open(args.schema, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)

    seen_events, seen_forms, rows = check_events(schema, args.events, args.between)
    if args.all:
        for kind in schema["properties"]["event"]["enum"]:
            if kind not in seen_events and kind not in args.all_but:
                finding(f"no {kind} event was printed")
        for form in sorted(set(data_forms(schema).values())):
            if form not in seen_forms:
                finding(f"no result printed data of the form {form}")
    if args.csv:
        check_csv(schema, args.csv, rows if args.events else None)
    if args.help_text:
        with open(args.help_text, encoding="utf-8") as f:
            words = set(f.read().split())
        for field in schema["$defs"]["row"]["properties"]:
            if field not in words:
                finding(f"{args.help_text}: does not name the field {field}")
    return 1 if FINDINGS else 0


if __name__ == "__main__":
    sys.exit(main())
