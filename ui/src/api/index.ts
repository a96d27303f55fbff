import { browserClientDeps, LocalApiClient } from './client';
import { browserCloudDeps, CloudClient } from './cloud';
import { CLOUD_BASE_URL } from './config';

export { CLOUD_BASE_URL, CLOUD_DOMAIN } from './config';
export { PATH_SCAN_FAILED, PATH_SCAN_NEEDS_HOST, LocalApiClient } from './client';
export { CloudClient, SignInError } from './cloud';
export type * from './types';

/** The page's one client instance: its mode and token live as long as the page. */
export const localApi = new LocalApiClient(browserClientDeps());
export const cloudApi = new CloudClient(browserCloudDeps(CLOUD_BASE_URL));
