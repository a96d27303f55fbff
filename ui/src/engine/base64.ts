const SLICE_BYTES = 32768;

/**
 * Standard Base64 of all bytes. The binary string is built in slices because spreading a
 * 32 MiB array into String.fromCharCode would exceed the engine's argument limit.
 */
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let start = 0; start < bytes.length; start += SLICE_BYTES) {
    const slice = bytes.subarray(start, start + SLICE_BYTES);
    binary += String.fromCharCode.apply(null, slice as unknown as number[]);
  }
  return btoa(binary);
}
