import type { Topic } from './types';

/** Shown whenever the community list cannot be loaded, so the view never stands empty. */
export const OFFLINE_TOPICS: readonly Topic[] = [
  {
    id: 'topic-112',
    title: 'Geek Lounge: automating subdomain-takeover detection through dangling DNS CNAME records',
    category: 'Geek Lounge',
    author: 'vardel_lab',
    repliesCount: 18,
    viewsCount: 640,
    createdAt: '2026-11-17',
    content:
      'Offline cached thread: audit every CNAME across your enterprise DNS zones and flag records that ' +
      'point at deprovisioned cloud storage buckets or app hosts. Attackers claim those names first and ' +
      'serve phishing pages from your own subdomains.',
    excerpt: '',
  },
  {
    id: 'topic-108',
    title: 'Weaponised .DOCM and .ONE attachments slipping past legacy mail gateways',
    category: 'Malware Analysis',
    author: 'sec_researcher',
    repliesCount: 12,
    viewsCount: 492,
    createdAt: '2026-11-16',
    content:
      'Offline cached thread: local static dissection still catches obfuscated AutoOpen macros. The rule ' +
      'CV_YARA_OFFICE_AUTOOPEN_MACRO fires on the vbaProject.bin stream and the AutoOpen / Document_Open ' +
      'triggers even when the macro body is packed.',
    excerpt: '',
  },
  {
    id: 'topic-104',
    title: 'Detection checklist: Permit2 and unlimited ERC-20 approval drainers',
    category: 'Web3 Security',
    author: 'chain_auditor',
    repliesCount: 9,
    viewsCount: 385,
    createdAt: '2026-11-15',
    content:
      'Offline cached thread: read every EIP-712 typed-data prompt before signing. An off-chain Permit2 ' +
      'signature with an unlimited amount and a far-off deadline hands the spender your whole balance.',
    excerpt: '',
  },
];
