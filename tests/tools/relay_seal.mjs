// Seals phone requests as the relay's phone page does, with an XChaCha20-
// Poly1305 implementation independent of the program's: reads one JSON
// object per line {"key": hex, "ad": text or "adHex": hex, "plain": text,
// "plainEncoding": "hex"?, "nonce": hex?} and
// writes the frame nonce | tag | ciphertext as base64url, one per line.
import { xchacha20poly1305 } from '@noble/ciphers/chacha.js';
import { randomBytes } from 'node:crypto';
import { createInterface } from 'node:readline';

const hex = (s) => Uint8Array.from(Buffer.from(s, 'hex'));
const rl = createInterface({ input: process.stdin });
for await (const line of rl) {
  if (!line.trim()) continue;
  const job = JSON.parse(line);
  const nonce = job.nonce ? hex(job.nonce) : Uint8Array.from(randomBytes(24));
  const ad = job.adHex !== undefined ? hex(job.adHex) : new TextEncoder().encode(job.ad);
  const plain = Buffer.from(job.plain, job.plainEncoding || 'utf8');
  const sealed = xchacha20poly1305(hex(job.key), nonce, ad).encrypt(Uint8Array.from(plain));
  // noble appends the tag; the frame puts it first.
  const ct = sealed.subarray(0, sealed.length - 16);
  const tag = sealed.subarray(sealed.length - 16);
  const frame = Buffer.concat([Buffer.from(nonce), Buffer.from(tag), Buffer.from(ct)]);
  process.stdout.write(frame.toString('base64url') + '\n');
}
