// Test helper: runs an expression in the page of the real window through
// WebKitGTK's remote inspector (the program started with
// WEBKIT_INSPECTOR_HTTP_SERVER=<host:port>), the way a developer's inspector
// console would. Prints the value as JSON; exits 1 when it throws or times out.
//   node --experimental-websocket page_eval.mjs <host:port> <timeout-ms> <expression>
const [hostPort, limitText, expression] = process.argv.slice(2);
const deadline = Date.now() + Number(limitText);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function fail(text) {
  console.error(text);
  process.exit(1);
}

// The inspector lists its targets on its start page; wait for the view's.
async function findTarget() {
  while (Date.now() < deadline) {
    try {
      const listing = await (await fetch(`http://${hostPort}/`)).text();
      const found = /\/socket\/\d+\/\d+\/WebPage/.exec(listing);
      if (found) return found[0];
    } catch {
      // not listening yet
    }
    await sleep(200);
  }
  return fail('the inspector listed no page in time');
}

const socketPath = await findTarget();
const socket = new WebSocket(`ws://${hostPort}${socketPath}`);
let nextId = 1;
let pageTarget = null;
const replies = new Map();

// A page's commands travel wrapped for its current page target.
function send(method, params) {
  const id = ++nextId;
  const reply = new Promise((resolve) => replies.set(id, resolve));
  socket.send(
    JSON.stringify({
      id: ++nextId,
      method: 'Target.sendMessageToTarget',
      params: { targetId: pageTarget, message: JSON.stringify({ id, method, params }) },
    }),
  );
  return reply;
}

const targetReady = new Promise((resolve) => {
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.method === 'Target.targetCreated' && message.params.targetInfo.type === 'page') {
      pageTarget = message.params.targetInfo.targetId;
      resolve();
    } else if (message.method === 'Target.dispatchMessageFromTarget') {
      const inner = JSON.parse(message.params.message);
      replies.get(inner.id)?.(inner);
      replies.delete(inner.id);
    }
  };
});
socket.onerror = () => fail('the inspector connection failed');

async function run() {
  await targetReady;
  // The inspector's evaluate does not wait for a promise; awaitPromise does.
  let reply = await send('Runtime.evaluate', { expression, returnByValue: false });
  if (reply.error) return reply;
  const first = reply.result.result;
  if (!reply.result.wasThrown && first.type === 'object' && first.className === 'Promise') {
    reply = await send('Runtime.awaitPromise', { promiseObjectId: first.objectId, returnByValue: true });
  } else if (!reply.result.wasThrown && first.objectId) {
    reply = await send('Runtime.callFunctionOn', {
      objectId: first.objectId,
      functionDeclaration: 'function () { return this; }',
      returnByValue: true,
    });
  }
  return reply;
}

const reply = await Promise.race([run(), sleep(Math.max(deadline - Date.now(), 0)).then(() => null)]);
socket.close();
if (reply === null) fail('no answer from the page in time');
if (reply.error) fail(`inspector error: ${JSON.stringify(reply.error)}`);
const { result, wasThrown } = reply.result;
if (wasThrown) fail(`the page threw: ${result.description ?? JSON.stringify(result)}`);
console.log(JSON.stringify(result.value ?? null));
process.exit(0);
