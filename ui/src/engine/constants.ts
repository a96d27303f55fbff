export const APP_VERSION = '1.0.0';
export const BUILTIN_RULE_PACK_VERSION = '2026.11.17.1';
export const BUILTIN_RULE_COUNT = 24;

/** Names the engine in results, status texts and the updater; the host's results carry the same words. */
export const ENGINE_LABEL = 'Vardel C++20 Engine 1.0.0';

export const ENGINE_MODE_TEXT = `${ENGINE_LABEL} Local Engine · Rule Pack v${BUILTIN_RULE_PACK_VERSION} (${BUILTIN_RULE_COUNT} rules)`;
