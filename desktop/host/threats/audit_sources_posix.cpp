#include "threats/system_audit.h"

namespace host::threats {

// Audits this system by running the Linux audit over its default sources.
void auditThisSystem(SystemAuditReport& report) { auditLinuxSources(defaultLinuxAuditSources(), report); }

}  // namespace host::threats
