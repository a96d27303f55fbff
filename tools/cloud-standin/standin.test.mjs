import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { request } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { parseFilePart, startStandin } from './standin.mjs';

let dir;
let open;
let guarded;

function call(service, method, path, { headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = request(`${service.origin}${path}`, { method, headers, ca: readFileSync(service.caFile), timeout: 5000 }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let json;
        try { json = JSON.parse(text); } catch { json = undefined; }
        resolve({ status: res.statusCode, headers: res.headers, text, json });
      });
    });
    req.on('timeout', () => req.destroy(new Error('timed out')));
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

function form(filename, data, boundary = 'b0undary') {
  const escaped = filename.replace(/[\\"]/g, (c) => `\\${c}`);
  return {
    headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}` },
    body: Buffer.concat([
      Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${escaped}"\r\n` +
        'Content-Type: application/octet-stream\r\n\r\n'),
      data,
      Buffer.from(`\r\n--${boundary}--\r\n`),
    ]),
  };
}

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'cv-standin-'));
  open = await startStandin({ port: 0, certDir: join(dir, 'certs') });
  guarded = await startStandin({ port: 0, certDir: join(dir, 'certs'), requiredToken: 'tok-1' });
});

after(() => {
  open.server.close();
  guarded.server.close();
  rmSync(dir, { recursive: true, force: true });
});

