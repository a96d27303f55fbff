export const APP_VERSION = '1.0.0';
export const BUILTIN_RULE_PACK_VERSION = '2026.11.17.1';
export const BUILTIN_RULE_COUNT = 24;

/** Short name of the in-page engine; the host's results use the same words. */
export const ENGINE_LABEL = 'VardelCore v1.0';

export const ENGINE_MODE_TEXT =
  `${ENGINE_LABEL} Local Engine · Rule Pack v${BUILTIN_RULE_PACK_VERSION} (${BUILTIN_RULE_COUNT} rules)`;
