import { useCallback, useEffect, useRef, useState } from 'react';

// A list the core hands out a page at a time: the first page whenever the
// key (the filters) changes, the next when the table nears its end. Only the
// answer to the latest filters is kept; a failed load keeps the list.
export function useCursorList<T, C>(
  key: string,
  fetch: (cursor: C | null) => Promise<{ rows: T[]; next: C | null }>,
  enabled = true,
) {
  const [rows, setRows] = useState<T[]>([]);
  const [next, setNext] = useState<C | null>(null);
  const [loading, setLoading] = useState(false);
  const generation = useRef(0);
  const fetchRef = useRef(fetch);
  fetchRef.current = fetch;

  const load = useCallback(async (cursor: C | null, mine: number) => {
    setLoading(true);
    try {
      const page = await fetchRef.current(cursor);
      if (mine !== generation.current) return;
      setRows((current) => (cursor === null ? page.rows : [...current, ...page.rows]));
      setNext(page.next);
    } catch (error) {
      console.error('Stock list load failed:', error);
    } finally {
      if (mine === generation.current) setLoading(false);
    }
  }, []);

  const reload = useCallback(() => {
    const mine = ++generation.current;
    setNext(null);
    void load(null, mine);
  }, [load]);

  useEffect(() => {
    if (!enabled) return;
    reload();
  }, [key, enabled, reload]);

  const more = useCallback(() => {
    if (next !== null && !loading) void load(next, generation.current);
  }, [next, loading, load]);

  return { rows, more, loading, reload, hasMore: next !== null };
}
