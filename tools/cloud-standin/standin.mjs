// A stand-in for the maker's cloud service: every endpoint the host and the page call, served
// over HTTPS on the loopback interface with a certificate from a local test authority.
// Plain Node, no packages.
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

export const defaults = {
  latestVersion: '1.0.0',
  latestRulePack: '2026.12.15.1',
  // A demonstration account, not a secret: override it with --demo-email / --demo-password.
  demoEmail: 'demo@corvane-vardel.example',
  demoPassword: 'vardel-demo',
  demoNickname: 'Demo Analyst',
  requiredToken: '',
  maxUploadBytes: 64 * 1024 * 1024,
};

// Makes (once) a test authority and a server certificate for 127.0.0.1 and localhost under dir.
// The openssl tool runs with an argument list, never through a shell.
export function makeCertificates(dir) {
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const files = { caFile: join(dir, 'ca.pem'), certFile: join(dir, 'server.pem'), keyFile: join(dir, 'server.key') };
  if (Object.values(files).every((f) => existsSync(f))) return files;
  const run = (args) => execFileSync('openssl', args, { cwd: dir, stdio: 'ignore' });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  run(['req', '-x509', ...ec, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '30', '-subj', '/CN=Vardel Stand-in Test CA']);
  run(['req', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj', '/CN=127.0.0.1']);
  writeFileSync(join(dir, 'server.ext'), 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n');
  run(['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
    '-out', 'server.pem', '-days', '30', '-extfile', 'server.ext']);
  return files;
}

const loopbackOrigin = /^https?:\/\/(127\.0\.0\.1|localhost|\[::1\])(:\d{1,5})?$/;

function sendJson(res, status, value, extra = {}) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(body), ...extra });
  res.end(body);
}

function sendHtml(res, title, text) {
  const body = `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title></head>` +
    `<body><h1>${title}</h1><p>${text}</p></body></html>`;
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > limit) {
        reject(Object.assign(new Error('upload too large'), { status: 413 }));
        req.destroy();
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// The first part named "file" of a multipart/form-data body: its file name (backslash escapes
// undone) and its bytes. null when the body holds no such part.
export function parseFilePart(contentType, body) {
  const m = /boundary=(?:"([^"]+)"|([^;\s]+))/i.exec(contentType || '');
  if (!m) return null;
  const delimiter = Buffer.from(`--${m[1] || m[2]}`);
  let pos = body.indexOf(delimiter);
  while (pos !== -1) {
    const headStart = pos + delimiter.length + 2; // past the delimiter's CRLF
    if (body.subarray(pos + delimiter.length, pos + delimiter.length + 2).toString() === '--') return null;
    const headEnd = body.indexOf('\r\n\r\n', headStart);
    if (headEnd === -1) return null;
    const next = body.indexOf(Buffer.concat([Buffer.from('\r\n'), delimiter]), headEnd + 4);
    if (next === -1) return null;
    const head = body.subarray(headStart, headEnd).toString('utf8');
    const disposition = /content-disposition:([^\r\n]*)/i.exec(head)?.[1] ?? '';
    if (/\bname="file"/.test(disposition)) {
      const fn = /filename="((?:[^"\\]|\\.)*)"/.exec(disposition);
      return { filename: fn ? fn[1].replace(/\\(.)/g, '$1') : '', data: body.subarray(headEnd + 4, next) };
    }
    pos = next + 2;
  }
  return null;
}

const lookalikeTlds = ['.zip', '.mov', '.top', '.xyz', '.icu', '.tk', '.click'];
const lureKeywords = ['login-verify', 'microsoft-auth', 'office365-reset', 'payroll-update', 'signin-verify', 'wallet-claim'];