describe('cloud stand-in', () => {
  it('answers the update query with the latest versions', async () => {
    const current = await call(open, 'GET', '/api/v1/desktop/updates?channel=stable&version=1.0.0&rules=2026.12.15.1');
    assert.equal(current.status, 200);
    assert.equal(current.json.upToDate, true);
    assert.equal(current.json.latestVersion, '1.0.0');
    assert.equal(current.json.latestRulePack, '2026.12.15.1');
    assert.equal(current.json.channel, 'stable');
    assert.match(current.json.message, /v2026\.12\.15\.1/);

    const old = await call(open, 'GET', '/api/v1/desktop/updates?channel=beta&version=0.9.0&rules=2025.01.01.1');
    assert.equal(old.json.upToDate, false);
    assert.equal(old.json.channel, 'beta');
  });

  it('accepts an upload and reports its hash and size', async () => {
    const data = Buffer.from([0x4d, 0x5a, 0x00, 0xff, 0x0d, 0x0a, 0x2d, 0x2d]);
    const res = await call(open, 'POST', '/api/v1/analysis/upload', form('we"ird\\name.exe', data));
    assert.equal(res.status, 200);
    assert.equal(res.json.sha256, createHash('sha256').update(data).digest('hex'));
    assert.equal(res.json.size, 8);
    assert.equal(res.json.filename, 'we"ird\\name.exe');
    assert.match(res.json.submissionId, /^sub-[0-9a-f]{12}-\d+$/);
  });

  it('requires the configured token on uploads', async () => {
    const upload = form('a.bin', Buffer.from('x'));
    for (const auth of [undefined, 'Bearer wrong']) {
      const headers = { ...upload.headers, ...(auth ? { Authorization: auth } : {}) };
      const res = await call(guarded, 'POST', '/api/v1/analysis/upload', { headers, body: upload.body });
      assert.equal(res.status, 401);
      assert.equal(typeof res.json.error, 'string');
    }
    const ok = await call(guarded, 'POST', '/api/v1/analysis/upload',
      { headers: { ...upload.headers, Authorization: 'Bearer tok-1' }, body: upload.body });
    assert.equal(ok.status, 200);
  });

  it('rejects an upload without a file part', async () => {
    const res = await call(open, 'POST', '/api/v1/analysis/upload',
      { headers: { 'Content-Type': 'application/json' }, body: '{}' });
    assert.equal(res.status, 400);
  });

  it('builds the same dossier for the same target', async () => {
    const target = encodeURIComponent('http://user@xn--pple-43d.top/login-verify');
    const a = await call(open, 'GET', `/api/v1/recon/inspect?target=${target}`);
    const b = await call(open, 'GET', `/api/v1/recon/inspect?target=${target}`);
    assert.equal(a.status, 200);
    assert.deepEqual(a.json, b.json);
    assert.equal(a.json.target, 'http://user@xn--pple-43d.top/login-verify');
    assert.equal(a.json.verdict, 'MALICIOUS');
    assert.equal(a.json.riskScore, 100);
    assert.equal(a.json.riskFactors.length, 5);
    assert.match(a.json.network.ip, /^203\.0\.113\.\d+$/);
    assert.equal(a.json.tls.version, 'none');

    const plain = await call(open, 'GET', `/api/v1/recon/inspect?target=${encodeURIComponent('https://example.com')}`);
    assert.equal(plain.json.verdict, 'CLEAN');
    assert.equal(plain.json.tls.version, 'TLS 1.3');
    assert.equal((await call(open, 'GET', '/api/v1/recon/inspect')).status, 400);
  });

  it('signs in the demonstration account only', async () => {
    const headers = { 'Content-Type': 'application/json' };
    const ok = await call(open, 'POST', '/api/v1/auth/login',
      { headers, body: JSON.stringify({ email: 'demo@corvane-vardel.example', password: 'vardel-demo' }) });
    assert.equal(ok.status, 200);
    assert.equal(ok.json.user.email, 'demo@corvane-vardel.example');
    assert.equal(typeof ok.json.user.nickname, 'string');
    assert.match(ok.json.token, /^[0-9a-f]{48}$/);

    const wrong = await call(open, 'POST', '/api/v1/auth/login',
      { headers, body: JSON.stringify({ email: 'demo@corvane-vardel.example', password: 'nope' }) });
    assert.equal(wrong.status, 401);
    assert.equal(wrong.json.error, 'Invalid email or password.');
    assert.equal((await call(open, 'POST', '/api/v1/auth/login', { headers, body: '{' })).status, 400);
  });

  it('lists community topics with the keys the page reads', async () => {
    const res = await call(open, 'GET', '/api/v1/community/topics');
    assert.equal(res.status, 200);
    assert.ok(Array.isArray(res.json) && res.json.length > 0);
    for (const t of res.json) {
      for (const key of ['id', 'title', 'category', 'repliesCount', 'viewsCount', 'createdAt', 'content', 'excerpt']) {
        assert.ok(key in t, key);
      }
      assert.equal(typeof t.author.nickname, 'string');
    }
  });

  it('allows the loopback origin, the login preflight included, and no other', async () => {
    const pre = await call(open, 'OPTIONS', '/api/v1/auth/login', {
      headers: { Origin: 'http://127.0.0.1:17420', 'Access-Control-Request-Method': 'POST',
        'Access-Control-Request-Headers': 'content-type' },
    });
    assert.equal(pre.status, 204);
    assert.equal(pre.headers['access-control-allow-origin'], 'http://127.0.0.1:17420');
    assert.match(pre.headers['access-control-allow-methods'], /POST/);
    assert.match(pre.headers['access-control-allow-headers'], /Content-Type/i);

    const get = await call(open, 'GET', '/api/v1/community/topics', { headers: { Origin: 'http://localhost:17421' } });
    assert.equal(get.headers['access-control-allow-origin'], 'http://localhost:17421');

    const foreign = await call(open, 'OPTIONS', '/api/v1/auth/login', { headers: { Origin: 'https://evil.example' } });
    assert.equal(foreign.status, 403);
    assert.equal(foreign.headers['access-control-allow-origin'], undefined);
  });

  it('serves the two web pages and 404 elsewhere', async () => {
    assert.match((await call(open, 'GET', '/login?client=desktop')).headers['content-type'], /text\/html/);
    assert.equal((await call(open, 'GET', '/community')).status, 200);
    const missing = await call(open, 'GET', '/api/v1/unknown');
    assert.equal(missing.status, 404);
    assert.equal(missing.json.error, 'not found');
  });
});

describe('multipart reading', () => {
  it('finds the file part among others and undoes escapes', () => {
    const body = Buffer.from('--xx\r\nContent-Disposition: form-data; name="note"\r\n\r\nhello\r\n' +
      '--xx\r\nContent-Disposition: form-data; name="file"; filename="a\\"b.txt"\r\n\r\nDATA\r\n--xx--\r\n');
    const part = parseFilePart('multipart/form-data; boundary=xx', body);
    assert.equal(part.filename, 'a"b.txt');
    assert.equal(part.data.toString(), 'DATA');
    assert.equal(parseFilePart('text/plain', body), null);
  });
});
