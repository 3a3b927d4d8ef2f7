#!/usr/bin/env bash
# The runner's manual page, as help2man makes it from --help: the usual sections in the usual
# order, every form of the command in the synopsis, every paragraph a whole sentence (no text
# cut off by a blank line), and no warning from man or troff.
set -euo pipefail
page="$1"
fail() { echo "boids-headless(1): $*"; exit 1; }
roff="$(zcat "$page")"

sections="$(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' <<<"$roff" | paste -sd,)"
case "$sections" in
  "NAME,SYNOPSIS,DESCRIPTION,OPTIONS,EXIT STATUS,FILES,AUTHOR,SEE ALSO") ;;
  *) fail "sections $sections" ;;
esac

# The synopsis holds each form, the sweeps' among them, and nothing else.
synopsis="$(sed -n '/^\.SH SYNOPSIS/,/^\.SH/p' <<<"$roff" | grep -c '^\.B boids-headless$' || true)"
[ "$synopsis" -eq 7 ] || fail "$synopsis forms in the synopsis, not 7"
for form in 'sweep SWEEP.json --out TABLE.csv' 'sweep SWEEP.json --count' 'summarize TABLE.csv' 'aggregate RUNS.csv'; do
  sed -n '/^\.SH SYNOPSIS/,/^\.SH DESCRIPTION/p' <<<"$roff" | grep -qF -- "$form" \
    || fail "the synopsis lacks --$form"
done

# Every paragraph of the text ends a sentence: a paragraph that stops in the middle of one was
# split by a blank line.
text="$(zcat "$page" | groff -man -Tutf8 -P-cbou)"
sed -n '/^DESCRIPTION$/,/^FILES$/p' <<<"$text" | sed '$d' | awk '
  BEGIN { RS = ""; bad = 0 }
  !/[.]$/ { print "a paragraph stops mid-sentence:\n" $0; bad = 1 }
  END { exit bad }' || fail "see above"

warnings="$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1 || true)"
[ -z "$warnings" ] || fail "troff warnings: $warnings"
if command -v man > /dev/null; then
  warnings="$(man --warnings -l "$page" 2>&1 > /dev/null || true)"
  [ -z "$warnings" ] || fail "man --warnings: $warnings"
fi
echo "boids-headless(1): $sections; whole paragraphs; no warnings"
