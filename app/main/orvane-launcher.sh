#!/bin/sh
# Starts the installed orvane with the content installed beside it (the prefix may be moved as a whole).
prefix=$(dirname "$(dirname "$(readlink -f "$0")")")
ORVANE_BUNDLE_DIR=${ORVANE_BUNDLE_DIR:-$prefix/share/orvane}
export ORVANE_BUNDLE_DIR
exec "$prefix/libexec/orvane/orvane" "$@"
