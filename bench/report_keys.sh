# The key scripts of the receipts reports' benchmarks (sourced, not run).

# receipts_keys DIR [NAME]: writes DIR/cash.keys and DIR/wud.keys (timekeeper sections)
# and DIR/cash1.keys and DIR/wud1.keys (one pass). Each saves the report to NAME
# (default: the name offered, REPORT01.TXT) without form feeds, with every default (all
# timekeepers, all clients, numeric order), OK, then the key wait and "N" for another.
# The sections runs keep the default timekeeper order (one section per timekeeper); the
# one-pass runs answer "N" to it.
receipts_keys() {
  local dir=$1 name=${2:-}
  # destination S, the name, no form feeds, display, headings, report date, the three
  # totals questions, no beginning (or cut-off) date:
  local head="S<Enter>${name}<Enter>N<Enter>""<Enter><Enter>""<Enter>""<Enter><Enter><Enter>""<Enter>"
  # numeric order, client range, frequency:
  local tail="<Enter><Enter><Enter><Enter>"
  # cash: no ending date, role, timekeeper range, timekeeper order; wud: role, range,
  # order, and all entries billed or not after the client questions.
  printf '%s\n' "${head}<Enter><Enter><Enter><Enter><Enter>${tail}Y<Enter><Enter>N<Enter>" >"$dir/cash.keys"
  printf '%s\n' "${head}<Enter><Enter><Enter><Enter>N<Enter>${tail}Y<Enter><Enter>N<Enter>" >"$dir/cash1.keys"
  printf '%s\n' "${head}<Enter><Enter><Enter><Enter>${tail}<Enter>Y<Enter><Enter>N<Enter>" >"$dir/wud.keys"
  printf '%s\n' "${head}<Enter><Enter><Enter>N<Enter>${tail}<Enter>Y<Enter><Enter>N<Enter>" >"$dir/wud1.keys"
}
