'use strict';
// Answering and reading over Node's HTTP, shared by the public API and the
// admin interface.

function sendText(res, status, text, headers = {}) {
  const body = `${text}\n`;
  res.writeHead(status, {
    'Content-Type': 'text/plain; charset=utf-8',
    'Content-Length': Buffer.byteLength(body),
    ...headers,
  });
  res.end(body);
}

function sendJSON(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(body),
  });
  res.end(body);
}

// Answers before the body was read: the connection is closed afterwards,
// and what the client still sends is read and dropped for a while, so that it
// sees the answer instead of a reset connection.
function refuseBeforeBody(req, res, status, text, headers = {}) {
  sendText(res, status, text, { Connection: 'close', ...headers });
  let dropped = 0;
  const stop = () => req.socket.destroy();
  const timer = setTimeout(stop, 2000);
  timer.unref();
  req.on('data', (chunk) => {
    dropped += chunk.length;
    if (dropped > 64 * 1024 * 1024) stop();
  });
  req.on('end', () => clearTimeout(timer));
  req.on('error', () => {});
  req.resume();
}

function readBody(req, limit) {
  return new Promise((resolve) => {
    const chunks = [];
    let size = 0;
    let done = false;
    const finish = (result) => {
      if (!done) {
        done = true;
        resolve(result);
      }
    };
    req.on('data', (chunk) => {
      if (done) return;
      size += chunk.length;
      if (size > limit) {
        req.removeAllListeners('data');
        finish({ tooLarge: true });
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => finish({ body: Buffer.concat(chunks) }));
    req.on('error', () => finish({ aborted: true }));
    req.on('aborted', () => finish({ aborted: true }));
  });
}

module.exports = { sendText, sendJSON, refuseBeforeBody, readBody };
