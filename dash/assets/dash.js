// The line supervisor's dashboard. The server's Content-Security-Policy allows no inline code
// and no inline styles, and station names, writer serials and result texts come from the floor:
// every node is built with createElement(NS) and every record text goes in through
// textContent, never through markup.
'use strict';

(function () {
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const POLL_MS = 1000;
  // The lists change only with a new row (a new marker); this refreshes them anyway so a row
  // that ages out of the 24 hours or a series drawn elsewhere still shows up.
  const DETAILS_MS = 10000;
  const SHIFT_KEY = 'tolvarex.dash.shift_hours';
  const DASH = '\u2014';

  let texts = {};
  let textsLoaded = false;
  let lastMarker = null;
  let lastDetailsAt = 0;
  let wakeUp = null;

  const byTestId = (id) => document.querySelector('[data-testid="' + id + '"]');

  function t(key) {
    return Object.prototype.hasOwnProperty.call(texts, key) ? texts[key] : key;
  }

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function svg(tag, attrs) {
    const node = document.createElementNS(SVG_NS, tag);
    for (const [name, value] of Object.entries(attrs || {})) node.setAttribute(name, String(value));
    return node;
  }

  function cell(text, className, testId) {
    const td = el('td', className, text === null || text === undefined || text === '' ? DASH : text);
    if (testId) td.dataset.testid = testId;
    return td;
  }

  function pad(n, width) {
    return String(n).padStart(width || 2, '0');
  }

  // One fixed form in the browser's own time zone: the locale's forms differ in order and
  // width, which makes a column of times hard to scan.
  function localDateTime(iso) {
    const d = new Date(iso);
    if (Number.isNaN(d.getTime())) return iso || DASH;
    return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()) + ' ' +
      pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds());
  }

  function localTime(iso) {
    const d = new Date(iso);
    if (Number.isNaN(d.getTime())) return iso || DASH;
    return pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds());
  }

  function yieldText(counts) {
    const total = counts.passed + counts.failed;
    return total === 0 ? DASH : (100 * counts.passed / total).toFixed(1) + ' %';
  }

  function countCells(row, counts, prefix) {
    const failed = cell(counts.failed, 'num' + (counts.failed > 0 ? ' bad' : ''), prefix + '-failed');
    row.append(cell(counts.passed, 'num', prefix + '-passed'), failed,
      cell(yieldText(counts), 'num', prefix + '-yield'));
  }

  function fillBody(testId, rows, columns) {
    const body = byTestId(testId);
    if (rows.length === 0) {
      const tr = el('tr', 'empty');
      const td = el('td', null, t('none'));
      td.colSpan = columns;
      tr.append(td);
      body.replaceChildren(tr);
    } else {
      body.replaceChildren(...rows);
    }
  }

  // The writer is known by its USB serial number; the virtual writer has none, so its path
  // stands in.
  function writerCell(serial, path) {
    const td = cell(serial || path, 'text', 'writer');
    if (path) td.title = path;
    return td;
  }

  function applyTexts() {
    for (const node of document.querySelectorAll('[data-text]')) node.textContent = t(node.dataset.text);
    document.title = t('title');
  }

  async function getJSON(path) {
    const response = await fetch(path, { cache: 'no-store' });
    let body = null;
    try {
      body = await response.json();
    } catch (e) {
      body = null;
    }
    if (!response.ok) {
      const why = body && typeof body.error === 'string' ? body.error : response.statusText;
      throw new Error(response.status + ' ' + why);
    }
    if (body === null) throw new Error('no JSON from ' + path);
    return body;
  }

  async function loadTexts() {
    const answer = await getJSON('/api/texts');
    texts = answer.texts || {};
    if (answer.lang) document.documentElement.lang = answer.lang;
    textsLoaded = true;
    applyTexts();
  }

  function renderSummary(s) {
    const source = byTestId('source');
    source.textContent = t(s.source === 'line' ? 'source_line' : 'source_record');
    source.dataset.source = s.source;

    const updated = byTestId('updated');
    updated.textContent = localTime(s.now);
    updated.dateTime = s.now;
    updated.dataset.now = s.now;
    updated.dataset.hourSince = s.hour_since;
    updated.dataset.shiftSince = s.shift_since;
    updated.dataset.shiftHours = String(s.shift_hours);

    fillBody('stations-body', s.stations.map((st) => {
      const tr = el('tr');
      tr.dataset.testid = 'station-row';
      tr.dataset.station = st.station;
      tr.append(cell(st.station, 'text name', 'station'));
      countCells(tr, st.hour, 'hour');
      countCells(tr, st.shift, 'shift');
      return tr;
    }), 7);

    fillBody('writers-body', s.writers.map((w) => {
      const tr = el('tr');
      tr.dataset.testid = 'writer-row';
      tr.dataset.station = w.station;
      tr.dataset.writerSerial = w.writer_serial;
      tr.append(cell(w.station, 'text name', 'station'), writerCell(w.writer_serial, w.writer_path));
      countCells(tr, w.hour, 'hour');
      countCells(tr, w.shift, 'shift');
      return tr;
    }), 8);

    renderChart(s.per_hour);
  }

  function hourLabel(iso) {
    const d = new Date(iso);
    // A zone half an hour off UTC starts its buckets at :30; say so rather than round it away.
    return d.getMinutes() === 0 ? pad(d.getHours()) : pad(d.getHours()) + ':' + pad(d.getMinutes());
  }

  // The 24 hours as stacked bars in a fixed coordinate box: the viewBox lets the browser scale it
  // to the card on a desk screen and on a phone alike.
  function renderChart(perHour) {
    const width = 720;
    const height = 240;
    const left = 44;
    const right = 8;
    const top = 12;
    const bottom = 28;
    const plotH = height - top - bottom;
    const slot = (width - left - right) / Math.max(perHour.length, 1);
    const barW = Math.max(slot * 0.7, 1);
    const peak = Math.max(1, ...perHour.map((h) => h.passed + h.failed));
    const step = Math.max(1, Math.ceil(peak / 4));
    const axisMax = step * Math.ceil(peak / step);
    const y = (v) => top + plotH - (plotH * v) / axisMax;

    const chart = svg('svg', { viewBox: '0 0 ' + width + ' ' + height, role: 'img' });
    chart.classList.add('chart-svg');
    const title = svg('title');
    title.textContent = t('per_hour');
    chart.append(title);

    for (let v = 0; v <= axisMax; v += step) {
      chart.append(svg('line', { x1: left, x2: width - right, y1: y(v), y2: y(v), class: 'grid' }));
      const label = svg('text', { x: left - 6, y: y(v) + 4, class: 'axis axis-y' });
      label.textContent = String(v);
      chart.append(label);
    }

    perHour.forEach((h, i) => {
      const x = left + i * slot + (slot - barW) / 2;
      const g = svg('g');
      g.dataset.testid = 'hour-bar';
      g.dataset.hour = h.hour;
      g.dataset.passed = String(h.passed);
      g.dataset.failed = String(h.failed);
      const tip = svg('title');
      tip.textContent = localDateTime(h.hour) + '  ' + t('passed') + ' ' + h.passed + ', ' +
        t('failed') + ' ' + h.failed;
      g.append(tip);
      if (h.passed > 0) {
        g.append(svg('rect', { x: x, y: y(h.passed), width: barW, height: y(0) - y(h.passed), class: 'bar-pass' }));
      }
      if (h.failed > 0) {
        const base = y(h.passed);
        g.append(svg('rect', { x: x, y: y(h.passed + h.failed), width: barW, height: base - y(h.passed + h.failed), class: 'bar-fail' }));
      }
      // Invisible full-height target so the tooltip works over an empty hour too.
      g.append(svg('rect', { x: left + i * slot, y: top, width: slot, height: plotH, class: 'hit' }));
      chart.append(g);
      const every = 3;
      if ((perHour.length - 1 - i) % every === 0) {
        const label = svg('text', { x: x + barW / 2, y: height - 8, class: 'axis axis-x' });
        label.textContent = hourLabel(h.hour);
        chart.append(label);
      }
    });
    chart.append(svg('line', { x1: left, x2: width - right, y1: y(0), y2: y(0), class: 'baseline' }));
    byTestId('chart').replaceChildren(chart);
  }

  function renderFailures(list) {
    fillBody('failures-body', list.map((f) => {
      const tr = el('tr');
      tr.dataset.testid = 'failure-row';
      tr.dataset.id = String(f.id);
      const time = cell(localDateTime(f.time), 'text time', 'time');
      time.dataset.time = f.time;
      const result = cell(f.result_text, 'text bad', 'result');
      result.title = String(f.result_code);
      tr.append(time, cell(f.station, 'text name', 'station'), writerCell(f.writer_serial, f.writer_path),
        cell(f.operation, 'text', 'operation'), result,
        cell(f.reason ? t('reason_' + f.reason) : null, 'text', 'reason'));
      return tr;
    }), 6);
  }

  function renderStations(list) {
    fillBody('releases-body', list.map((s) => {
      const tr = el('tr');
      tr.dataset.testid = 'release-row';
      tr.dataset.station = s.station;
      const hash = cell(s.image_sha256 ? s.image_sha256.slice(0, 12) : null,
        s.image_sha256 ? 'text hash' : 'text', 'hash');
      if (s.image_sha256) hash.title = s.image_sha256;
      const last = cell(localDateTime(s.time), 'text time', 'last-row');
      last.dataset.time = s.time;
      tr.append(cell(s.station, 'text name', 'station'), cell(s.release_name, 'text', 'release'),
        cell(s.image_name, 'text', 'image'), hash, last);
      return tr;
    }), 5);
  }

  function renderSeries(list) {
    fillBody('series-body', list.map((s) => {
      const tr = el('tr');
      tr.dataset.testid = 'series-row';
      tr.dataset.series = s.serial_series;
      tr.append(cell(s.serial_series, 'text', 'name'), cell(s.next, 'num', 'next'),
        cell(s.remaining, 'num', 'remaining'), cell(s.spent, 'num', 'spent'),
        cell(s.written, 'num', 'written'), cell(s.returned, 'num', 'returned'));
      return tr;
    }), 6);
  }

  function shiftHours() {
    return Number(byTestId('shift-select').value);
  }

  function setStale(why) {
    const status = byTestId('status');
    status.textContent = t('stale');
    status.title = why;
    status.hidden = false;
    document.body.classList.add('stale');
  }

  function setFresh() {
    const status = byTestId('status');
    status.hidden = true;
    status.textContent = '';
    status.title = '';
    document.body.classList.remove('stale');
  }

  async function poll() {
    if (!textsLoaded) await loadTexts();
    const shift = shiftHours();
    const summary = await getJSON('/api/summary?shift=' + shift);
    // The choice changed while this was on its way: the next poll asks for the new one.
    if (summary.shift_hours !== shiftHours()) return false;
    renderSummary(summary);
    if (summary.marker !== lastMarker || Date.now() - lastDetailsAt >= DETAILS_MS) {
      const [failures, stations, series] = await Promise.all([
        getJSON('/api/failures'), getJSON('/api/stations'), getJSON('/api/series')]);
      renderFailures(failures.failures);
      renderStations(stations.stations);
      renderSeries(series.series);
      // Only once all three are shown: a failed fetch is retried on the next poll.
      lastMarker = summary.marker;
      lastDetailsAt = Date.now();
    }
    document.body.dataset.marker = summary.marker;
    return true;
  }

  function pause(ms) {
    return new Promise((resolve) => {
      const timer = setTimeout(resolve, ms);
      wakeUp = () => {
        clearTimeout(timer);
        resolve();
      };
    });
  }

  // One request chain at a time: a slow server gets the next poll only after it answered.
  async function run() {
    for (;;) {
      const started = Date.now();
      let again = false;
      try {
        again = (await poll()) === false;
        setFresh();
      } catch (e) {
        setStale(e && e.message ? e.message : String(e));
      }
      await pause(again ? 0 : Math.max(0, POLL_MS - (Date.now() - started)));
      wakeUp = null;
    }
  }

  function storedShift() {
    try {
      const n = Number(window.localStorage.getItem(SHIFT_KEY));
      return Number.isInteger(n) && n >= 1 && n <= 24 ? n : 8;
    } catch (e) {
      return 8;
    }
  }

  function setUpShiftChoice() {
    const select = byTestId('shift-select');
    for (let h = 1; h <= 24; h++) {
      const option = el('option', null, h);
      option.value = String(h);
      select.append(option);
    }
    select.value = String(storedShift());
    select.addEventListener('change', () => {
      try {
        window.localStorage.setItem(SHIFT_KEY, select.value);
      } catch (e) {
        // Storage off (private mode): the choice holds until the page is left.
      }
      if (wakeUp) wakeUp();
    });
  }

  setUpShiftChoice();
  run();
})();
