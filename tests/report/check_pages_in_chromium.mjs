// Opens report pages in headless chromium and checks the rendered DOM against the page's own JSON
// block: every row and its timeline, the suspect marks, sorting and filtering by script, the page
// with scripts off and at 400 px, no console error, no dialog and no network request. Talks to
// chromium over its DevTools pipe (file descriptors 3 and 4), so it needs nothing but node.
//
//   node check_pages_in_chromium.mjs [--measure] <chromium> <page directory> <page>...
//
// With --measure it only loads each page and prints the figures.
// Writes a screenshot of each page at 1280 and 400 px beside it, prints each page's size and
// load time (median of nine loads, from navigation to the first frame painted after the load
// event), and exits 1 on the first page that fails a check.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const measureOnly = process.argv[2] === '--measure';
const [chromiumPath, pageDirectory, ...pages] = process.argv.slice(measureOnly ? 3 : 2);
if (!chromiumPath || !pageDirectory || pages.length === 0) {
  console.error('Usage: node check_pages_in_chromium.mjs <chromium> <page directory> <page>...');
  process.exit(2);
}

class Browser {
  constructor() {
    this.profile = mkdtempSync(join(tmpdir(), 'quill-chromium-'));
    const flags = [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${this.profile}`, '--remote-debugging-pipe', '--window-size=1280,900',
    ];
    // Chromium's sandbox refuses to run as root; users never need this flag.
    if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
    this.process = spawn(chromiumPath, [...flags, 'about:blank'],
                         { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    this.stderr = '';
    this.process.stdio[2].on('data', (chunk) => { this.stderr += chunk; });
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.buffer = Buffer.alloc(0);
    this.process.stdio[4].on('data', (chunk) => this.receive(chunk));
    this.exited = new Promise((done) => this.process.on('exit', done));
    this.process.on('exit', (code) => {
      for (const { reject } of this.pending.values())
        reject(new Error(`chromium ended (${code}): ${this.stderr.slice(-2000)}`));
      this.pending.clear();
    });
  }

  receive(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    let end;
    while ((end = this.buffer.indexOf(0)) >= 0) {
      const message = JSON.parse(this.buffer.subarray(0, end).toString('utf8'));
      this.buffer = this.buffer.subarray(end + 1);
      if (message.id !== undefined && this.pending.has(message.id)) {
        const { resolve: done, reject, method } = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (message.error) reject(new Error(`${method}: ${message.error.message}`));
        else done(message.result);
      } else if (message.method) {
        for (const listener of this.listeners) listener(message);
      }
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((done, reject) => {
      this.pending.set(id, { resolve: done, reject, method });
      this.process.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  waitFor(method, sessionId, timeoutMs = 30000) {
    return new Promise((done, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${method} within ${timeoutMs} ms`)),
                               timeoutMs);
      const listener = (message) => {
        if (message.method === method && message.sessionId === sessionId) {
          clearTimeout(timer);
          this.listeners.splice(this.listeners.indexOf(listener), 1);
          done(message.params);
        }
      };
      this.listeners.push(listener);
    });
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), this.exited]);
    } catch {
      // It may have ended already.
    }
    await Promise.race([this.exited, new Promise((done) => setTimeout(done, 5000))]);
    if (this.process.exitCode === null) this.process.kill('SIGKILL');
    rmSync(this.profile, { recursive: true, force: true });
  }
}

// One tab with what it saw recorded: console errors, exceptions, dialogs and requests.
class Tab {
  static async open(browser) {
    const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
    const tab = new Tab(browser, sessionId);
    for (const domain of ['Page', 'Runtime', 'Log', 'Network']) await tab.send(`${domain}.enable`);
    return tab;
  }

  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.problems = [];
    this.requests = [];
    browser.listeners.push((message) => {
      if (message.sessionId !== sessionId) return;
      const p = message.params;
      switch (message.method) {
        case 'Runtime.consoleAPICalled':
          if (p.type === 'error' || p.type === 'warning' || p.type === 'assert')
            this.problems.push(`console ${p.type}: ${p.args.map((a) => a.value ?? a.description).join(' ')}`);
          break;
        case 'Runtime.exceptionThrown':
          this.problems.push(`exception: ${p.exceptionDetails.exception?.description ?? p.exceptionDetails.text}`);
          break;
        case 'Log.entryAdded':
          if (p.entry.level === 'error' || p.entry.level === 'warning')
            this.problems.push(`log ${p.entry.level}: ${p.entry.text} ${p.entry.url ?? ''}`);
          break;
        case 'Page.javascriptDialogOpening':
          this.problems.push(`dialog: ${p.message}`);
          this.send('Page.handleJavaScriptDialog', { accept: false }).catch(() => {});
          break;
        case 'Network.requestWillBeSent':
          this.requests.push(p.request.url);
          break;
      }
    });
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  // With `painted`, until the page has been laid out and painted after its load event, not only
  // parsed; that waits on the page's animation frames, which do not run with scripts off.
  async load(url, painted = true) {
    const loaded = this.browser.waitFor('Page.loadEventFired', this.sessionId);
    const start = process.hrtime.bigint();
    const { errorText } = await this.send('Page.navigate', { url });
    if (errorText) throw new Error(`navigating to ${url}: ${errorText}`);
    await loaded;
    if (painted) await this.evaluate(this.nextFrames);
    return Number(process.hrtime.bigint() - start) / 1e6;
  }

