#!/usr/bin/env bash
# shown_at_size.awk on Wayland client logs made for it, as WAYLAND_DEBUG=client writes them:
# a resize is shown once a buffer of the configured size is committed and a frame callback of
# the window's surface is done after that, whether asked for with that commit or still awaited
# from before it (as Qt commits then, asking for none).
# Usage: shown_at_size_test.sh
set -euo pipefail
# shellcheck source-path=SCRIPTDIR/../../testing/session
source "$(dirname "$0")/../../testing/session/harness.sh"
awk_file=$(dirname "$0")/shown_at_size.awk
log=$(mktemp)
at_exit rm -f "$log"

# The log's lines before the configure: the window's surface, a frame awaited, a first buffer.
before='[1.0] {Default Queue}  -> wl_shm_pool#12.create_buffer(new id wl_buffer#20, 0, 1310, 1300, 5240, 1)
[1.1]  -> wl_surface#9.frame(new id wl_callback#30)
[1.2] {Default Queue}  -> wl_surface#9.attach(wl_buffer#20, 0, 0)
[1.3] {Default Queue}  -> wl_surface#9.commit()'
configure='[2.0] {Default Queue} xdg_toplevel#16.configure(1314, 1302, array[8])
[2.1] {Default Queue}  -> xdg_surface#15.ack_configure(7)'
new_buffer='[2.2] {Default Queue}  -> wl_shm_pool#12.create_buffer(new id wl_buffer#21, 0, 1314, 1302, 5256, 1)'

# judged EXPECTED(shown|not) LINES..., as a check: the lines after those of $before; the
# configure is the first that says configure(.
judged() {
  local expected=$1 got=not from
  printf '%s\n' "$before" "${@:2}" >"$log"
  from=$(grep -n -m1 'configure(' "$log" | cut -d: -f1)
  awk -v from="$from" -v within="${within:-1}" -f "$awk_file" "$log" && got=shown
  [ "$got" = "$expected" ] || fail "$got, expected $expected"
}

check "a frame asked for with the new buffer, done" judged shown "$configure" "$new_buffer" \
  '[2.3]  -> wl_surface#9.frame(new id wl_callback#31)' \
  '[2.4] {Default Queue}  -> wl_surface#9.attach(wl_buffer#21, 0, 0)' \
  '[2.5] {Default Queue}  -> wl_surface#9.commit()' \
  '[2.6] wl_callback#30.done(101)' '[2.7] wl_callback#31.done(117)'
check "the new buffer committed while a frame is awaited, which is done then" judged shown \
  "$configure" "$new_buffer" \
  '[2.4] {Default Queue}  -> wl_surface#9.attach(wl_buffer#21, 0, 0)' \
  '[2.5] {Default Queue}  -> wl_surface#9.commit()' '[2.6] wl_callback#30.done(101)'
check "a frame done before the new buffer is committed" judged not "$configure" \
  '[2.15] wl_callback#30.done(101)' "$new_buffer" \
  '[2.4] {Default Queue}  -> wl_surface#9.attach(wl_buffer#21, 0, 0)'
check "a buffer of the old size committed after the configure" judged not "$configure" \
  '[2.4] {Default Queue}  -> wl_surface#9.attach(wl_buffer#20, 0, 0)' \
  '[2.5] {Default Queue}  -> wl_surface#9.commit()' '[2.6] wl_callback#30.done(101)'
check "the new buffer attached, not yet committed" judged not "$configure" "$new_buffer" \
  '[2.4] {Default Queue}  -> wl_surface#9.attach(wl_buffer#21, 0, 0)' \
  '[2.6] wl_callback#30.done(101)'
check "a round trip's callback done, with a frame's id used again" judged not "$configure" \
  '[2.15] wl_callback#30.done(101)' '[2.16] wl_display#1.delete_id(30)' "$new_buffer" \
  '[2.4] {Default Queue}  -> wl_surface#9.attach(wl_buffer#21, 0, 0)' \
  '[2.5] {Default Queue}  -> wl_surface#9.commit()' \
  '[2.6]  -> wl_display#1.sync(new id wl_callback#30)' '[2.7] wl_callback#30.done(5)'
# Qt 6.4 at scale 2 rounds the window to the program's pixels, a device pixel from the size.
within=2 check "a device pixel more, at scale 2" judged shown \
  "$configure" '[2.2]  -> wl_shm_pool#12.create_buffer(new id wl_buffer#21, 0, 1314, 1303, 5256, 1)' \
  '[2.4] {Default Queue}  -> wl_surface#9.attach(wl_buffer#21, 0, 0)' \
  '[2.5] {Default Queue}  -> wl_surface#9.commit()' '[2.6] wl_callback#30.done(101)'
# Qt 6.11 may keep a larger buffer through a resize and give the surface its size by a viewport.
viewport='[1.05] {Default Queue}  -> wp_viewporter#7.get_viewport(new id wp_viewport#38, wl_surface#9)'
check "a larger buffer kept, the viewport set to the size" judged shown "$viewport" "$configure" \
  '[2.3] {Default Queue}  -> wp_viewport#38.set_destination(1314, 1302)' \
  '[2.4]  -> wl_surface#9.frame(new id wl_callback#31)' \
  '[2.5] {Default Queue}  -> wl_surface#9.attach(wl_buffer#20, 0, 0)' \
  '[2.6] {Default Queue}  -> wl_surface#9.commit()' '[2.7] wl_callback#31.done(117)'
check "the viewport set to the size, not yet committed" judged not "$viewport" "$configure" \
  '[2.3] {Default Queue}  -> wp_viewport#38.set_destination(1314, 1302)' \
  '[2.7] wl_callback#30.done(117)'
check "the viewport unset, the buffer of the old size" judged not "$viewport" \
  '[1.06] {Default Queue}  -> wp_viewport#38.set_destination(1314, 1302)' \
  '[1.07] {Default Queue}  -> wl_surface#9.commit()' "$configure" \
  '[2.3] {Default Queue}  -> wp_viewport#38.set_destination(-1, -1)' \
  '[2.6] {Default Queue}  -> wl_surface#9.commit()' '[2.7] wl_callback#30.done(117)'
# libwayland before 1.22 (Debian 12) names objects with @.
check "names with @" judged shown 'xdg_toplevel@16.configure(1314, 1302, array[8])' \
  ' -> wl_shm_pool@12.create_buffer(new id wl_buffer@21, 0, 1314, 1302, 5256, 1)' \
  ' -> wl_surface@9.frame(new id wl_callback@31)' ' -> wl_surface@9.attach(wl_buffer@21, 0, 0)' \
  ' -> wl_surface@9.commit()' 'wl_callback@31.done(101)'
