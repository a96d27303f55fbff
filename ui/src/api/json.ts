export type JsonObject = Record<string, unknown>;

/** A JSON object in the narrow sense: not null and not a list. */
export const isObject = (v: unknown): v is JsonObject => typeof v === 'object' && v !== null && !Array.isArray(v);