  get nextFrames() {
    return 'new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))';
  }

  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send('Runtime.evaluate', {
      expression, returnByValue: true, awaitPromise: true, userGesture: true,
    });
    if (exceptionDetails)
      throw new Error(`check script: ${exceptionDetails.exception?.description ?? exceptionDetails.text}`);
    return result.value;
  }

  async width(pixels, height = 900) {
    await this.send('Emulation.setDeviceMetricsOverride',
                    { width: pixels, height, deviceScaleFactor: 1, mobile: false });
  }

  // The top of the page, `height` pixels of it, in a window that tall: rows outside the window
  // are not painted, so a capture beyond it would show them blank.
  async screenshot(path, width, height) {
    await this.width(width, height);
    await this.evaluate('window.scrollTo(0, 0)');
    await this.evaluate(this.nextFrames);
    const { data } = await this.send('Page.captureScreenshot', {
      format: 'png', clip: { x: 0, y: 0, width, height, scale: 1 },
    });
    await this.width(width);
    writeFileSync(path, Buffer.from(data, 'base64'));
  }
}

// Runs in the page: checks the rendered rows against the JSON block, with scripts on or off.
function checkRenderedPage(scriptsOn) {
  const failures = [];
  const fail = (what) => { if (failures.length < 40) failures.push(what); };
  const facts = JSON.parse(document.getElementById('quill-report').textContent);
  const near = (a, b, tolerance) => Math.abs(a - b) <= tolerance;
  const shown = (element) => element.getClientRects().length > 0;

  if (document.querySelectorAll('script').length !== 2)
    fail(`${document.querySelectorAll('script').length} script elements`);
  if (document.querySelectorAll('img,iframe,object,embed,link,a[href],[onload],[onerror]').length)
    fail('an element that loads or runs something');

  const table = document.getElementById('member-table');
  if (facts.members.length && !table) fail('no member table');
  if (table) {
    const rows = Array.from(table.tBodies[0].rows);
    if (rows.length !== facts.members.length)
      fail(`${rows.length} rows for ${facts.members.length} members`);
    const scale = facts.timelineScaleSeconds;
    const headers = Array.from(table.tHead.rows[0].cells).map((c) => c.textContent);
    const column = (name) => headers.findIndex((h) => h.startsWith(name));
    const timelineColumn = column('Timeline');
    facts.members.forEach((member, i) => {
      const row = rows[i];
      if (!row) return;
      const where = `row ${i} (${member.fileName})`;
      if (row.dataset.record !== String(member.record)) fail(`${where}: record ${row.dataset.record}`);
      if (row.cells[1].textContent !== member.fileName) fail(`${where}: file name ${row.cells[1].textContent}`);
      if (row.cells[2].textContent !== member.label) fail(`${where}: label ${row.cells[2].textContent}`);
      if (row.dataset.outcome !== member.timing.outcome) fail(`${where}: outcome`);
      if (row.classList.contains('sus') !== (member.suspect !== null)) fail(`${where}: suspect mark`);
      if (!shown(row)) fail(`${where}: not rendered`);
      const cell = row.cells[timelineColumn];
      const svg = cell.querySelector('svg');
      const timed = member.timing.outcome === 'looped' || member.timing.outcome === 'one-shot';
      if (!timed) {
        if (svg || !cell.querySelector('.nt')) fail(`${where}: timeline of an untimed member`);
        return;
      }
      if (!svg) { fail(`${where}: no timeline`); return; }
      const box = svg.getBoundingClientRect();
      if (box.width < 50 || box.height < 8) fail(`${where}: timeline ${box.width}x${box.height}`);
      const at = (seconds) => box.left + Math.min(seconds / scale, 1) * box.width;
      const marks = Array.from(svg.querySelectorAll('rect.l'));
      const moments = member.timing.outcome === 'looped' ? member.timing.loopMoments : [];
      if (marks.length !== moments.length) fail(`${where}: ${marks.length} loop marks`);
      marks.forEach((mark, k) => {
        const r = mark.getBoundingClientRect();
        if (!near(r.left + r.width / 2, at(moments[k]), 1.5))
          fail(`${where}: loop mark ${k} at ${r.left} for ${at(moments[k])}`);
      });
      const bar = svg.querySelector(member.timing.outcome === 'looped' ? 'rect.p' : 'rect.o');
      const barEnd = member.timing.outcome === 'looped'
        ? member.timing.lengthSeconds
        : (member.timing.soundEndSeconds || member.timing.lengthSeconds);
      if (!bar || !near(bar.getBoundingClientRect().right, at(barEnd), 1.5)) fail(`${where}: bar`);
      const fade = svg.querySelector('rect.f');
      if (!!fade !== member.timing.fadeSeconds > 0) fail(`${where}: fade`);
      if (fade) {
        const r = fade.getBoundingClientRect();
        if (!near(r.left, at(member.timing.lengthSeconds), 1.5) ||
            !near(r.right, at(member.timing.lengthSeconds + member.timing.fadeSeconds), 1.5))
          fail(`${where}: fade from ${r.left} to ${r.right}`);
      }
      const clipped = member.timing.lengthSeconds + member.timing.fadeSeconds > scale;
      if (!!svg.querySelector('.c') !== clipped) fail(`${where}: end mark`);
    });
  }
  const tableRows = (id) => document.getElementById(id)?.tBodies[0].rows.length ?? 0;
  if (tableRows('dropped-table') !== facts.dropped.length) fail('dropped rows');
  facts.dropped.forEach((d, i) => {
    if (document.getElementById('dropped-table').tBodies[0].rows[i].dataset.reason !== d.reason)
      fail(`dropped ${i}: reason`);
  });
  if (tableRows('match-table') !== facts.tagMatches.length) fail('tag match rows');
  if (tableRows('sdat-table') !== facts.sdats.length) fail('SDAT rows');
  for (const [id, list] of [['unmatched', facts.unmatchedTwoSfMinis],
                            ['untagged', facts.untaggedTraxFiles], ['warnings', facts.warnings]]) {
    const items = Array.from(document.querySelectorAll(`#${id} li`)).map((li) => li.textContent);
    if (JSON.stringify(items) !== JSON.stringify(list)) fail(`${id} list`);
  }
  const filters = Array.from(document.querySelectorAll('input.filter'));
  if (filters.some((f) => f.hidden === scriptsOn)) fail('filter boxes shown with scripts off or hidden with them on');
  if (document.documentElement.scrollWidth > window.innerWidth + 1)
    fail(`page ${document.documentElement.scrollWidth} px wide in a ${window.innerWidth} px window`);
  return failures;
}

