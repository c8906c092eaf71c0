// node check.mjs FOLDER: serves FOLDER (the sheets, ref/ and node_modules/) on 127.0.0.1, loads
// each sheet in Phaser and in PixiJS under Debian's Chromium, and fails on any pixel that does
// not land where `export --canvas image` put it, and on any warning or error in the console.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

const folder = process.argv[2];
const cases = process.argv.slice(3);  // ENGINE:SHEET.json, or apng:FILE.png:IMAGE
const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.json': 'application/json', '.png': 'image/png' };

const server = createServer(async (request, response) => {
  const path = normalize(decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname));
  try {
    const body = await readFile(join(folder, path));
    response.writeHead(200, { 'Content-Type': types[extname(path)] || 'application/octet-stream' });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const port = server.address().port;

const executablePath = process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const browser = await chromium.launch({
  executablePath,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
});
let failed = false;
for (const testCase of cases) {
  const [engine, sheet, image] = testCase.split(':');
  const page = await browser.newPage();
  const console = [];
  page.on('console', (message) => {
    // Reading the pictures back (readPixels) is this check's own doing, not the engine's.
    if (message.text().includes('GPU stall due to ReadPixels')) return;
    if (message.type() === 'warning' || message.type() === 'error') console.push(`${message.type()}: ${message.text()}`);
  });
  page.on('requestfailed', (request) => console.push(`request failed: ${request.url()}`));
  page.on('response', (response) => {
    if (response.status() >= 400) console.push(`${response.status()}: ${response.url()}`);
  });
  page.on('pageerror', (error) => console.push(`page error: ${error.message}`));
  await page.goto(`http://127.0.0.1:${port}/engines.html?engine=${engine}&sheet=${sheet}&image=${image}`);
  const result = await page.evaluate(() => window.result);
  const problems = [...(result.error ? [result.error] : []), ...(result.mismatches || []), ...console];
  const summary = `${engine} ${sheet}: ${result.frames} frames, ${result.pixels} pixels, ${result.animations} animations`;
  if (problems.length > 0 || !result.frames) {
    failed = true;
    process.stdout.write(`FAIL ${summary}\n${problems.slice(0, 20).map((p) => `  ${p}\n`).join('')}`);
  } else {
    process.stdout.write(`ok   ${summary}\n`);
  }
  await page.close();
}
await browser.close();
server.close();
process.exit(failed ? 1 : 0);
