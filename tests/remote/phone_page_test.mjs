// The phone page in headless Chromium (driven by puppeteer-core, with the
// system's chromium): against a scripted stand-in of the remote ("stub") or
// against the running program ("program"). Prints one line per case and
// exits non-zero on the first failure. Screenshots go to OUTDIR.
//
//   node phone_page_test.mjs stub BASE KEY OUTDIR
//   node phone_page_test.mjs program BASE KEY OUTDIR
import { createRequire } from 'node:module';
import { execSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tools/package.json'));
const puppeteer = require('puppeteer-core');

const [mode, base, key, outdir] = process.argv.slice(2);
const chromium = execSync('command -v chromium || command -v chromium-browser').toString().trim();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
function fail(text) { console.error('FAIL: ' + text); process.exit(1); }
function check(cond, text) { if (!cond) fail(text); }
async function control(body) {
  const r = await fetch(base + '/control/set', { method: 'POST', body: JSON.stringify(body) });
  check(r.ok, 'control');
}
async function recorded() { return (await fetch(base + '/control/get', { method: 'POST', body: 'null' })).json(); }
// Generous: the page shares the machine with the whole test suite.
async function until(page, fn, arg, what, ms = 60000) {
  try { await page.waitForFunction(fn, { timeout: ms, polling: 50 }, arg); } catch (e) { fail(what); }
}
const text = (page, sel) => page.$eval(sel, (e) => e.textContent);
const visible = (page, sel) => page.$eval(sel, (e) => !e.classList.contains('hidden') && e.offsetParent !== null);

const browser = await puppeteer.launch({
  executablePath: chromium,
  args: ['--no-sandbox', '--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const problems = [];
async function openPage(url, before) {
  const page = await browser.newPage();
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2 });
  page.on('dialog', async (d) => { problems.push('dialog: ' + d.message()); await d.dismiss(); });
  page.on('console', (m) => { if (/Content Security Policy|Refused/i.test(m.text())) problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  return page;
}
const shot = (page, name) => page.screenshot({ path: path.join(outdir, 'phone-' + name + '.png') });
const pageUrl = base + '/?k=' + encodeURIComponent(key);

const track = (n, extra = {}) => ({ title: 'Song ' + n, artist: 'Band ' + n, album: 'Platte', by: 'Band ' + n,
  id: '/music/song' + n + '.mp3', dur: 185 + n, cover: n % 2 === 0, queued: false, ...extra });
const baseState = { title: 'Sommernacht', artist: 'Die Ärzte der Straße', album: 'Köln', app: '', mode: 'Spektrum',
  lyric: '', coverKey: '', playing: true, radio: false, party: false, karaoke: false, skip: true, volCtl: true,
  visCtl: true, german: true, position: 61, duration: 200, radioDelay: 0, volume: 0.5, queue: [] };

if (mode === 'stub') {
  // Now playing, language switch, a hostile title shown as text.
  await control({ state: baseState });
  let page = await openPage(pageUrl);
  await until(page, () => document.getElementById('title').textContent === 'Sommernacht', null, 'no title');
  check(await text(page, '#sub') === 'Die Ärzte der Straße – Köln', 'artist and album line');
  check(await text(page, '#pos') === '1:01' && await text(page, '#dur') === '3:20', 'times');
  check(await page.evaluate(() => document.documentElement.lang) === 'de', 'German page');
  check(await text(page, '#tabNow span') === 'Läuft', 'German tab label');
  check(!(await visible(page, '#tabWish')), 'a wish tab outside party mode');
  await shot(page, 'now-de');
  await control({ state: { ...baseState, german: false } });
  await until(page, () => document.documentElement.lang === 'en' && document.querySelector('#tabNow span').textContent === 'Playing',
    null, 'the language switch did not reach the page', 2500);
  console.log('ok language switch');
  const hostile = '<img src=x onerror=alert(1)>';
  await control({ state: { ...baseState, title: hostile, queue: [{ title: hostile, artist: '<b>x</b>' }] } });
  await until(page, (t) => document.getElementById('title').textContent === t, hostile, 'hostile title not shown literally');
  check(await page.$$eval('#title *, #qItems img, #qItems b', (l) => l.length) === 0, 'markup from a title');
  const stream = '</script><script>alert(1)</script>';
  await control({ state: { ...baseState, radio: true, duration: 0, title: stream, artist: 'Radio Eins', album: '', radioDelay: 12 } });
  await until(page, (t) => document.getElementById('title').textContent === t, stream, 'stream title not shown literally');
  await until(page, () => document.getElementById('badge').textContent === '\u22120:12', null, 'no −0:12 for a station 12 s behind');
  check(!(await visible(page, '#seekRow')), 'a seek bar for a station');
  await shot(page, 'radio-behind');
  await control({ state: { ...baseState, radio: true, duration: 0, radioDelay: 3 } });
  await until(page, () => document.getElementById('badge').textContent === 'LIVE', null, 'no LIVE at 3 s behind');
  console.log('ok titles as text and the radio badge');

  // Skip locked: previous and next gone, seek bar dead, play kept.
  await control({ state: { ...baseState, skip: false } });
  await until(page, () => document.getElementById('prevBtn').classList.contains('hidden'), null, 'previous still shown');
  check(!(await visible(page, '#nextBtn')) && await visible(page, '#playBtn') && await visible(page, '#lock'), 'skip lock');
  check(await page.$eval('#seek', (e) => e.disabled), 'seek bar reacts while skip is locked');
  await shot(page, 'skip-locked');
  console.log('ok skip locked');
  let seen = await recorded();
  check(!seen.requests.some((r) => /^\/api\/(search|artists|albums)$/.test(r.path)), 'list requests outside party mode');
  await page.close();

  // A stored guest id of 7 characters is replaced by a new one of 16.
  page = await openPage(pageUrl, () => { try { if (!sessionStorage.getItem('seeded')) { localStorage.setItem('qv-guest', 'abc1234'); sessionStorage.setItem('seeded', '1'); } } catch (e) {} });
  await until(page, () => /^[a-km-np-z2-9]{16}$/.test(localStorage.getItem('qv-guest') || ''), null, 'the 7-character guest id was kept');
  const guestId = await page.evaluate(() => localStorage.getItem('qv-guest'));
  console.log('ok guest id replaced');

  // Party: browse, search with a stale answer dropped, the wish flow.
  const tracks = [track(1), track(2), track(3, { queued: true })];
  await control({ state: { ...baseState, party: true, limit: 2, queue: [] },
    artists: [{ name: 'Band 1', count: 3, cover: '/music/song2.mp3' }, { name: 'Ärzte', count: 1 }],
    albums: [{ name: 'Platte', artist: 'Band 1', year: '1999', count: 3, cover: '/music/song2.mp3' }],
    search: { so: [track(9, { title: 'Stale answer' })], son: tracks }, delay: { so: 1.2 }, cmdStatus: 204, commands: [], requests: [] });
  await until(page, () => !document.getElementById('tabWish').classList.contains('hidden'), null, 'no wish tab in party mode');
  await page.click('#tabWish');
  await until(page, () => document.querySelectorAll('#browse .scroller .tile').length === 3, null, 'no artists and albums at home');
  check(await page.$$eval('#browse .tile .t1', (l) => l.map((e) => e.textContent).join('|')) === 'Band 1|Ärzte|Platte', 'home rows');
  await shot(page, 'wish-home');
  await page.type('#q', 'so');
  await sleep(400);  // the "so" search is on its way and answers late
  await page.type('#q', 'n');
  await until(page, () => document.querySelectorAll('#browse .row').length === 3, null, 'no search results');
  await sleep(1300);
  check(!(await page.$eval('#browse', (e) => e.textContent.includes('Stale answer'))), 'a stale answer replaced the newer one');
  check(await page.$eval('#browse h2', (e) => e.textContent.includes('3')), 'track count heading');
  await shot(page, 'wish-search');
  console.log('ok search drops stale answers');
  // The first wish asks for the name.
  const plus = await page.$$('#browse .row .add');
  check(await plus[2].evaluate((b) => b.disabled), 'a queued track can be wished');
  await plus[0].click();
  await until(page, () => !document.getElementById('nameSheet').classList.contains('hidden'), null, 'no name sheet');
  await shot(page, 'name-sheet');
  await page.type('#nameIn', '  Mia \u0007 ');
  await page.click('#nameGo');
  await until(page, () => document.getElementById('toast').classList.contains('on'), null, 'no toast after the wish');
  seen = await recorded();
  const wishCmd = seen.commands.find((c) => c.a === 'enqueue');
  check(wishCmd && wishCmd.f === '/music/song1.mp3' && wishCmd.g === guestId && wishCmd.n === 'Mia', 'wish command: ' + JSON.stringify(seen.commands));
  check(await page.evaluate(() => localStorage.getItem('qv-name') === 'Mia' && localStorage.getItem('qv-asked') === '1'), 'name not stored');
  check(await plus[0].evaluate((b) => b.disabled), 'the wished track is not marked');
  await shot(page, 'wished');
  // At the limit: 429 names the limit and the "+" comes back; no name sheet now.
  await control({ cmdStatus: 429, cmdBody: '{"error":"limit","max":2}' });
  await until(page, () => !document.getElementById('toast').classList.contains('on'), null, 'the earlier toast stays');
  await plus[1].click();
  check(await page.$eval('#nameSheet', (e) => e.classList.contains('hidden')), 'the name was asked twice');
  await until(page, () => /\b2\b/.test(document.getElementById('toast').textContent) && document.getElementById('toast').classList.contains('on'), null, 'no limit toast');
  await until(page, () => !document.querySelectorAll('#browse .row .add')[1].disabled, null, 'the + did not come back');
  await shot(page, 'limit');
  console.log('ok wish flow with the name sheet and the limit');
  // Action sheet: the album opens with the track's "by".
  await control({ cmdStatus: 204, cmdBody: '' });
  await (await page.$$('#browse .row .tx'))[1].click();
  await until(page, () => !document.getElementById('sheet').classList.contains('hidden'), null, 'no action sheet');
  await shot(page, 'action-sheet');
  await page.click('#shAlbum');
  await until(page, () => document.querySelector('#browse .head .big') && document.querySelector('#browse .head .big').textContent === 'Platte', null, 'no album page');
  seen = await recorded();
  check(seen.requests.some((r) => r.path === '/api/search' && r.query.album === 'Platte' && r.query.artist === 'Band 2'), 'album page request');
  await shot(page, 'album-page');
  // The queue tab: own wishes and free wishes.
  await control({ state: { ...baseState, party: true, limit: 2,
    queue: [{ title: 'Song 1', artist: 'Band 1', id: '/music/song1.mp3', by: 'Mia', w: await page.evaluate(() => {
      let h = 0x811c9dc5; for (const b of new TextEncoder().encode(localStorage.getItem('qv-guest'))) { h ^= b; h = Math.imul(h, 0x01000193) >>> 0; }
      return h.toString(16).padStart(8, '0'); }) }, { title: 'Fremd', artist: 'X', by: 'Ben', w: '00000000' }] } });
  await page.click('#tabList');
  await until(page, () => document.querySelectorAll('#qItems .row').length === 2, null, 'no queue rows');
  const who = await page.$$eval('#qItems .who', (l) => l.map((e) => e.textContent));
  check(who[0] === 'Du' && who[1] === 'Ben', 'wisher labels ' + who);
  check(/1 von 2/.test(await text(page, '#meT')), 'free wishes: ' + await text(page, '#meT'));
  check(await text(page, '#cnt') === '2', 'queue badge');
  await shot(page, 'queue');
  console.log('ok queue tab');
  await page.close();

  // Relay mode: every request and image through the host page's carrier.
  await control({ state: { ...baseState, coverKey: 'c1', queue: [{ title: 'A', artist: 'B', id: '/music/song2.mp3' }] }, requests: [] });
  page = await openPage(base + '/relay.html', `
    window.__qvRelayCalls = [];
    window.__qvRelay = { key: ${JSON.stringify(key)}, request(method, url) {
      window.__qvRelayCalls.push(method + ' ' + url);
      return fetch(url, { method }).then(async (r) => ({ status: r.status, type: r.headers.get('content-type') || '',
        body: new Uint8Array(await r.arrayBuffer()) }));
    } };`);
  await until(page, () => document.getElementById('cover').src.startsWith('blob:'), null, 'relay cover not from an object address');
  await page.click('#tabList');
  await until(page, () => document.getElementById('foot').textContent.includes('Internet'), null, 'footer does not name the relay');
  await until(page, () => { const i = document.querySelector('#qItems img'); return i && i.src.startsWith('blob:'); }, null, 'relay thumbnail');
  const calls = await page.evaluate(() => window.__qvRelayCalls);
  check(calls.some((c) => c.startsWith('GET /api/state?k=')) && calls.some((c) => c.startsWith('GET /api/cover?k=')), 'relay calls ' + calls);
  await shot(page, 'relay-queue');
  console.log('ok relay mode');
  await page.close();
} else if (mode === 'relay') {
  // Relay mode end to end: a host page of the test's own hands every request
  // to a carrier that seals it with @noble/ciphers, passes it through the
  // fake relay to the program and opens the program's sealed reply.
  const { xchacha20poly1305 } = await import(require.resolve('@noble/ciphers/chacha.js'));
  const { randomBytes } = await import('node:crypto');
  const fs = await import('node:fs');
  const [keyHex, room, pageFile] = process.argv.slice(6);
  const relayKey = Uint8Array.from(Buffer.from(keyHex, 'hex'));
  const enc = new TextEncoder();
  let next = 0;
  async function carry(method, url) {
    const id = 'p' + (++next);
    const nonce = Uint8Array.from(randomBytes(24));
    const sealed = xchacha20poly1305(relayKey, nonce, enc.encode(room + '|req|' + id)).encrypt(enc.encode(method + ' ' + url + ' HTTP/1.1\r\nHost: relay\r\n\r\n'));
    const frame = Buffer.concat([Buffer.from(nonce), Buffer.from(sealed.subarray(sealed.length - 16)), Buffer.from(sealed.subarray(0, sealed.length - 16))]);
    await fetch(base + '/control/requests', { method: 'POST', body: JSON.stringify([{ id, phone: 'test', data: frame.toString('base64url') }]) });
    for (let i = 0; i < 200; i++) {
      const polls = await (await fetch(base + '/control/log')).json();
      for (const p of polls) {
        let replies = [];
        try { replies = JSON.parse(p.body).replies || []; } catch (e) {}
        const r = replies.find((x) => x.id === id);
        if (!r) continue;
        const f = Buffer.from(r.data, 'base64url');
        const ct = Buffer.concat([f.subarray(40), f.subarray(24, 40)]);
        const plain = Buffer.from(xchacha20poly1305(relayKey, f.subarray(0, 24), enc.encode(room + '|rep|' + id)).decrypt(ct));
        const nl = plain.indexOf(10);
        const [status, type] = plain.subarray(0, nl).toString('latin1').split(' ');
        return { status: Number(status), type: type || '', b64: plain.subarray(nl + 1).toString('base64') };
      }
      await sleep(100);
    }
    return { status: 0, type: '', b64: '' };
  }
  const host = '<script>window.__qvRelay={request:(m,u)=>window.qvCarry(m,u).then((r)=>({status:r.status,type:r.type,' +
    'body:Uint8Array.from(atob(r.b64),(c)=>c.charCodeAt(0))}))};</script>';
  const html = fs.readFileSync(pageFile, 'utf8').replace('<head>', '<head>' + host);
  const page = await browser.newPage();
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2 });
  page.on('dialog', async (d) => { problems.push('dialog: ' + d.message()); await d.dismiss(); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  await page.exposeFunction('qvCarry', carry);
  await page.setRequestInterception(true);
  page.on('request', (r) => {
    if (r.url().endsWith('/phone.html')) r.respond({ status: 200, contentType: 'text/html; charset=utf-8', body: html });
    else r.abort();  // the page itself loads nothing over the network in relay mode
  });
  await page.goto(base + '/phone.html', { waitUntil: 'domcontentloaded' });
  await until(page, () => document.getElementById('dot').className === 'ok' && document.getElementById('title').textContent !== 'Quorvant', null, 'no state through the relay', 15000);
  await page.click('#tabList');
  await until(page, () => document.getElementById('foot').textContent.length > 0, null, 'no footer');
  check(/Internet|internet/.test(await text(page, '#foot')), 'footer does not name the relay');
  await shot(page, 'relay-program');
  console.log('ok relay mode through the fake relay: ' + await text(page, '#title'));
  await page.close();
} else {
  // The running program: its now-playing screen, a hostile tag shown as text,
  // a wish with the name sheet, the limit of one.
  const page = await openPage(pageUrl);
  await until(page, () => document.getElementById('title').textContent !== 'Quorvant', null, 'no title from the program', 8000);
  await shot(page, 'program-now');
  console.log('ok program now playing: ' + await text(page, '#title'));
  await until(page, () => !document.getElementById('tabWish').classList.contains('hidden'), null, 'no wish tab');
  await page.click('#tabWish');
  await page.type('#q', 'onerror');
  await until(page, () => document.querySelectorAll('#browse .row').length === 1, null, 'hostile track not found');
  check(await page.$eval('#browse .row .t1', (e) => e.textContent) === '<img src=x onerror=alert(1)>', 'hostile title not literal');
  check(await page.$$eval('#browse img:not(.th)', (l) => l.length) === 0, 'markup from a tag');
  await page.click('#browse .row .add');
  await until(page, () => !document.getElementById('nameSheet').classList.contains('hidden'), null, 'no name sheet');
  await page.click('#noName');
  await until(page, () => document.getElementById('toast').classList.contains('on'), null, 'no wish toast');
  await until(page, () => [...document.querySelectorAll('#qItems .row .t1')].some((e) => e.textContent.includes('onerror')), null, 'wish not in the queue');
  await page.click('#tabList');
  await shot(page, 'program-queue');
  await page.click('#tabWish');
  await page.$eval('#q', (e) => { e.value = ''; });
  await page.type('#q', 'Zweiter');
  await until(page, () => document.querySelectorAll('#browse .row').length === 1, null, 'second track not found');
  await until(page, () => !document.getElementById('toast').classList.contains('on'), null, 'the wish toast stays');
  await page.click('#browse .row .add');
  await until(page, () => document.getElementById('toast').classList.contains('on') && /1/.test(document.getElementById('toast').textContent), null, 'no limit toast from the program');
  check(await page.$eval('#nameSheet', (e) => e.classList.contains('hidden')), 'the name was asked again');
  await shot(page, 'program-limit');
  console.log('ok program wish and limit');
  await page.close();
}
await browser.close();
if (problems.length) fail(problems.join('; '));
console.log('ok no dialog, no page error, no CSP report');
