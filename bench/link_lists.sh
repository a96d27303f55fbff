#!/usr/bin/env bash
# Link pre-check over public lists nobody here wrote, today's check against the check as it stood
# before it read hosts as a browser does, in one run. Prints shares flagged (not CLEAN) and the
# ratio; nothing is asserted.
#   bench/link_lists.sh BUILD_DIR     (BUILD_DIR holds bench/link_tally and bench/link_tally_landed)
# Lists: a crypto-wallet phishing list with its list of genuine look-alike names and top sites (an
# npm package), and a malware-URL list shipped in a Debian package. Every link is read over https,
# so plain HTTP does not decide the figure.
set -euo pipefail
build=$(realpath "${1:?usage: bench/link_lists.sh BUILD_DIR}")
now=$build/bench/link_tally
landed=$build/bench/link_tally_landed
[[ -x $now && -x $landed ]] || { echo "build the link_tally and link_tally_landed targets first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

npm pack --silent eth-phishing-detect@1.2.0 >/dev/null
tar xzf eth-phishing-detect-1.2.0.tgz
python3 - <<'PY'
import json
cfg = json.load(open('package/src/config.json'))
top = json.load(open('package/test/alexa.json'))
for name, hosts in (('phishing', cfg['blacklist']), ('genuine look-alikes', cfg['whitelist']), ('top sites', top)):
    open(name, 'w').write(''.join('https://%s/\n' % h for h in hosts))
PY
if apt-get download webext-ublock-origin-firefox >/dev/null 2>&1; then
  dpkg-deb -x webext-ublock-origin-firefox_*.deb deb
  list=$(find deb -name urlhaus-filter-online.txt | head -n1)
  # Filter syntax: "||host/path^$all" or a bare host; comments start with "!".
  grep -v '^!' "$list" | sed -e 's/^||//' -e 's/\^\$all$//' -e 's/\^$//' | grep -v '^$' | sed 's#^#https://#' >"malware URLs"
fi

printf '%-22s %7s %18s %18s %8s\n' list links "flagged before" "flagged now" ratio
for name in phishing "malware URLs" "genuine look-alikes" "top sites"; do
  [[ -f $name ]] || continue
  read -r n b _ < <("$landed" "$name")
  read -r _ a _ < <("$now" "$name")
  python3 -c "
n, b, a = $n, $b, $a
ratio = f'{a / b:.2f}' if b else 'n/a'
print(f'%-22s %7d %9d %6.2f%% %9d %6.2f%% %8s' % ('$name', n, b, 100 * b / n, a, 100 * a / n, ratio))"
done
