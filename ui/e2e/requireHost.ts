// Without a host binary only half of the browser suite could run; say so instead of passing.
export default function requireHost(): void {
  if (process.env.CV_E2E_ONLY === 'no-host') return;
  if (!process.env.CV_HOST_BIN) {
    throw new Error(
      'CV_HOST_BIN is not set: point it at the built host (e.g. build/desktop/host/corvane-vardel), ' +
        'or run "npm run e2e:no-host" for the runs that need no host',
    );
  }
}
