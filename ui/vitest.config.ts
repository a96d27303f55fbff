import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['src/**/*.test.{ts,tsx}'],
    environment: 'node',
    // CI may run these on a loaded 2-core machine, where a jsdom render or a digest on a worker
    // thread takes several times as long as on a quiet one; a hang still fails, only later.
    testTimeout: 20_000,
    expect: { poll: { timeout: 10_000 } },
  },
});
