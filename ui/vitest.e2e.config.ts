import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    globalSetup: ['e2e/requireHost.ts'],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // A browser and a host share a loaded CI machine with the test runner: polls wait for what
    // the page shows for up to 20 s instead of the default second.
    expect: { poll: { timeout: 20_000 } },
  },
});
