/** Alt+Space, or Ctrl/Meta with K in either case: the Quick-Inspect shortcut. */
export function isQuickInspectShortcut(
  e: Pick<KeyboardEvent, 'key' | 'code' | 'altKey' | 'ctrlKey' | 'metaKey'>,
): boolean {
  if (e.altKey && (e.code === 'Space' || e.key === ' ')) return true;
  return (e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'k';
}
