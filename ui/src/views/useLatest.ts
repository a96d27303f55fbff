import { useCallback, useEffect, useRef } from 'react';

/**
 * A getter of the latest value: handlers that finish after an await write their messages in
 * the language of that later moment, not of their start.
 */
export function useLatest<T>(value: T): () => T {
  const ref = useRef(value);
  useEffect(() => {
    ref.current = value;
  }, [value]);
  return useCallback(() => ref.current, []);
}
