import type { AuditResult, NetConnection } from '../../api/types';

/** What a connection means to the user: worth a look, plain traffic out, or inside this computer. */
export type ConnectionTone = 'warn' | 'neutral' | 'calm';

/** The address part of "a.b.c.d:port" or "[v6]:port", brackets removed. */
function addressOf(endpoint: string): string {
  const colon = endpoint.lastIndexOf(':');
  const address = colon < 0 ? endpoint : endpoint.slice(0, colon);
  return address.startsWith('[') && address.endsWith(']') ? address.slice(1, -1) : address;
}

export function isLoopback(endpoint: string): boolean {
  const a = addressOf(endpoint).toLowerCase();
  return a.startsWith('127.') || a === '::1' || a.startsWith('::ffff:127.') || a === 'localhost';
}

const isListening = (c: NetConnection) => c.state.toUpperCase().startsWith('LISTEN');

/**
 * A listener on any address but loopback takes connections from other computers: worth a look.
 * Anything with both ends on this computer is calm; an established connection out is ordinary.
 */
export function connectionTone(c: NetConnection): ConnectionTone {
  if (isListening(c)) return isLoopback(c.local) ? 'calm' : 'warn';
  return isLoopback(c.local) && isLoopback(c.remote) ? 'calm' : 'neutral';
}

/** Every row the host listed: the full list of a newer host, else the older twelve. */
export const connectionRows = (audit: AuditResult): NetConnection[] => audit.connections ?? audit.netConnections;
