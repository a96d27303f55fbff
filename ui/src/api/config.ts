const DEFAULT_CLOUD_BASE_URL = 'https://cloud.corvane-vardel.example';

// A build setting shared with the host, which writes the same origin into its CSP.
export const CLOUD_BASE_URL: string = (
  (import.meta.env.VITE_CLOUD_BASE_URL as string | undefined) || DEFAULT_CLOUD_BASE_URL
).replace(/\/+$/, '');

/** The cloud's host name, as the interface names the service to the user. */
export const CLOUD_DOMAIN: string = new URL(CLOUD_BASE_URL).host;
