import type { LucideIcon } from 'lucide-react';
import { Activity, BookOpen, Globe, HardDrive, MessageSquare, Shield } from 'lucide-react';

export type ViewId = 'HOME' | 'TOOLS' | 'SERVICES' | 'COURSES' | 'COMMONS' | 'ABOUT';

export interface ViewEntry {
  id: ViewId;
  zh: string;
  en: string;
  icon: LucideIcon;
}

/** The navigation list, in the order the sidebar shows it. */
export const VIEWS: readonly ViewEntry[] = [
  { id: 'HOME', zh: '病毒查杀与文件拆解', en: 'Antivirus & File Scan', icon: Shield },
  { id: 'TOOLS', zh: '系统体检与隔离区', en: 'PC Audit & Quarantine', icon: HardDrive },
  { id: 'SERVICES', zh: '网址与社交反诈核验', en: 'URL & Social Recon', icon: Globe },
  { id: 'COURSES', zh: '威胁解剖与防钓实训', en: 'Threat Academy', icon: BookOpen },
  { id: 'COMMONS', zh: '安全社区实时情报', en: 'Commons Intel', icon: MessageSquare },
  { id: 'ABOUT', zh: '账号同步与规则更新', en: 'Account & Updater', icon: Activity },
];