// Runs in the page: sorts by clicking headers and filters by typing, as a reader would.
function checkScripts() {
  const failures = [];
  const fail = (what) => { if (failures.length < 40) failures.push(what); };
  const facts = JSON.parse(document.getElementById('quill-report').textContent);
  const table = document.getElementById('member-table');
  if (!table) return failures;
  const rows = () => Array.from(table.tBodies[0].rows);
  const headers = Array.from(table.tHead.rows[0].cells);
  const header = (name) => headers.find((h) => h.textContent.startsWith(name));
  const byRecord = new Map(facts.members.map((m) => [String(m.record), m]));
  const collator = new Intl.Collator(undefined, { numeric: true });
  const play = (m) => (m.timing.outcome === 'looped' || m.timing.outcome === 'one-shot')
    ? m.timing.lengthSeconds + m.timing.fadeSeconds : -1;
  const length = (m) => (m.timing.outcome === 'looped' || m.timing.outcome === 'one-shot')
    ? m.timing.lengthSeconds : -1;
  const sorted = (key, direction, compare) => {
    const keys = rows().map((r) => key(byRecord.get(r.dataset.record)));
    return keys.every((k, i) => i === 0 || direction * compare(keys[i - 1], k) <= 0);
  };
  const numbers = (a, b) => a - b;
  for (const [name, key, compare] of [['Length', length, numbers], ['Timeline', play, numbers],
                                      ['Size', (m) => m.sequenceSize, numbers],
                                      ['Label', (m) => m.label, collator.compare],
                                      ['File', (m) => m.fileName, collator.compare]]) {
    const button = header(name)?.querySelector('button');
    if (!button) { fail(`no sort button on ${name}`); continue; }
    button.click();
    if (header(name).getAttribute('aria-sort') !== 'ascending') fail(`${name}: not marked ascending`);
    if (!sorted(key, 1, compare)) fail(`${name}: not in ascending order`);
    button.click();
    if (header(name).getAttribute('aria-sort') !== 'descending') fail(`${name}: not marked descending`);
    if (!sorted(key, -1, compare)) fail(`${name}: not in descending order`);
    if (rows().length !== facts.members.length) fail(`${name}: rows lost in sorting`);
  }
  header('Record').querySelector('button').click();
  if (!rows().every((r, i) => r.dataset.record === String(facts.members[i].record)))
    fail('sorting by record does not restore the order');

  const filter = document.querySelector('input.filter[data-for="member-table"]');
  const target = facts.members[Math.floor(facts.members.length / 2)];
  for (const query of [target.label, target.label.toLowerCase(), 'no time', 'zz-nothing-zz', '']) {
    filter.value = query;
    filter.dispatchEvent(new Event('input', { bubbles: true }));
    const q = query.toLowerCase();
    const expected = new Set(facts.members.filter((m) =>
      [m.fileName, m.label, m.bankName, m.playerName].some((t) => t.toLowerCase().includes(q)) ||
      (q === 'no time' && m.timing.outcome.startsWith('no-time')) ||
      (q === 'no time' && m.timing.outcome === 'failed')).map((m) => String(m.record)));
    const visible = rows().filter((r) => r.getClientRects().length > 0).map((r) => r.dataset.record);
    if (visible.length !== expected.size || !visible.every((r) => expected.has(r)))
      fail(`filter "${query}": ${visible.length} rows shown for ${expected.size}`);
  }
  return failures;
}

