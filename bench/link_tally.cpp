// Share of links the pre-check flags in one list (one link per line), as one line of figures:
//   <links> <not CLEAN> <MALICIOUS>
// Built twice: against today's check and, as link_tally_landed, against the check as it stood
// before it read hosts as a browser does; bench/link_lists.sh runs both over the same lists.
#include <cstdio>
#include <fstream>
#include <string>

#include "threats/url_precheck.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: link_tally LIST\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  long links = 0, flagged = 0, malicious = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    const auto v = host::threats::evaluateURLPrecheck(line);
    ++links;
    flagged += v.Verdict != "CLEAN";
    malicious += v.Verdict == "MALICIOUS";
  }
  std::printf("%ld %ld %ld\n", links, flagged, malicious);
  return 0;
}
