/*
 * Keeps the browser side of the dashboard as text constants in the program and finds one by its
 * request path. The markup carries elements with ids; the script opens the event stream at /events
 * and, for each snapshot, writes values, link, log, codes and cells into those elements; the style
 * sheet colours them by the classes the script sets. So ids, class names and the snapshot's JSON
 * field names tie the three texts to each other and to snapshot.cpp, and have to change together.
 * The lookup hands out pointers into a constant table, so it needs no set-up or release.
 */
#include "dashboard/page_files.hpp"

#include <array>

namespace gmecm::dashboard {
namespace {

// The script looks elements up by id and uses the result without a null test, so taking out an id
// such as rate, pack or cells-filters makes show() throw partway and leaves the rest of the
// snapshot unshown. The script tag stands at the end of the body because app.js starts work as
// soon as it loads, when the elements must exist. The words already in the page stay until the
// first snapshot or log list replaces them.
constexpr std::string_view kIndex = R"page(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="dark">
<title>gmecm</title>
<link rel="stylesheet" href="/style.css">
</head>
<body>
<header>
  <div id="link" class="bad">Waiting for the board</div>
  <div id="rate"></div>
</header>
<main>
  <section id="tiles" class="tiles"></section>
  <p id="pack" class="small"></p>
  <section class="panel" id="log-panel">
    <h2>Data log <span id="log-state" class="off">OFF</span></h2>
    <div id="log" class="small"></div>
  </section>
  <section class="panel">
    <h2>Trouble codes set now</h2>
    <ul id="codes"><li class="small">None</li></ul>
  </section>
  <section class="panel" id="cells-panel">
    <h2>Fuel-trim cells</h2>
    <p id="cells-head" class="small">Waiting for the board</p>
    <table id="cells" class="cells"></table>
    <p id="cells-filters" class="small"></p>
  </section>
  <details class="panel">
    <summary>All values</summary>
    <table id="all"></table>
  </details>
  <section class="panel">
    <h2>Logs on the board</h2>
    <table id="logs"></table>
  </section>
</main>
<script src="/app.js"></script>
</body>
</html>
)page";

// Several rules answer to classes the script sets at run time: good and bad on the link line, on
// and off for the log, now for the current cell's row, lean and rich for a trim. A trim of tone
// near has no rule and keeps the panel's colours. When a snapshot says the link is down, stale on
// the body dims the tile figures, which are still those of the last good pack. In the current
// row's marker the space after 25b6 ends the CSS escape.
constexpr std::string_view kStyle =
    R"page(:root { --bg: #0b0d10; --fg: #f2f2f2; --dim: #9aa3ad; --tile: #171b21; --good: #2fbf71; --bad: #ff5c5c; }
* { box-sizing: border-box; }
body { margin: 0; background: var(--bg); color: var(--fg); font: 16px/1.3 system-ui, sans-serif; }
header { position: sticky; top: 0; z-index: 1; display: flex; justify-content: space-between; align-items: baseline;
  gap: 8px; padding: 10px 12px; background: #000; border-bottom: 1px solid #222; }
#link { font-weight: 700; font-size: 1.05rem; white-space: nowrap; }
#rate { color: var(--dim); font-size: 0.9rem; text-align: right; }
.good { color: var(--good); }
.bad { color: var(--bad); }
main { padding: 8px; }
.tiles { display: grid; grid-template-columns: 1fr 1fr; gap: 8px; }
.tile { background: var(--tile); border-radius: 10px; padding: 8px 10px; min-height: 92px; }
.tile .name { display: flex; justify-content: space-between; gap: 6px; color: var(--dim); font-size: 0.85rem;
  white-space: nowrap; overflow: hidden; }
.tile .unit { flex: none; }
.tile .value { display: block; font-size: 2.9rem; font-weight: 700; font-variant-numeric: tabular-nums; line-height: 1.15; }
body.stale .tile .value { color: var(--dim); }
.panel { background: var(--tile); border-radius: 10px; padding: 8px 10px; margin-top: 8px; }
h2 { font-size: 1rem; margin: 0 0 6px; }
.small { color: var(--dim); font-size: 0.9rem; margin: 6px 2px; }
#log-state { float: right; }
#log-state.on { color: var(--good); }
#log-state.off { color: var(--dim); }
ul { margin: 0; padding-left: 0; list-style: none; }
#codes li { padding: 3px 0; }
#codes .code { font-weight: 700; color: var(--bad); margin-right: 8px; }
table { width: 100%; border-collapse: collapse; font-size: 0.9rem; }
td { padding: 3px 2px; border-top: 1px solid #222; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
.cells th { color: var(--dim); font-weight: 400; text-align: right; padding: 2px; }
.cells th.bank { text-align: left; color: var(--fg); padding-top: 8px; }
.cells td { font-size: 1.05rem; }
.cells td.lean { background: #b71c1c; color: #fff; }
.cells td.rich { background: #1a47c4; color: #fff; }
.cells tr.now td { font-weight: 700; }
.cells tr.now td:first-child::before { content: '\25b6 '; color: var(--good); }
a { color: #7cc4ff; }
summary { font-weight: 700; }
)page";

// On a snapshot show() compares slots, names and units with tileKey and rebuilds the elements when
// they differ; buildValues has to run before the texts are written, since it fills cellsOf. Null
// is tested with === because 0 is a real cell and a real size. The six-second check sets lastWord
// before it calls connect(), so a new stream gets six seconds of its own, and connect() closes the
// old source first so that two never feed the page. An error_rate of 0.01667 shows as 1.7%, and a
// listed log of 12345 bytes as 13 KB.
constexpr std::string_view kScript = R"page('use strict';
// The dashboard's page: the board's snapshots over Server-Sent Events, shown in place.
const $ = (id) => document.getElementById(id);
let source = null;
let lastWord = 0;     // when the board last said anything (a snapshot or a keep-alive)
let tileKey = '';     // the slots the tiles show, to build them again only when they change
const cellsOf = {};   // slot -> {value element}

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

function buildValues(values) {
  const tiles = $('tiles'), all = $('all');
  tiles.replaceChildren();
  all.replaceChildren();
  for (const v of values) {
    const value = el('span', 'value');
    value.id = 'v' + v.slot;
    if (v.big) {
      const tile = el('div', 'tile');
      tile.dataset.slot = v.slot;
      const head = el('div', 'name', v.name);
      head.append(el('span', 'unit', v.unit));
      tile.append(head, value);
      tiles.append(tile);
    } else {
      const row = el('tr');
      const td = el('td', 'n');
      td.append(value);
      row.dataset.slot = v.slot;
      row.append(el('td', '', v.name), td, el('td', '', v.unit));
      all.append(row);
    }
    cellsOf[v.slot] = value;
  }
}

function showLink(s) {
  const link = $('link');
  if (!s.link.up) {
    link.textContent = 'Link lost since ' + s.link.lost_since;
    link.className = 'bad';
  } else if (!s.pack) {
    link.textContent = 'Waiting for the first data pack';
    link.className = 'bad';
  } else {
    link.textContent = 'Link up · ECM ' + s.ecm;
    link.className = 'good';
  }
  $('rate').textContent = s.link.packs_per_s + ' packs/s · ' + s.link.errors + ' errors (' +
      (100 * s.link.error_rate).toFixed(1) + '%)';
  document.body.classList.toggle('stale', !s.link.up);
}

function showLog(log) {
  const state = $('log-state');
  state.textContent = log.on ? 'ON' : 'OFF';
  state.className = log.on ? 'on' : 'off';
  $('log').textContent = log.file ? log.file + ' · ' +
      (log.bytes === null ? '? bytes' : log.bytes.toLocaleString('en') + ' bytes') + ' · ' +
      log.records + ' records this run' : 'No data log';
}

function showCodes(codes) {
  const list = $('codes');
  list.replaceChildren();
  if (codes.length === 0) list.append(el('li', 'small', 'None'));
  for (const c of codes) {
    const item = el('li');
    item.append(el('span', 'code', c.code ? 'Code ' + c.code : ''), document.createTextNode(c.words));
    list.append(item);
  }
}

// The cell table: per bank the visited cells, each with its samples, BLM, INT, the trim
// coloured lean / near zero / rich as page 3 does, and knock; the current cell marked.
function showCells(cells) {
  const table = $('cells');
  table.replaceChildren();
  if (!cells) {
    $('cells-head').textContent = 'No ECM type the program knows is chosen';
    return;
  }
  $('cells-head').textContent = cells.samples + ' of ' + cells.packs + ' packs taken' +
      (cells.current === null ? '' : ' · now in cell ' + cells.current);
  const fig = (v) => (v === null ? '' : v.toFixed(1));
  cells.banks.forEach((bank, b) => {
    if (bank) {
      const head = el('tr');
      head.append(Object.assign(el('th', 'bank', bank + ' bank'), { colSpan: 6 }));
      table.append(head);
    }
    const titles = el('tr');
    for (const t of ['Cell', 'Samples', 'BLM', 'INT', 'Trim %', 'Knock']) titles.append(el('th', '', t));
    table.append(titles);
    for (const r of cells.rows.filter((r) => r.bank === b)) {
      const tr = el('tr', r.cell === cells.current ? 'now' : '');
      const trim = el('td', 'n ' + r.tone, r.trim === null ? '' : (r.trim > 0 ? '+' : '') + fig(r.trim));
      tr.append(el('td', 'n', String(r.cell)), el('td', 'n', String(r.samples)),
          el('td', 'n', fig(r.blm)), el('td', 'n', fig(r.int)), trim, el('td', 'n', String(r.knock)));
      tr.dataset.cell = r.bank + ':' + r.cell;
      table.append(tr);
    }
  });
  $('cells-filters').textContent = 'Filters: ' + cells.filters.map((f) =>
      f.name + (f.on ? ' (' + f.dropped + ' dropped)' : ' off')).join(' · ');
}

function show(s) {
  showLink(s);
  if (s.pack) {
    const key = s.pack.values.map((v) => v.slot + v.name + v.unit).join('|');
    if (key !== tileKey) {
      buildValues(s.pack.values);
      tileKey = key;
    }
    for (const v of s.pack.values) cellsOf[v.slot].textContent = v.text;
    const pack = $('pack');
    pack.textContent = 'Pack ' + s.pack.count + (s.pack.elapsed ? ' · record at ' +
        s.pack.elapsed.trim() + ' s' : '') + ' · ' + s.time;
    pack.dataset.count = s.pack.count;
    pack.dataset.elapsed = s.pack.elapsed;
    pack.dataset.mono = s.mono_us;
  }
  showLog(s.log);
  showCodes(s.codes);
  showCells(s.cells);
  document.body.dataset.seq = s.seq;
}

function connect() {
  if (source) source.close();
  source = new EventSource('/events');
  source.addEventListener('snapshot', (e) => {
    lastWord = Date.now();
    show(JSON.parse(e.data));
  });
  source.onmessage = () => { lastWord = Date.now(); };
  source.onopen = () => { lastWord = Date.now(); };
  source.onerror = () => {
    $('link').textContent = 'No word from the board: trying again';
    $('link').className = 'bad';
  };
}

// A stream that says nothing for 6 s (the board sends a word every 2 s) is taken as lost,
// as after a Wi-Fi that dropped without closing it, and opened again.
setInterval(() => {
  if (Date.now() - lastWord > 6000) {
    $('link').textContent = 'No word from the board: trying again';
    $('link').className = 'bad';
    lastWord = Date.now();
    connect();
  }
}, 1000);

async function loadLogs() {
  try {
    const answer = await fetch('/logs', { cache: 'no-store' });
    if (!answer.ok) return;
    const logs = await answer.json();
    const table = $('logs');
    table.replaceChildren();
    if (logs.length === 0) table.append(el('tr', 'small', 'No logs yet'));
    for (const log of logs) {
      const row = el('tr');
      const raw = el('a', '', log.name);
      raw.href = '/logs/' + log.name;
      raw.download = log.name;
      const tidy = el('a', '', 'tidy');
      tidy.href = '/export/' + log.name;
      const links = el('td');
      links.append(raw);
      const kb = el('td', 'n', Math.ceil(log.bytes / 1024).toLocaleString('en') + ' KB');
      const tidyCell = el('td');
      tidyCell.append(tidy);
      row.append(links, kb, el('td', 'small', log.modified), tidyCell);
      table.append(row);
    }
  } catch (e) {
    // The list stays as it was until the board answers again.
  }
}

connect();
loadLogs();
setInterval(loadLogs, 15000);
)page";

// Two paths share kIndex, so the page opens with or without its file name. The views point at
// string literals, which live as long as the program, so no text is copied. The charset matters:
// the script holds a middle dot outside ASCII, which a browser assuming another encoding would
// show wrongly.
constexpr std::array kFiles = {
    PageFile{"/", "text/html; charset=utf-8", kIndex},
    PageFile{"/index.html", "text/html; charset=utf-8", kIndex},
    PageFile{"/style.css", "text/css; charset=utf-8", kStyle},
    PageFile{"/app.js", "text/javascript; charset=utf-8", kScript},
};

}  // namespace

// Compares the path whole and by case: /app.js is found, while /App.js, /app.js/ and /app.js?v=2
// are not, so a query has to be taken off before the call. The pointer stays valid for the whole
// run and is not to be freed.
const PageFile* FindPageFile(std::string_view path) {
  // Looped by reference, because the address of the element is returned; that of a copy would be
  // gone when the function ends.
  for (const PageFile& file : kFiles)
    if (file.path == path) return &file;
  // An empty path ends here, and so do /events and /logs, which the script also asks for but which
  // have no entry in the table.
  return nullptr;
}

}  // namespace gmecm::dashboard