// A dossier that depends on the target text alone, so tests can expect the same answer twice.
export function reconDossier(target) {
  const digest = createHash('sha256').update(target).digest();
  const lowered = target.toLowerCase();
  const factors = [];
  if (lowered.includes('xn--')) factors.push({ label: 'PUNYCODE', description: 'Internationalised lookalike domain label.' });
  if (lowered.startsWith('http://')) factors.push({ label: 'PLAINTEXT', description: 'Served without TLS.' });
  if (lowered.includes('@') && /^https?:\/\//.test(lowered)) factors.push({ label: 'USERINFO', description: "An '@' hides the real host." });
  const tld = lookalikeTlds.find((t) => lowered.includes(`${t}/`) || lowered.endsWith(t));
  if (tld) factors.push({ label: 'TLD', description: `High-abuse top-level domain ${tld}.` });
  const keyword = lureKeywords.find((k) => lowered.includes(k));
  if (keyword) factors.push({ label: 'LURE', description: `Credential lure keyword ${keyword}.` });
  const weights = { PUNYCODE: 45, PLAINTEXT: 20, USERINFO: 40, TLD: 25, LURE: 35 };
  const riskScore = Math.min(100, factors.reduce((s, f) => s + weights[f.label], 0) + (digest[0] % 10));
  const verdict = riskScore >= 60 ? 'MALICIOUS' : riskScore >= 25 ? 'SUSPICIOUS' : 'CLEAN';
  const asn = `AS${64496 + (digest[1] % 16)}`; // documentation range
  const ip = `203.0.113.${1 + (digest[2] % 254)}`; // documentation range
  return {
    target,
    riskScore,
    verdict,
    network: { asn, ip },
    asn,
    ip,
    tls: { version: lowered.startsWith('https://') ? 'TLS 1.3' : 'none' },
    riskFactors: factors,
  };
}

export const topics = [
  {
    id: 'topic-1001', title: 'Spotting double-extension attachments', category: 'Phishing',
    author: { nickname: 'Mira K.' }, repliesCount: 14, viewsCount: 920, createdAt: '2026-11-02T09:15:00Z',
    content: 'Invoices named invoice.pdf.exe keep arriving. Here is how the scanner flags them and what to tell users.',
    excerpt: 'Invoices named invoice.pdf.exe keep arriving.',
  },
  {
    id: 'topic-1002', title: 'Punycode lookalikes in QR codes', category: 'Links',
    author: { nickname: 'Theo V.' }, repliesCount: 6, viewsCount: 410, createdAt: '2026-11-09T17:40:00Z',
    content: 'Printed QR codes now point at xn-- domains. The link pre-check catches the prefix before the page opens.',
    excerpt: 'Printed QR codes now point at xn-- domains.',
  },
  {
    id: 'topic-1003', title: 'Rule pack 2026.11.17.1 notes', category: 'Rules',
    author: { nickname: 'Corvane Labs' }, repliesCount: 3, viewsCount: 1280, createdAt: '2026-11-17T14:00:00Z',
    content: 'Twenty-four rules, signed. Office macro and script dropper coverage widened.',
    excerpt: 'Twenty-four rules, signed.',
  },
];

// The request handler; options as in `defaults`.
export function createHandler(options = {}) {
  const o = { ...defaults, ...options };
  let submissions = 0;

  return async function handle(req, res) {
    const url = new URL(req.url, 'https://standin.invalid');
    const origin = req.headers.origin;
    const cors = {};
    if (origin && loopbackOrigin.test(origin)) {
      Object.assign(cors, {
        'Access-Control-Allow-Origin': origin,
        'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
        'Access-Control-Allow-Headers': 'Content-Type, Authorization',
        'Access-Control-Max-Age': '600',
        Vary: 'Origin',
      });
    }
    if (req.method === 'OPTIONS') {
      res.writeHead(origin && !cors['Access-Control-Allow-Origin'] ? 403 : 204, cors);
      res.end();
      return;
    }
    const route = `${req.method} ${url.pathname}`;
    try {
      switch (route) {
        case 'GET /api/v1/desktop/updates': {
          const channel = url.searchParams.get('channel') ?? '';
          const version = url.searchParams.get('version') ?? '';
          const rules = url.searchParams.get('rules') ?? '';
          const upToDate = version === o.latestVersion && rules === o.latestRulePack;
          return sendJson(res, 200, {
            upToDate,
            channel,
            latestVersion: o.latestVersion,
            latestRulePack: o.latestRulePack,
            message: upToDate
              ? `Verified latest release v${o.latestVersion} and rule pack v${o.latestRulePack}`
              : `Update available: release v${o.latestVersion}, rule pack v${o.latestRulePack}`,
          }, cors);
        }
        case 'POST /api/v1/analysis/upload': {
          if (o.requiredToken && req.headers.authorization !== `Bearer ${o.requiredToken}`) {
            return sendJson(res, 401, { error: 'A valid cloud access token is required.' }, cors);
          }
          const body = await readBody(req, o.maxUploadBytes);
          const part = parseFilePart(req.headers['content-type'], body);
          if (!part) return sendJson(res, 400, { error: 'Expected a multipart form with a "file" part.' }, cors);
          submissions += 1;
          const sha256 = createHash('sha256').update(part.data).digest('hex');
          return sendJson(res, 200, {
            submissionId: `sub-${sha256.slice(0, 12)}-${submissions}`,
            status: 'QUEUED',
            filename: part.filename,
            sha256,
            size: part.data.length,
            receivedAt: new Date().toISOString().replace(/\.\d+Z$/, 'Z'),
          }, cors);
        }
        case 'GET /api/v1/recon/inspect': {
          const target = (url.searchParams.get('target') ?? '').trim();
          if (!target) return sendJson(res, 400, { error: 'target is required' }, cors);
          return sendJson(res, 200, reconDossier(target), cors);
        }
        case 'POST /api/v1/auth/login': {
          let creds;
          try {
            creds = JSON.parse((await readBody(req, 65536)).toString('utf8'));
          } catch {
            return sendJson(res, 400, { error: 'Invalid request body.' }, cors);
          }
          if (creds?.email !== o.demoEmail || creds?.password !== o.demoPassword) {
            return sendJson(res, 401, { error: 'Invalid email or password.' }, cors);
          }
          return sendJson(res, 200, {
            user: { nickname: o.demoNickname, email: o.demoEmail },
            token: randomBytes(24).toString('hex'),
          }, cors);
        }
        case 'GET /api/v1/community/topics':
          return sendJson(res, 200, topics, cors);
        case 'GET /community':
          return sendHtml(res, 'Corvane Community', 'The stand-in cloud lists its topics at /api/v1/community/topics.');
        case 'GET /login':
          return sendHtml(res, 'Corvane Sign-in', 'Sign in with the demonstration account in the desktop client.');
        default:
          return sendJson(res, 404, { error: 'not found' }, cors);
      }
    } catch (err) {
      if (!res.headersSent) sendJson(res, err.status ?? 500, { error: err.message }, cors);
    }
  };
}

// Starts the service on 127.0.0.1; resolves to { server, origin, caFile }.
export function startStandin({ port = 8443, host = '127.0.0.1', certDir = join(here, '.certs'), ...options } = {}) {
  const certs = makeCertificates(certDir);
  const server = createServer({ key: readFileSync(certs.keyFile), cert: readFileSync(certs.certFile) }, createHandler(options));
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const { port: bound } = server.address();
      resolve({ server, origin: `https://${host}:${bound}`, caFile: certs.caFile });
    });
  });
}

function parseArgs(argv) {
  const names = { '--port': 'port', '--cert-dir': 'certDir', '--require-token': 'requiredToken',
    '--demo-email': 'demoEmail', '--demo-password': 'demoPassword' };
  const out = {};
  for (let i = 0; i < argv.length; i += 2) {
    const key = names[argv[i]];
    if (!key || argv[i + 1] === undefined) throw new Error(`unknown or incomplete option: ${argv[i]}`);
    out[key] = key === 'port' ? Number(argv[i + 1]) : argv[i + 1];
  }
  return out;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const { origin, caFile } = await startStandin(parseArgs(process.argv.slice(2)));
  console.log(`Cloud stand-in listening at ${origin}`);
  console.log(`Trust this test authority: ${caFile}`);
}
