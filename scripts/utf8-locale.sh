# Sourced by the other scripts. Tests and programs name files in UTF-8, and Wine maps Windows
# file names through the Unix locale's character set, so where the environment sets no UTF-8
# locale (a fresh machine has no LANG at all) what the scripts run gets C.UTF-8, which every
# Debian system has.
if [[ "$(locale charmap 2>/dev/null)" != "UTF-8" ]]; then
  export LC_ALL=C.UTF-8
fi
