#!/usr/bin/env bash
# Swaylet syncs its charms from a storage server of ours on 127.0.0.1 (run
# inside scripts/with-test-desktop.sh):
#  1. on start it syncs: the new charm's files appear in the cache and the menu
#     and the views are refreshed; the transfers and the star's drawing were
#     the helper process's, so libcurl, its TLS libraries and librsvg never
#     entered the program;
#  2. started again with that charm saved as the hanging one, it hangs it from
#     the cache at once, and the charm's new version on the server is picked up
#     by the next sync, hung, and the old version's folder removed.
set -euo pipefail
app="$1"
storage="$2"

# shellcheck source-path=SCRIPTDIR
source "$(dirname "${BASH_SOURCE[0]}")/test_storage.sh"
storage_test sync

# One version of a small SVG charm in the storage folder.
publish_charm() {
  local id="$1" version="$2" radius="$3"
  mkdir -p "$root/$id/$version"
  printf '{"schemaVersion": 1, "id": "%s", "name": "Sync Test Charm", "description": "",
  "origin": "", "artwork": {"kind": "svg", "path": "art.svg"}, "size": 40}\n' "$id" \
    >"$root/$id/$version/manifest.json"
  printf '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><circle cx="20" cy="20" r="%s" fill="#c93"/></svg>\n' \
    "$radius" >"$root/$id/$version/art.svg"
}

said() { grep -qF "$2" "$work/$1"; }

publish_charm sync-test-charm 1 12
start_storage "$storage"
export SWAYLET_CATALOG_SYNC_PERIOD=1

# 1. The first start syncs 5 s after launch.
start_swaylet app1.log
wait_until 30 "the charm's files in the cache" test -f "$cache/sync-test-charm/1/art.svg"
wait_until 10 "the menu and views refreshed" said app1.log "[swaylet] charms changed"
said app1.log "[swaylet] charm list updated; 0 new" ||
  { echo "no sync outcome line"; cat "$work/app1.log"; exit 1; }
grep -q "GET /swaylet-api/storage/v1/object/public/swaylet-packs/catalog.json 200" \
  "$work/storage.log" || { echo "the catalogue did not come through the relay"; exit 1; }
cmp -s "$root/sync-test-charm/1/art.svg" "$cache/sync-test-charm/1/art.svg" ||
  { echo "the cached picture differs from the served one"; exit 1; }
if grep -E 'libcurl|libssl|libcrypto|libgnutls|librsvg|libxml2' "/proc/$pid/maps"; then
  storage_fail "the transfers' or the SVG drawing's libraries are loaded in the program"
fi
stop_swaylet

# 2. Saved as the hanging charm, it hangs from the cache; a new version follows.
sed -i 's/"charm": "lucky-star"/"charm": "sync-test-charm"/' "$state"
grep -q '"charm": "sync-test-charm"' "$state" || { echo "could not save the charm"; exit 1; }
start_swaylet app2.log
publish_charm sync-test-charm 2 16
rm -rf "$root/sync-test-charm/1"
wait_until 30 "the new version reloaded" \
  said app2.log "[swaylet] sync-test-charm has a new version; reloading it"
wait_until 10 "the new version's files" test -f "$cache/sync-test-charm/2/art.svg"
[[ ! -e "$cache/sync-test-charm/1" ]] || { echo "the old version was kept"; exit 1; }
grep -q '"charm": "sync-test-charm"' "$state" || { echo "the saved charm changed"; exit 1; }
kill -0 "$pid" || { echo "swaylet ended"; exit 1; }
echo "swaylet synced its charms: first sync, cached start and a new version"
