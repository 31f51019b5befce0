#!/usr/bin/env python3
"""The dashboard of `tolvarex serve` in a real headless Chromium, with the network cut off.

    browser_test.py --tolvarex PATH --out DIR --mode record|line [--pg-scratch PATH]

Rows are laid down first (the record file is made by the program itself, the line server's
schema by `tolvarex line init`), then the page's numbers are compared with those this script
works out from the same rows, a new failing row must show within 2 s, and screenshots of the
desk and phone layouts go to DIR. Exit status 0 pass, 1 fail, 77 skip.
"""

import argparse
import datetime as dt
import json
import os
import random
import shlex
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import uuid

SKIP = 77
CHROMEDRIVER = '/usr/bin/chromedriver'
DASH = '\u2014'
XSS_STATION = '<img src=x onerror=alert(1)>'
# Shown in UTC+8 without daylight saving, so a page that printed UTC would be caught.
BROWSER_ZONE = 'Asia/Shanghai'
BROWSER_OFFSET = dt.timedelta(hours=8)
LIVE_DEADLINE_S = 2.0
REASONS = {'chip', 'link', 'writer', 'file', 'cancelled', 'crashed', 'other'}

# (station, [(writer_serial, writer_path)], release_name or None)
STATIONS = [
    ('Alpha-1', [('WA1', '/dev/hidraw1'), ('WA2', '/dev/hidraw2')], 'rel-2026.12'),
    (XSS_STATION, [('WX1', '/dev/hidraw3'), ('WX2', '/dev/hidraw4')], None),
    ('\u5de5\u4f4d-3', [('WC1', '/dev/hidraw5'), ('WC2', '/dev/hidraw6')], 'rel-\u91cf\u4ea7'),
]
# Seen only 25 to 28 h ago: in no shift, no release list and no hour of the chart.
RETIRED_STATION = ('Retired-4', [('WR1', '/dev/hidraw7')], 'rel-old')
# (result_code, result_text, operation)
FAILURES = [
    (102, 'Fail', 'Program'),
    (102, 'Fail', 'Verify'),
    (105, 'No writer', 'Program'),
    (110, 'Target no response', 'Erase'),
    (121, 'Verify fail', 'Verify'),
]
PASS_OPERATIONS = ['Program', 'Verify', 'Erase', 'Blank Check']


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def iso(t):
    return t.strftime('%Y-%m-%dT%H:%M:%S.') + '%03dZ' % (t.microsecond // 1000)


def parse_time(text):
    # UTC with or without fractional seconds; naive datetimes stand for UTC throughout.
    text = text.rstrip('Z')
    fmt = '%Y-%m-%dT%H:%M:%S.%f' if '.' in text else '%Y-%m-%dT%H:%M:%S'
    return dt.datetime.strptime(text, fmt)


def utc_now():
    now = dt.datetime.now(dt.timezone.utc).replace(tzinfo=None)
    return now.replace(microsecond=now.microsecond // 1000 * 1000)


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


# ---------------------------------------------------------------- the rows

def make_rows(now, tool_version, library_version, part):
    """Rows over the last 30 h: some older than any shift, some inside the last hour. Nothing lies
    within 3 min of the 1 h, 4 h, 8 h and 24 h edges, so the few seconds between laying the rows
    down and the page's reading cannot move a row across a window."""
    rng = random.Random(20261217)
    edges = [60, 240, 480, 1440]
    rows = []
    used = set()
    for s_index, (station, writers, release) in enumerate(STATIONS + [RETIRED_STATION]):
        for w_index, (serial, path) in enumerate(writers):
            if station == RETIRED_STATION[0]:
                minutes = [1500 + 60 * k for k in range(4)]
            else:
                # Each writer has rows in the last hour and in the shift, and one older than 24 h.
                minutes = [2 + s_index * 7 + w_index * 3, 20 + s_index * 5 + w_index,
                           1700 + s_index] + [rng.uniform(1, 1800) for _ in range(11)]
            for i, m in enumerate(minutes):
                if any(abs(m - e) < 3 for e in edges):
                    m += 7
                t = now - dt.timedelta(minutes=m, milliseconds=rng.randrange(1000))
                t = t.replace(microsecond=t.microsecond // 1000 * 1000)
                while t in used:
                    t -= dt.timedelta(milliseconds=1)
                used.add(t)
                failing = i % 3 == 1 or rng.random() < 0.2
                if failing:
                    code, text, operation = FAILURES[rng.randrange(len(FAILURES))]
                else:
                    code, text, operation = 101, 'Pass', PASS_OPERATIONS[rng.randrange(4)]
                sha = '%064x' % rng.getrandbits(256) if s_index != 1 else None
                rows.append({
                    'row_uid': str(uuid.UUID(int=rng.getrandbits(128), version=4)),
                    'time': iso(t),
                    'station': station,
                    'operator_name': None,
                    'tool_version': tool_version,
                    'library_version': library_version,
                    'writer_path': path,
                    'writer_serial': serial,
                    'part': part,
                    'operation': operation,
                    'image_name': 'line-%d.hex' % s_index,
                    'image_sha256': sha,
                    'image_checksum': rng.randrange(65536),
                    'release_name': release,
                    'result_code': code,
                    'result_text': text,
                    'milliseconds': rng.randrange(100, 5000),
                })
    return rows


def live_row(template, now):
    row = dict(template)
    row.update(row_uid=str(uuid.uuid4()), time=iso(now), station=STATIONS[0][0],
               writer_serial=STATIONS[0][1][1][0], writer_path=STATIONS[0][1][1][1],
               operation='Program', result_code=102, result_text='Fail')
    return row


class RecordSource:
    """The production record file, made and first written by the program itself."""

    def __init__(self, tolvarex, work):
        self.path = os.path.join(work, 'production.db')
        env = dict(os.environ, TOLVAREX_SIM_STATE=os.path.join(work, 'sim.state'))
        done = subprocess.run([tolvarex, '--writer', 'sim', '--record', self.path,
                               '--station', 'S0', 'check-id'],
                              capture_output=True, text=True, env=env, timeout=60)
        check(done.returncode == 0, 'tolvarex check-id on the virtual writer: %s%s'
              % (done.stdout, done.stderr))
        with sqlite3.connect(self.path) as db:
            db.row_factory = sqlite3.Row
            self.columns = [c['name'] for c in db.execute('PRAGMA table_info(operations)')]
            self.first = dict(db.execute('SELECT * FROM operations ORDER BY id LIMIT 1').fetchone())

    def serve_args(self):
        return ['--record', self.path]

    def env(self):
        return dict(os.environ)

    def insert(self, rows):
        with sqlite3.connect(self.path) as db:
            for row in rows:
                values = dict(self.first)
                values.pop('id', None)
                values.update({k: v for k, v in row.items() if k in self.columns})
                names = list(values)
                db.execute('INSERT INTO operations (%s) VALUES (%s)'
                           % (', '.join(names), ', '.join('?' * len(names))),
                           [values[n] for n in names])

    def all_rows(self):
        with sqlite3.connect(self.path) as db:
            db.row_factory = sqlite3.Row
            return [dict(r) for r in db.execute('SELECT * FROM operations ORDER BY id')]

    def close(self):
        pass


def sql_literal(value):
    if value is None:
        return 'NULL'
    if isinstance(value, int):
        return str(value)
    return "'" + str(value).replace("'", "''") + "'"


class LineSource:
    """A scratch PostgreSQL server with the schema of `tolvarex line init` and one series."""

    SERIES = ('dash-S1', 0x1000, 0x10FF, 1)

    def __init__(self, tolvarex, pg_scratch, work):
        self.dir = os.path.join(work, 'pg')
        self.pg_scratch = pg_scratch
        self.rows = []
        # The server runs as an unprivileged user when this runs as root: it must reach its folder.
        os.chmod(work, 0o755)
        started = subprocess.run(['bash', pg_scratch, 'start', self.dir],
                                 capture_output=True, text=True, timeout=120)
        if started.returncode == SKIP:
            raise SkipTest('no PostgreSQL server programs: ' + started.stderr.strip())
        self.started = True
        check(started.returncode == 0, 'pg-scratch start: ' + started.stderr)
        self.vars = {}
        with open(os.path.join(self.dir, 'env')) as f:
            for line in f:
                name, _, value = line.strip().partition('=')
                self.vars[name] = shlex.split(value)[0]
        self.conninfo = self.vars['TOLVAREX_TEST_LINE']
        for args in (['line', 'init'],
                     ['line', 'new-series', self.SERIES[0], '--first', '%X' % self.SERIES[1],
                      '--last', '%X' % self.SERIES[2], '--step', str(self.SERIES[3])]):
            done = subprocess.run([tolvarex, '--line', self.conninfo] + args, capture_output=True,
                                  text=True, env=self.env(), timeout=60)
            check(done.returncode == 0, 'tolvarex %s: %s%s' % (' '.join(args), done.stdout,
                                                                done.stderr))

    def serve_args(self):
        return ['--line', self.conninfo]

    def env(self):
        return dict(os.environ, PGPASSFILE=self.vars['PGPASSFILE'])

    def insert(self, rows):
        names = ['row_uid', 'time', 'station', 'operator_name', 'tool_version', 'library_version',
                 'writer_path', 'writer_serial', 'part', 'operation', 'image_name', 'image_sha256',
                 'image_checksum', 'release_name', 'result_code', 'result_text', 'milliseconds']
        sql = ''.join('INSERT INTO tolvarex.record_row (%s) VALUES (%s);\n'
                      % (', '.join(names), ', '.join(sql_literal(r[n]) for n in names))
                      for r in rows)
        done = subprocess.run(['psql', self.conninfo, '-X', '-q', '-v', 'ON_ERROR_STOP=1', '-f', '-'],
                              input=sql, capture_output=True, text=True, env=self.env(), timeout=60)
        check(done.returncode == 0, 'psql insert: ' + done.stderr)
        self.rows.extend(rows)

    def all_rows(self):
        return list(self.rows)

    def close(self):
        subprocess.run(['bash', self.pg_scratch, 'stop', self.dir], capture_output=True, timeout=120)


class SkipTest(Exception):
    pass


# ------------------------------------------------------------- what the page must show

def counts(rows):
    failed = sum(1 for r in rows if r['result_code'] != 101)
    return len(rows) - failed, failed


def yield_value(passed, failed):
    return None if passed + failed == 0 else 100.0 * passed / (passed + failed)


def expected_counts(rows, now, shift_hours):
    """{(station,) or (station, writer_serial): (hour passed, failed, shift passed, failed)}"""
    hour_since = now - dt.timedelta(hours=1)
    shift_since = now - dt.timedelta(hours=shift_hours)
    in_shift = [r for r in rows if shift_since <= parse_time(r['time']) <= now]
    out = {}
    for keyf in (lambda r: (r['station'],), lambda r: (r['station'], r['writer_serial'])):
        for key in sorted({keyf(r) for r in in_shift}):
            mine = [r for r in in_shift if keyf(r) == key]
            recent = [r for r in mine if parse_time(r['time']) >= hour_since]
            out[key] = counts(recent) + counts(mine)
    return out


def expected_hours(rows, now):
    current = now.replace(minute=0, second=0, microsecond=0)
    out = []
    for back in range(23, -1, -1):
        start = current - dt.timedelta(hours=back)
        mine = [r for r in rows if start <= parse_time(r['time']) < start + dt.timedelta(hours=1)]
        out.append((start,) + counts(mine))
    return out


def writer_text(row):
    return row['writer_serial'] or row['writer_path']


READ_PAGE = r"""
const all = (sel) => Array.from(document.querySelectorAll('[data-testid="' + sel + '"]'));
const cell = (tr, id) => { const c = tr.querySelector('[data-testid="' + id + '"]'); return c ? c.textContent : null; };
const nums = ['hour-passed', 'hour-failed', 'hour-yield', 'shift-passed', 'shift-failed', 'shift-yield'];
const countsOf = (tr) => nums.map((n) => cell(tr, n));
const updated = document.querySelector('[data-testid="updated"]');
return {
  marker: document.body.dataset.marker || null,
  now: updated.dataset.now || null,
  shiftHours: updated.dataset.shiftHours || null,
  hourSince: updated.dataset.hourSince || null,
  shiftSince: updated.dataset.shiftSince || null,
  select: document.querySelector('[data-testid="shift-select"]').value,
  source: document.querySelector('[data-testid="source"]').textContent,
  title: document.querySelector('h1').textContent,
  lang: document.documentElement.lang,
  stations: all('station-row').map((tr) => [tr.dataset.station, cell(tr, 'station')].concat(countsOf(tr))),
  writers: all('writer-row').map((tr) => [tr.dataset.station, tr.dataset.writerSerial, cell(tr, 'writer'),
    tr.querySelector('[data-testid="writer"]').title].concat(countsOf(tr))),
  hours: all('hour-bar').map((g) => [g.dataset.hour, Number(g.dataset.passed), Number(g.dataset.failed)]),
  failures: all('failure-row').map((tr) => [tr.querySelector('[data-testid="time"]').dataset.time,
    cell(tr, 'time'), cell(tr, 'station'), cell(tr, 'writer'), cell(tr, 'operation'), cell(tr, 'result'),
    cell(tr, 'reason')]),
  releases: all('release-row').map((tr) => [tr.dataset.station, cell(tr, 'release'), cell(tr, 'image'),
    cell(tr, 'hash'), tr.querySelector('[data-testid="last-row"]').dataset.time]),
  series: all('series-row').map((tr) => [tr.dataset.series, cell(tr, 'next'), cell(tr, 'remaining'),
    cell(tr, 'spent'), cell(tr, 'written'), cell(tr, 'returned')]),
  status: (() => { const s = document.querySelector('[data-testid="status"]'); return s.hidden ? null : s.textContent; })(),
  images: document.images.length,
};
"""


RESOURCES = ("return performance.getEntriesByType('navigation').concat("
             "performance.getEntriesByType('resource')).map((e) => e.name);")


def check_yield(shown, passed, failed, what):
    want = yield_value(passed, failed)
    if want is None:
        check(shown == DASH, '%s: yield %r, want %r' % (what, shown, DASH))
    else:
        check(shown.endswith('%') and abs(float(shown.rstrip('% ')) - want) <= 0.051,
              '%s: yield %r, want %.2f %%' % (what, shown, want))


def check_count_cells(cells, want, what):
    hour_p, hour_f, shift_p, shift_f = want
    got = (int(cells[0]), int(cells[1]), int(cells[3]), int(cells[4]))
    check(got == want, '%s: hour/shift passed,failed %r, want %r' % (what, got, want))
    check_yield(cells[2], hour_p, hour_f, what + ' last hour')
    check_yield(cells[5], shift_p, shift_f, what + ' shift')


def check_counts(page, rows, shift_hours):
    now = parse_time(page['now'])
    for name, hours in (('hourSince', 1), ('shiftSince', shift_hours)):
        since = parse_time(page[name])
        check(abs((now - since) - dt.timedelta(hours=hours)) <= dt.timedelta(seconds=1),
              '%s %s is not %d h before %s' % (name, page[name], hours, page['now']))
    want = expected_counts(rows, now, shift_hours)
    stations = [k for k in want if len(k) == 1]
    writers = [k for k in want if len(k) == 2]
    check([(s[0],) for s in page['stations']] == stations,
          'stations shown %r, want %r' % ([s[0] for s in page['stations']], stations))
    for s in page['stations']:
        check(s[1] == s[0], 'station cell %r is not the literal name %r' % (s[1], s[0]))
        check_count_cells(s[2:], want[(s[0],)], 'station %r' % s[0])
    check([(w[0], w[1]) for w in page['writers']] == writers,
          'writers shown %r, want %r' % ([(w[0], w[1]) for w in page['writers']], writers))
    paths = {(r['station'], r['writer_serial']): r for r in rows}
    for w in page['writers']:
        row = paths[(w[0], w[1])]
        check(w[2] == writer_text(row) and w[3] == row['writer_path'],
              'writer %r shown as %r / tooltip %r' % (w[1], w[2], w[3]))
        check_count_cells(w[4:], want[(w[0], w[1])], 'writer %r/%r' % (w[0], w[1]))


def check_hours(page, rows):
    want = expected_hours(rows, parse_time(page['now']))
    got = [(parse_time(h[0]), h[1], h[2]) for h in page['hours']]
    check(got == want, 'per-hour bars %r, want %r' % (got, want))
    check(sum(h[1] + h[2] for h in want) > 0, 'the fixture put no rows into the 24 hours')


def check_failures(page, rows, texts, api_failures):
    failing = sorted((r for r in rows if r['result_code'] != 101), key=lambda r: r['time'],
                     reverse=True)
    check(len(failing) > 20, 'the fixture has only %d failures: the list is not cut' % len(failing))
    failing = failing[:20]
    check(len(page['failures']) == len(failing),
          '%d failures shown, want %d' % (len(page['failures']), len(failing)))
    reasons = {f['reason'] for f in api_failures}
    check(reasons <= REASONS, 'reasons outside the texts: %r' % (reasons - REASONS))
    for shown, row, api in zip(page['failures'], failing, api_failures):
        when = parse_time(row['time'])
        want = [when, (when + BROWSER_OFFSET).strftime('%Y-%m-%d %H:%M:%S'), row['station'],
                writer_text(row), row['operation'], row['result_text'],
                texts.get('reason_' + api['reason'], 'reason_' + api['reason'])]
        got = [parse_time(shown[0])] + shown[1:]
        check(got == want, 'failure row %r, want %r' % (got, want))


def check_releases(page, rows, now):
    newest = {}
    for r in sorted(rows, key=lambda r: r['time']):
        if parse_time(r['time']) >= now - dt.timedelta(hours=24):
            newest[r['station']] = r
    want = {s: [r['release_name'] or DASH, r['image_name'] or DASH,
                (r['image_sha256'] or '')[:12] or DASH, parse_time(r['time'])]
            for s, r in newest.items()}
    got = {r[0]: r[1:4] + [parse_time(r[4])] for r in page['releases']}
    check(got == want, 'releases %r, want %r' % (got, want))


def check_series(page, api_series, line_series):
    shown = {s[0]: s[1:] for s in page['series']}

    def text(v):
        return DASH if v is None else str(v)

    want = {s['serial_series']: [text(s[k]) for k in ('next', 'remaining', 'spent', 'written',
                                                       'returned')] for s in api_series}
    check(shown == want, 'series shown %r, API %r' % (shown, want))
    if line_series:
        name, first, last, step = line_series
        check(shown.get(name) == [str(first), str((last - first) // step + 1), '0', '0', '0'],
              'fresh series %s shown as %r' % (name, shown.get(name)))


# ------------------------------------------------------------------- HTTP

class Server:
    def __init__(self, tolvarex, source, token_file, log_path):
        self.port = free_port()
        self.origin = 'http://127.0.0.1:%d' % self.port
        self.log = open(log_path, 'w')
        self.proc = subprocess.Popen([tolvarex, 'serve'] + source.serve_args()
                                     + ['--listen', '127.0.0.1:%d' % self.port,
                                        '--token-file', token_file],
                                     stdout=self.log, stderr=subprocess.STDOUT, env=source.env())

    def wait(self, token, log_path):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                with open(log_path) as f:
                    raise Failure('tolvarex serve ended with %d: %s' % (self.proc.returncode,
                                                                        f.read()))
            try:
                if fetch(self.origin + '/', token)[0] == 200:
                    return
            except OSError:
                pass
            time.sleep(0.1)
        raise Failure('tolvarex serve did not answer within 20 s')

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def fetch(url, token=None, language='en'):
    """(status, headers, body bytes), without raising on 4xx/5xx."""
    headers = {'Accept-Language': language}
    if token is not None:
        headers['Authorization'] = 'Bearer ' + token
    try:
        with urllib.request.urlopen(urllib.request.Request(url, headers=headers), timeout=10) as r:
            return r.status, r.headers, r.read()
    except urllib.error.HTTPError as e:
        return e.code, e.headers, e.read()


def fetch_json(url, token, language='en'):
    status, _, body = fetch(url, token, language)
    check(status == 200, 'GET %s: %d %r' % (url, status, body[:200]))
    return json.loads(body)


def check_access(origin, token):
    cases = [
        ('no Authorization', None, 401),
        ('wrong token', token + 'x', 401),
        ('Bearer token', token, 200),
    ]
    for what, sent, want in cases:
        for path in ('/', '/api/summary?shift=8'):
            status = fetch(origin + path, sent)[0]
            check(status == want, '%s on %s: %d, want %d' % (what, path, status, want))


def find_schema():
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, '..', '..', 'docs', 'tolvarex-api.schema.json')
    return path if os.path.exists(path) else None


def check_answers(origin, token, language):
    """Every answer's status, and its body against docs/tolvarex-api.schema.json where that is."""
    cases = [('summary', '/api/summary?shift=8', 200), ('summary', '/api/summary?shift=24', 200),
             ('failures', '/api/failures', 200), ('failures', '/api/failures?limit=3', 200),
             ('stations', '/api/stations', 200), ('series', '/api/series', 200),
             ('texts', '/api/texts', 200), ('error', '/api/summary?shift=0', 400),
             ('error', '/api/summary?shift=25', 400), ('error', '/api/summary?shift=x', 400),
             ('summary', '/api/summary', 200)]
    answers = []
    for name, url, want_status in cases:
        status, headers, body = fetch(origin + url, token, language)
        check(status == want_status, 'GET %s: %d, want %d' % (url, status, want_status))
        check(headers.get_content_type() == 'application/json',
              'GET %s: Content-Type %r' % (url, headers.get('Content-Type')))
        answers.append((name, url, json.loads(body)))
    check(len(answers[3][2]['failures']) == 3, '/api/failures?limit=3 gave %d'
          % len(answers[3][2]['failures']))
    check(len(answers[0][2]['per_hour']) == 24, 'per_hour has %d entries'
          % len(answers[0][2]['per_hour']))
    check(answers[-1][2]['shift_hours'] == 8, '/api/summary without shift: shift_hours %r, want 8'
          % answers[-1][2]['shift_hours'])
    # Every answer, page files included, keeps the browser to the page's own script and style.
    for url in ('/', '/dash.js', '/api/summary'):
        _, headers, _ = fetch(origin + url, token, language)
        policy = headers.get('Content-Security-Policy') or ''
        check("script-src 'self'" in policy and 'unsafe-inline' not in policy,
              'GET %s: Content-Security-Policy %r' % (url, policy))
        check(headers.get('X-Content-Type-Options') == 'nosniff',
              'GET %s: no X-Content-Type-Options: nosniff' % url)

    path = find_schema()
    if path is None:
        print('note: docs/tolvarex-api.schema.json is not there: the answers are not checked '
              'against a schema')
        return
    try:
        import jsonschema
    except ImportError:
        print('note: python3-jsonschema is missing: the answers are not checked against %s' % path)
        return
    with open(path) as f:
        schema = json.load(f)
    defs_key = '$defs' if '$defs' in schema else 'definitions'
    defs = schema.get(defs_key) or {}
    for name, url, body in answers:
        # One definition per answer where the schema names them so; else the whole schema.
        named = [k for k in defs if k.lower() == name]
        sub = dict(schema, **{'$ref': '#/%s/%s' % (defs_key, named[0])}) if named else schema
        try:
            jsonschema.validate(body, sub)
        except jsonschema.ValidationError as e:
            raise Failure('GET %s does not fit the schema: %s' % (url, e.message))
    print('schema: %d answers fit %s' % (len(answers), os.path.basename(path)))


# ------------------------------------------------------------------ the browser

def start_browser(work):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    for arg in ('--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage',
                '--user-data-dir=' + os.path.join(work, 'chrome-profile'),
                '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1',
                '--window-size=1366,768'):
        options.add_argument(arg)
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def wait_for(driver, what, predicate, timeout=10.0):
    deadline = time.monotonic() + timeout
    page = None
    while time.monotonic() < deadline:
        page = driver.execute_script(READ_PAGE)
        if predicate(page):
            return page
        time.sleep(0.05)
    raise Failure('%s: not within %.0f s; the page shows %s' % (what, timeout,
                                                                json.dumps(page)[:2000]))


def set_viewport(driver, width, height, mobile):
    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', {
        'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': mobile})


def card_boxes(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('.card')).map((c) => {"
        " const r = c.getBoundingClientRect(); return [Math.round(r.left), Math.round(r.top),"
        " Math.round(r.right)]; });")


def check_layout(driver, out, mode):
    """Screenshots of the desk and the phone size; the page itself never scrolls sideways."""
    for name, width, height, mobile in (('desktop', 1366, 768, False), ('phone', 390, 844, True)):
        set_viewport(driver, width, height, mobile)
        time.sleep(0.3)
        # Compared with the device's width too: a phone browser zooms out to fit a page that is
        # too wide, and then innerWidth grows with it.
        widths = driver.execute_script(
            'return [document.documentElement.scrollWidth, window.innerWidth];')
        check(widths[0] <= widths[1] == width, '%s: page is %d px wide in a %d px view (%d px)'
              % (name, widths[0], widths[1], width))
        boxes = card_boxes(driver)
        columns = len({b[0] for b in boxes})
        check(columns == (2 if name == 'desktop' else 1),
              '%s: cards in %d columns %r' % (name, columns, boxes))
        check(all(b[2] <= widths[1] for b in boxes), '%s: a card runs past the view %r'
              % (name, boxes))
        shot = os.path.join(out, 'dash-%s-%s.png' % (name, mode))
        check(driver.save_screenshot(shot), 'screenshot %s' % shot)
        print('screenshot: %s (%dx%d)' % (shot, width, height))
    driver.execute_cdp_cmd('Emulation.clearDeviceMetricsOverride', {})


def browser_part(driver, server, token, source, texts, language, mode, out, line_series,
                 template):
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.support.ui import Select

    driver.execute_cdp_cmd('Network.enable', {})
    driver.execute_cdp_cmd('Network.setExtraHTTPHeaders', {'headers': {
        'Authorization': 'Bearer ' + token, 'Accept-Language': language}})
    driver.execute_cdp_cmd('Emulation.setTimezoneOverride', {'timezoneId': BROWSER_ZONE})
    driver.get(server.origin + '/')
    rows = source.all_rows()
    page = wait_for(driver, 'first data', lambda p: p['marker'] and p['stations']
                    and p['failures'] and p['releases'] and p['lang'] == texts['lang'])

    want_source = texts['texts'].get('source_' + mode, 'source_' + mode)
    check(page['title'] == texts['texts'].get('title', 'title'), 'title %r' % page['title'])
    check(page['source'] == want_source, 'source %r, want %r' % (page['source'], want_source))
    check(page['select'] == '8' and page['shiftHours'] == '8',
          'default shift %r/%r' % (page['select'], page['shiftHours']))
    check(page['status'] is None, 'status %r while the server answers' % page['status'])

    check_counts(page, rows, 8)
    check_hours(page, rows)
    api_failures = fetch_json(server.origin + '/api/failures', token)['failures']
    check_failures(page, rows, texts['texts'], api_failures)
    check_releases(page, rows, parse_time(page['now']))
    check_series(page, fetch_json(server.origin + '/api/series', token)['series'], line_series)
    check(any(s[0] == XSS_STATION for s in page['stations']) and page['images'] == 0,
          'the station %r is not shown as text' % XSS_STATION)
    print('%s: page matches %d rows: %d stations, %d writers, %d failures, %d releases'
          % (mode, len(rows), len(page['stations']), len(page['writers']),
             len(page['failures']), len(page['releases'])))

    # A shorter shift, kept across a reload.
    Select(driver.find_element('css selector', '[data-testid="shift-select"]')).select_by_value('4')
    page = wait_for(driver, 'shift of 4 h', lambda p: p['shiftHours'] == '4')
    check_counts(page, rows, 4)
    resources = driver.execute_script(RESOURCES)
    driver.refresh()
    page = wait_for(driver, 'shift after reload', lambda p: p['marker'] and p['stations'])
    check(page['select'] == '4' and page['shiftHours'] == '4',
          'shift after reload %r/%r, want 4' % (page['select'], page['shiftHours']))
    check_counts(page, rows, 4)

    # A new failing row while the page is open.
    before = page
    row = live_row(template, utc_now())
    source.insert([row])
    inserted = time.monotonic()
    when = parse_time(row['time'])
    page = wait_for(driver, 'new failing row', lambda p: p['failures']
                    and parse_time(p['failures'][0][0]) == when
                    and any(s[0] == row['station'] and s[3] != before_failed(before, row['station'])
                            for s in p['stations']), timeout=LIVE_DEADLINE_S + 3)
    delay = time.monotonic() - inserted
    print('%s: new failing row shown after %.2f s' % (mode, delay))
    check(delay <= LIVE_DEADLINE_S, 'the new row took %.2f s to show (limit %.1f s)'
          % (delay, LIVE_DEADLINE_S))
    rows = source.all_rows()
    page = wait_for(driver, 'new row in counts', lambda p: p['failures'] and p['stations'])
    check_counts(page, rows, 4)
    check_failures(page, rows, texts['texts'],
                   fetch_json(server.origin + '/api/failures', token)['failures'])

    check_layout(driver, out, mode)

    try:
        driver.switch_to.alert
        raise Failure('an alert is open: markup from the record ran')
    except NoAlertPresentException:
        pass
    resources += driver.execute_script(RESOURCES)
    strangers = [r for r in resources if not r.startswith(server.origin + '/')]
    check(resources and not strangers, 'requests that left the server: %r' % strangers)
    logs = driver.get_log('browser')
    errors = [e for e in logs if e.get('level') == 'SEVERE']
    check(not errors, 'console errors: %r' % errors)
    print('%s: %d requests, all to %s; no console error, no alert'
          % (mode, len(resources), server.origin))

    # The server goes away: the last numbers stay, marked stale.
    server.stop()
    stopped = time.monotonic()
    page = wait_for(driver, 'stale mark', lambda p: p['status'] is not None, timeout=5)
    stale_text = texts['texts'].get('stale', 'stale')
    check(page['status'] == stale_text and page['stations'],
          'without a server: status %r, %d stations' % (page['status'], len(page['stations'])))
    print('%s: server stopped: %r shown after %.2f s, numbers kept'
          % (mode, page['status'], time.monotonic() - stopped))


def before_failed(page, station):
    for s in page['stations']:
        if s[0] == station:
            return s[3]
    return None


def check_refusals(tolvarex, source, work):
    """What serve refuses to start with: an address others reach without a token, a weak token."""
    short = os.path.join(work, 'short-token')
    with open(short, 'w') as f:
        f.write('too-short\n')
    cases = [(['--listen', '0.0.0.0:0'], '--token-file'),
             (['--listen', '[::]:0'], '--token-file'),
             (['--listen', '127.0.0.1:0', '--token-file', short], 'at least 16'),
             (['--listen', '127.0.0.1'], 'HOST:PORT')]
    for options, said in cases:
        done = subprocess.run([tolvarex, 'serve'] + source.serve_args() + options,
                              capture_output=True, text=True, timeout=30)
        check(done.returncode == 2 and said in done.stderr,
              'serve %s: exit %d, %r' % (' '.join(options), done.returncode, done.stderr))


def run(args, work):
    token = uuid.uuid4().hex
    token_file = os.path.join(work, 'token')
    with open(os.open(token_file, os.O_WRONLY | os.O_CREAT, 0o600), 'w') as f:
        f.write(token + '\n')
    language = 'en' if args.mode == 'record' else 'zh-CN,zh;q=0.9'
    version = subprocess.run([args.tolvarex, '--version'], capture_output=True, text=True)
    tool_version = (version.stdout.strip().splitlines() or ['tolvarex'])[0]

    source = None
    server = None
    driver = None
    try:
        if args.mode == 'record':
            source = RecordSource(args.tolvarex, work)
            first = source.first
            rows = make_rows(utc_now(), first['tool_version'], first['library_version'],
                             first['part'])
            line_series = None
        else:
            source = LineSource(args.tolvarex, args.pg_scratch, work)
            rows = make_rows(utc_now(), tool_version, tool_version.split()[-1], 'TQ47R210B4E2')
            line_series = LineSource.SERIES
        source.insert(rows)

        check_refusals(args.tolvarex, source, work)
        log_path = os.path.join(args.out, 'dash-serve-%s.log' % args.mode)
        server = Server(args.tolvarex, source, token_file, log_path)
        server.wait(token, log_path)
        check_access(server.origin, token)
        check_answers(server.origin, token, language)
        texts = fetch_json(server.origin + '/api/texts', token, language)
        check(texts.get('lang') == ('en' if args.mode == 'record' else 'zh'),
              'texts for %r came in %r' % (language, texts.get('lang')))

        try:
            driver = start_browser(work)
        except Exception as e:  # selenium raises several kinds when the browser cannot start
            # Installed yet unable to start is a fault to see, not a reason to skip.
            raise Failure('Chromium did not start: %s' % str(e).strip().splitlines()[0])
        browser_part(driver, server, token, source, texts, language, args.mode, args.out,
                     line_series, rows[0])
    finally:
        if driver is not None:
            driver.quit()
        if server is not None:
            server.stop()
        if source is not None:
            source.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--tolvarex', required=True)
    parser.add_argument('--out', required=True)
    parser.add_argument('--mode', choices=['record', 'line'], required=True)
    parser.add_argument('--pg-scratch')
    args = parser.parse_args()
    if args.mode == 'line' and not args.pg_scratch:
        parser.error('--mode line needs --pg-scratch')

    try:
        import selenium  # noqa: F401
    except ImportError:
        print('skip: python3-selenium is not installed')
        return SKIP
    for program in (CHROMEDRIVER, shutil.which('chromium') or '/usr/bin/chromium'):
        if not os.access(program, os.X_OK):
            print('skip: %s is missing (Debian packages chromium, chromium-driver)' % program)
            return SKIP
    if args.mode == 'line' and not shutil.which('psql'):
        print('skip: psql is missing (Debian package postgresql-client)')
        return SKIP

    os.makedirs(args.out, exist_ok=True)
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix='tvx-dash-') as work:
        try:
            run(args, work)
        except SkipTest as e:
            print('skip: %s' % e)
            return SKIP
        except Failure as e:
            print('FAIL (%s): %s' % (args.mode, e))
            return 1
    print('PASS (%s) in %.1f s' % (args.mode, time.monotonic() - started))
    return 0


if __name__ == '__main__':
    sys.exit(main())
