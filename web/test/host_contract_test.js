'use strict';
// The web host's HostPort contract (tests/host/host_port_contract.h) in
// headless Chromium: each case that the test page's module offers, on the
// real clock and on the virtual one, a page load each, the page playing the
// user as the program asks.
const test = require('node:test');
const assert = require('node:assert/strict');
const { serve, launch, open } = require('./browser.js');

const root = process.env.VORN_WEB_CONTRACT;
let browser, server, base;
test.before(async () => {
  ({ server, base } = await serve(root));
  browser = await launch();
});
test.after(async () => {
  await browser.close();
  server.close();
});

// Loads the page; resolves once it has run its case, or found it has none.
async function load(query, problems) {
  const page = await open(browser, `${base}host-contract.html${query}`, problems);
  // Past the 60 s pause that a missed Ctrl-C lets run out, so it shows as a result.
  await page.waitForFunction(() => window.vornContract && ['none', 'ended'].includes(vornContract.state),
                             { timeout: 120000 });
  return page;
}

test('every case of the contract on the web host, on the real clock and the virtual one', async (t) => {
  const problems = [];
  const listing = await load('', problems);
  const cases = await listing.evaluate(() => vornContract.cases);
  assert.equal(await listing.evaluate(() => vornContract.state), 'none');
  await listing.close();
  assert.deepEqual(problems, []);
  for (const shared of ['PastDeadlineOnlyCollects', 'CtrlCHaltsAtOnce']) {
    assert.ok(cases.some((c) => c.name === shared), `${shared} is offered`);
  }
  for (const clock of ['real', 'virtual']) {
    for (const c of cases) {
      await t.test(`${c.name}, ${clock} clock`, async (t) => {
        if (clock === 'virtual' && c.realClockOnly) {
          t.skip('a pause on the virtual clock never sleeps');
          return;
        }
        const problems = [];
        const page = await load(`?case=${c.name}${clock === 'virtual' ? '&virtual' : ''}`, problems);
        const result = await page.evaluate(() => vornContract.result);
        await page.close();
        assert.ok(result, 'the page ran no case');
        t.diagnostic(`exit code ${result.code}, notes "${result.notes}", ${result.seconds.toFixed(3)} s`);
        assert.deepEqual({ code: result.code, notes: result.notes, message: result.message },
                         { code: c.code, notes: c.notes, message: '' });
        if (c.withinS > 0) {
          assert.ok(result.seconds < c.withinS, `${result.seconds.toFixed(3)} s, where ${c.withinS} s at most`);
        }
        assert.deepEqual(problems, []);
      });
    }
  }
});