const call = (fn, ...args) => `(${fn.toString()})(${args.map((a) => JSON.stringify(a)).join(',')})`;

async function checkPage(browser, name) {
  const path = resolve(pageDirectory, name);
  const url = pathToFileURL(path).href;
  const failures = [];
  const tab = await Tab.open(browser);
  await tab.width(1280);
  const loads = [];
  for (let k = 0; k < 9; ++k) loads.push(await tab.load(url));
  loads.sort((a, b) => a - b);
  const paint = await tab.evaluate(
    `(performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime || 0`);
  if (measureOnly) {
    await tab.send('Performance.enable');
    await tab.load(url);
    const { metrics } = await tab.send('Performance.getMetrics');
    const metric = (m) => ((metrics.find((x) => x.name === m) || {}).value || 0) * 1000;
    console.log(`${name}: load ${loads[4].toFixed(0)} ms (median of 9, ${loads[0].toFixed(0)} to ` +
                `${loads[8].toFixed(0)}), first contentful paint ${paint.toFixed(0)} ms; last load: ` +
                `layout ${metric('LayoutDuration').toFixed(0)} ms, style ` +
                `${metric('RecalcStyleDuration').toFixed(0)} ms, script ` +
                `${metric('ScriptDuration').toFixed(0)} ms, tasks ${metric('TaskDuration').toFixed(0)} ms`);
    await tab.send('Performance.disable');
    return [];
  }
  failures.push(...(await tab.evaluate(call(checkRenderedPage, true))).map((f) => `1280 px: ${f}`));
  await tab.screenshot(path.replace(/\.html$/, '-1280.png'), 1280, 900);
  failures.push(...(await tab.evaluate(call(checkScripts))).map((f) => `scripts: ${f}`));

  await tab.width(400);
  await tab.load(url);
  failures.push(...(await tab.evaluate(call(checkRenderedPage, true))).map((f) => `400 px: ${f}`));
  await tab.screenshot(path.replace(/\.html$/, '-400.png'), 400, 1800);

  await tab.width(1280);
  await tab.send('Emulation.setScriptExecutionDisabled', { value: true });
  await tab.load(url, false);
  await tab.send('Emulation.setScriptExecutionDisabled', { value: false });
  // The check itself runs as a DevTools evaluation, which the switch does not stop; the page's
  // own script did not run, so its filter boxes are still hidden.
  failures.push(...(await tab.evaluate(call(checkRenderedPage, false))).map((f) => `no scripts: ${f}`));

  failures.push(...tab.problems);
  const others = tab.requests.filter((r) => r !== url && r !== 'about:blank');
  if (others.length) failures.push(`network requests: ${others.join(', ')}`);
  const size = statSync(path).size;
  console.log(`${name}: ${size} bytes, load ${loads[4].toFixed(0)} ms (median of 9, ` +
              `${loads[0].toFixed(0)} to ${loads[8].toFixed(0)}), first contentful paint ` +
              `${paint.toFixed(0)} ms`);
  return failures;
}

const browser = new Browser();
let failed = false;
try {
  for (const name of pages) {
    const failures = await checkPage(browser, name);
    for (const f of failures) console.log(`  FAIL ${name}: ${f}`);
    failed ||= failures.length > 0;
  }
} catch (error) {
  console.log(`FAIL: ${error.message}`);
  failed = true;
} finally {
  await browser.close();
}
console.log(failed ? 'Report pages failed in chromium.' : 'Report pages passed in chromium.');
process.exit(failed ? 1 : 0);
