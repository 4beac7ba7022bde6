#!/usr/bin/env node
// Parses one LRC file with the reference parsers clrc and lrc-kit and prints
// their timed lines as JSON: {"clrc": [[ms, text], ...], "lrckit": [...]},
// each list sorted by time (stable). Texts are trimmed, word stamps removed;
// the bytes are read as UTF-8 when valid, else as ISO-8859-1, without a BOM.
// The [offset:] tag (milliseconds) is applied as time - offset, clamped at 0,
// since neither parser applies it on parse.
// Usage: node lrc_reference.js FILE
'use strict';
const fs = require('fs');
const path = require('path');
const modules = path.join(__dirname, 'node_modules');
const clrc = require(path.join(modules, 'clrc'));
const { Lrc } = require(path.join(modules, 'lrc-kit'));

const bytes = fs.readFileSync(process.argv[2]);
let text;
try {
  text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
} catch (e) {
  text = new TextDecoder('latin1').decode(bytes);
}
if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);

const sortByTime = (list) => list.map((x, i) => [x, i]).sort((a, b) => a[0][0] - b[0][0] || a[1] - b[1]).map((x) => x[0]);
const shift = (ms, offsetMs) => Math.max(0, Math.round(ms - offsetMs));

// clrc splits at LF only and its line pattern stops at a CR, so it gets the
// text with CRLF made LF. parse() reads plain timed lines, parseEnhanced()
// the lines with word stamps (it calls the others invalid): both are merged.
const clrcText = text.replace(/\r\n/g, '\n');
const clrcPlain = clrc.parse(clrcText);
const clrcLines = clrc.parseEnhanced(clrcText).map((l, i) => (l.type === 'enhanced_lyric' ? l : clrcPlain[i]));
let clrcOffset = 0;
for (const l of clrcLines) if (l.type === 'metadata' && l.key === 'offset') clrcOffset = parseInt(l.value, 10) || 0;
const clrcOut = [];
for (const l of clrcLines) {
  if (l.type === 'lyric') clrcOut.push([shift(l.startMillisecond, clrcOffset), l.content.trim()]);
  else if (l.type === 'enhanced_lyric')
    clrcOut.push([shift(l.startMillisecond, clrcOffset), l.words.map((w) => w.content).join('').trim()]);
}

const kit = Lrc.parse(text, { enhanced: true });
const kitOffset = parseInt(kit.info.offset, 10) || 0;
const kitOut = kit.lyrics.map((l) => [shift(l.timestamp * 1000, kitOffset), l.content.trim()]);

process.stdout.write(JSON.stringify({ clrc: sortByTime(clrcOut), lrckit: sortByTime(kitOut) }) + '\n');
