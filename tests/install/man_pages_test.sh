#!/usr/bin/env bash
# The generated manual pages, read as bytes (as they are installed): the Chinese name is there in
# UTF-8 and not as question marks, and each page has the sections beyond --help.
#
#   man_pages_test.sh MAN_DIR   (the folder of the gzipped pages the build made)
set -uo pipefail
dir="$1"
failed=0

page_text() {
  if [ ! -f "$dir/$1.1.gz" ]; then
    echo "missing: $dir/$1.1.gz (build the tovalin-man-pages target)" >&2
    return 1
  fi
  gzip -dc "$dir/$1.1.gz"
}

expect() {  # page, fixed text
  local text
  text=$(page_text "$1") || { failed=1; return; }
  if ! grep -qF -- "$2" <<<"$text"; then
    echo "$1.1: no \"$2\"" >&2
    failed=1
  fi
}

refuse() {  # page, fixed text
  local text
  text=$(page_text "$1") || { failed=1; return; }
  if grep -qF -- "$2" <<<"$text"; then
    echo "$1.1: holds \"$2\"" >&2
    failed=1
  fi
}

expect tovalin "Tovalin 澜页"
refuse tovalin "??"
for section in READING KEYS SETTINGS ENVIRONMENT FILES '"EXIT STATUS"' EXAMPLES; do
  expect tovalin ".SH $section"
done
for text in TOVALIN_TOPIC_URL TOVALIN_ANNOUNCE_URL TOVALIN_LOAD_AT_START TOVALIN_STATUS_ECHO \
            TOVALIN_TEST_WAIT_DIVISOR SSL_CERT_FILE SSL_CERT_DIR tovalin/tovalin.ini PageDown; do
  expect tovalin "$text"
done
for tool in tovalin-export tovalin-get tovalin-sample-site; do
  refuse "$tool" "??"
  expect "$tool" ".SH EXAMPLES"
done
expect tovalin-export "Exit status"
expect tovalin-get ".SH \"EXIT STATUS\""
expect tovalin-sample-site ".SH \"EXIT STATUS\""
exit "$failed"
