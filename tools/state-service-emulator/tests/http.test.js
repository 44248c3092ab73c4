'use strict';
// What the emulator answers to requests that are not a well-formed, authorised
// GraphQL request, and the standard GraphQL answers to bad documents.

const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { startServer, post, gql, OTHER_KEY } = require('./helpers');
const { cliDocuments } = require('./documents');

let server;
test.before(async () => {
  server = await startServer(['--max-body-bytes', '65536']);
});
test.after(() => server.stop());

test('the bearer key is checked: missing, unknown or malformed keys get 401 in plain text', async () => {
  const body = { query: cliDocuments.organizations, variables: null };
  for (const [what, opts] of [
    ['no header', { key: null }],
    ['unknown key', { key: 'not-a-key' }],
    ['empty bearer', { key: '' }],
    ['other scheme', { key: null, headers: { Authorization: 'Basic dXNlcjpwYXNz' } }],
  ]) {
    const res = await post(server.url, body, opts);
    assert.equal(res.status, 401, what);
    assert.match(res.headers.get('content-type'), /^text\/plain/, what);
    assert.equal(res.json, null, `${what}: the body must not be JSON`);
    assert.doesNotMatch(res.text, /not-a-key/, `${what}: the key is never echoed`);
  }
  const ok = await gql(server.url, cliDocuments.organizations);
  assert.equal(ok.data.organizations[0].name, 'Demo Organization');
  const other = await gql(server.url, cliDocuments.organizations, null, { key: OTHER_KEY });
  assert.deepEqual(other.data.organizations.map((o) => o.name), ['Other Organization']);
});

test('bodies over the limit get 413, declared or streamed', async () => {
  const big = JSON.stringify({ query: `query { organizations { name } } #${'x'.repeat(70000)}` });
  const declared = await post(server.url, big);
  assert.equal(declared.status, 413);
  assert.match(declared.text, /too large/);

  // Chunked: no Content-Length, so the limit is found while reading.
  const chunked = await new Promise((resolve, reject) => {
    const { port } = new URL(server.url);
    const socket = net.connect(Number(port), '127.0.0.1', () => {
      socket.write('POST /public HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n' +
        `Authorization: Bearer ${require('./helpers').DEMO_KEY}\r\n\r\n`);
      const chunk = 'y'.repeat(16384);
      for (let i = 0; i < 6; i++) socket.write(`${chunk.length.toString(16)}\r\n${chunk}\r\n`);
    });
    let answer = '';
    socket.on('data', (d) => { answer += d; });
    socket.on('close', () => resolve(answer));
    socket.on('error', (err) => (answer ? resolve(answer) : reject(err)));
  });
  assert.match(chunked, /^HTTP\/1\.1 413 /);

  // The server is still there and answers normally.
  assert.ok((await gql(server.url, cliDocuments.organizations)).data);
});

test('malformed requests get 400 with a GraphQL errors list', async () => {
  for (const body of ['', '{"query": ', '[]', '{"variables": {}}', '{"query": 5}',
    '{"query": "{ cells { cellID } }", "variables": [1]}', '\u0000\u00ff',
    '{"query": "{ cells { cellID } }", "operationName": 3}']) {
    const res = await post(server.url, body);
    assert.equal(res.status, 400, JSON.stringify(body));
    assert.equal(typeof res.json.errors[0].message, 'string', JSON.stringify(body));
    assert.equal(res.json.data, undefined);
  }
});

test('other paths and methods are refused', async () => {
  const wrongPath = await fetch(`${server.url}/graphql`, { method: 'POST' });
  assert.equal(wrongPath.status, 404);
  const get = await fetch(`${server.url}/public`);
  assert.equal(get.status, 405);
  assert.equal(get.headers.get('allow'), 'POST');

  const { port } = new URL(server.url);
  const garbage = await new Promise((resolve, reject) => {
    const socket = net.connect(Number(port), '127.0.0.1', () => socket.write('NOT HTTP AT ALL\r\n\r\n'));
    let answer = '';
    socket.on('data', (d) => { answer += d; });
    socket.on('close', () => resolve(answer));
    socket.on('error', reject);
  });
  assert.match(garbage, /^HTTP\/1\.1 400 /);
  assert.ok((await gql(server.url, cliDocuments.organizations)).data);
});

test('invalid documents and variables get the standard GraphQL errors answer', async () => {
  const cases = [
    // [query, variables, expected first message]
    ['query { nosuch }', null, /Cannot query field "nosuch" on type "Query"/],
    ['query { organizations { name ', null, /Syntax Error/],
    ['mutation m { clusterExplode(id: 1) }', null, /Cannot query field "clusterExplode" on type "Mutation"/],
    ['query { organizations { ...unknownFields } }', null, /Unknown fragment "unknownFields"/],
    [cliDocuments.cluster, { id: 42 }, /Variable "\$id" got invalid value 42.*uuid: cannot convert number to UUID/],
    [cliDocuments.cluster, {}, /Variable "\$id" of required type "ObjectID!" was not provided/],
    [cliDocuments.clusters, { params: { terminated: 'no' } }, /Boolean cannot represent a non boolean value/],
    [cliDocuments.clusterPause, { input: { clusterID: 'f1c71897-9b86-4e56-8032-3f739a4e9906', x: 1 } },
      /Field "x" is not defined by type "ClusterPauseInput"/],
    ['query a { cells { cellID } } query b { cells { name } }', null,
      /Must provide operation name if query contains multiple operations/],
    [`{ ${'a '.repeat(6000)} }`, null, /Syntax Error: Document contains more tha[nt] 5000 tokens/],
    [`${'{ cells '.repeat(5000)}`, null, /Document nests deeper than 64 levels/],
    [`query q($a: ${'['.repeat(3000)}Int${']'.repeat(3000)}) { cells { cellID } }`, null,
      /Document nests deeper than 64 levels/],
  ];
  for (const [query, variables, expected] of cases) {
    const res = await post(server.url, { query, variables });
    assert.equal(res.status, 200, query.slice(0, 40));
    assert.ok(res.json.errors?.length, query.slice(0, 40));
    assert.match(res.json.errors[0].message, expected);
    assert.ok(res.json.data === undefined || res.json.data === null);
  }
});

test('with a certificate and key it serves HTTPS', async (t) => {
  const { execFileSync } = require('node:child_process');
  const https = require('node:https');
  const fs = require('node:fs');
  const path = require('node:path');
  const { startServer: start, tempDir, DEMO_KEY } = require('./helpers');
  const dir = tempDir();
  const cert = path.join(dir, 'cert.pem');
  const key = path.join(dir, 'key.pem');
  try {
    execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
      '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
      '-keyout', key, '-out', cert], { stdio: 'ignore' });
  } catch {
    t.skip('openssl is not available to make a certificate');
    return;
  }
  const tls = await start(['--tls-cert', cert, '--tls-key', key]);
  try {
    assert.match(tls.url, /^https:\/\/127\.0\.0\.1:\d+$/);
    const answer = await new Promise((resolve, reject) => {
      const req = https.request(`${tls.url}/public`, {
        method: 'POST',
        ca: fs.readFileSync(cert),
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${DEMO_KEY}` },
      }, (res) => {
        let body = '';
        res.on('data', (d) => { body += d; });
        res.on('end', () => resolve({ status: res.statusCode, body }));
      });
      req.on('error', reject);
      req.end(JSON.stringify({ query: cliDocuments.organizations, variables: null }));
    });
    assert.equal(answer.status, 200);
    assert.equal(JSON.parse(answer.body).data.organizations[0].name, 'Demo Organization');
  } finally {
    await tls.stop();
  }
});
