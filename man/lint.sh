#!/bin/sh
# lint.sh PAGE...: mandoc's checker on the pages, warnings included. scdoc begins every
# paragraph with .PP, also right after a heading, which mandoc reports as a paragraph
# macro it skips; those reports are left out, anything else fails.
out="$(mandoc -T lint -W warning "$@" 2>&1 | grep -v 'skipping paragraph macro')"
if [ -n "$out" ]; then
  printf '%s\n' "$out"
  exit 1
fi
