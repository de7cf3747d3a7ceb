#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The chain's Prometheus files in packaging/prometheus as promtool sees them: the alerting rules load, their
# unit tests pass, every alert has a case where it fires, the rules ask for series and results the station
# writes, and the example configuration loads with the rules and the targets file copied where the README
# puts them. Works in a folder of its own; nothing is written beside the sources.
#   alert_rules_test.sh PROJECT_SOURCE_DIR
set -euo pipefail

SRC=$(cd "${1:?usage: alert_rules_test.sh PROJECT_SOURCE_DIR}" && pwd)
DIR="$SRC/packaging/prometheus"
RULES=sorvelin-alerts.yml
# scripts/deps.sh installs it, so its absence is a broken machine, not a reason to skip.
PROMTOOL=$(command -v promtool) || { echo "FAIL: promtool is missing (Debian package prometheus, scripts/deps.sh)" >&2; exit 1; }
"$PROMTOOL" --version 2>&1 | head -n1

WORK=$(mktemp -d "${TMPDIR:-/tmp}/sorvelin-alert-rules.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
mark=0
# Reports a group of checks: ok only when none of them failed since the last report.
ok() {
  if [ "$failures" -eq "$mark" ]; then echo "ok - $*"; else echo "not ok - $*"; fi
  mark=$failures
}
# promtool with its output kept, shown only when it fails.
promtool_ok() { # LOG ARGS...
  local log=$1; shift
  (cd "$WORK" && "$PROMTOOL" "$@") >"$log" 2>&1 || { sed 's/^/  /' "$log" >&2; return 1; }
}

cp "$DIR/$RULES" "$DIR/sorvelin-alerts.test.yml" "$WORK/"

promtool_ok "$WORK/check-rules.log" check rules "$RULES" || fail "promtool check rules $RULES"
ok "promtool check rules: $(grep -o '[0-9]* rules found' "$WORK/check-rules.log" || true)"

promtool_ok "$WORK/test-rules.log" test rules sorvelin-alerts.test.yml || fail "promtool test rules"
ok "promtool test rules"

# A rule without a case where it fires is only known not to fire.
alerts=$(sed -n 's/^ *- alert: *\([A-Za-z0-9]*\) *$/\1/p' "$DIR/$RULES")
[ -n "$alerts" ] || fail "no alert found in $RULES"
for alert in $alerts; do
  awk -v name="$alert" '
    $1 == "alertname:" && $2 == name { seen = NR }
    seen && NR == seen + 1 && $1 == "exp_alerts:" { found = 1 }
    END { exit !found }' "$DIR/sorvelin-alerts.test.yml" || fail "$alert never fires in sorvelin-alerts.test.yml"
done
ok "every alert fires in a test: $(echo $alerts)"

# The unit tests feed the rules whatever names they use, so a rule asking for a metric or a result the
# station never writes would pass them: hold the names against the code that writes the file.
METRICS_CPP="$SRC/src/Izleme/Metrics.cpp"
[ -f "$METRICS_CPP" ] || fail "no $METRICS_CPP to hold the rules' metric names against"
exprs=$(grep -v '^ *#' "$DIR/$RULES")
names=$(grep -oE '(^|[^:_a-z])sorvelin_[a-z_]+' <<<"$exprs" | sed 's/^[^s]*//' | sort -u)
[ -n "$names" ] || fail "no station metric in $RULES"
for name in $names; do
  grep -qF "\"$name\"" "$METRICS_CPP" || fail "$RULES asks for $name, which the station does not write"
done
results=$(grep -oE 'result="[^"]*"' <<<"$exprs" | sed 's/^result="//; s/"$//' | sort -u)
written=$(grep -F 'kResults[]' "$METRICS_CPP" || true)
for result in $results; do
  grep -qF "\"$result\"" <<<"$written" || fail "$RULES asks for result=\"$result\", which the station does not write"
done
grep -qF 'istasyon=' "$METRICS_CPP" || fail "the station no longer labels its metrics with istasyon"
ok "the rules' metrics and results are the station's: $(echo $names $results)"

# The example configuration with the files where the README copies them: /etc/prometheus/ becomes the
# work folder. A path that does not match a copied file is only a warning to promtool; here it fails.
ETC="$WORK/etc"
mkdir "$ETC"
cp "$DIR/$RULES" "$ETC/sorvelin-alerts.yml"
cp "$DIR/targets.example.yml" "$ETC/sorvelin-targets.yml"
sed "s#/etc/prometheus/#$ETC/#g" "$DIR/prometheus.example.yml" >"$ETC/prometheus.yml"
if promtool_ok "$WORK/check-config.log" check config "$ETC/prometheus.yml"; then
  if grep -E 'WARNING|FAILED' "$WORK/check-config.log" >&2; then
    fail "promtool check config warns about prometheus.example.yml"
  fi
  grep -qF "SUCCESS: 1 rule files found" "$WORK/check-config.log" || fail "prometheus.example.yml loads no rule file"
else
  fail "promtool check config prometheus.example.yml"
fi
ok "promtool check config: prometheus.example.yml with the rules and targets.example.yml"

# The scrape job's name is what the rules select on.
grep -qE '^ *- job_name: *"?sorvelin"?$' "$DIR/prometheus.example.yml" || fail "prometheus.example.yml has no job sorvelin"
grep -qF 'up{job="sorvelin"}' "$DIR/$RULES" || fail "$RULES no longer selects the job sorvelin"
ok "the example's scrape job is the one the rules watch"

[ "$failures" -eq 0 ] || { echo "alert rules: $failures failure(s)" >&2; exit 1; }
echo "alert rules: all checks passed"
