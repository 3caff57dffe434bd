# Whether a Wayland client's log (WAYLAND_DEBUG=client) shows that the compositor has shown the
# size configured on line `from`: after it, the window's surface commits that size (each side
# less than `within` pixels from it, 1 unless given), and then a frame callback of that surface
# is done: one asked for with that commit or, where Qt commits while an earlier callback is
# still awaited and asks for none, that one. A surface's size is its viewport's destination
# where one is set (Qt 6.11 may keep a larger buffer and set that), else its buffer's size over
# its buffer scale.
# Usage: awk -v from=LINE [-v within=PIXELS] -f shown_at_size.awk LOG; status 0 if shown.

BEGIN { if (within == "") within = 1 }

# The object named NAME#N (or NAME@N) on this line.
function object(name) { return match($0, name "[@#][0-9]+") ? substr($0, RSTART, RLENGTH) : "" }

# The numbers on this line after the text AFTER, into list: from list[1], or from list[2] where
# a separator comes first.
function numbers(after, list) {
  return split(substr($0, index($0, after) + length(after)), list, /[^0-9]+/)
}

function near(a, b) { return a - b < within && b - a < within }

NR == from {
  numbers("configure(", size)
  wanted_w = size[1]
  wanted_h = size[2]
}
/create_buffer\(new id wl_buffer/ {
  buffer = object("wl_buffer")
  numbers(buffer, made)  # offset, width, height, stride, format
  width_of[buffer] = made[3]
  height_of[buffer] = made[4]
}
/get_viewport\(new id wp_viewport/ { surface_of_viewport[object("wp_viewport")] = object("wl_surface") }

# What a surface is given takes effect at its next commit.
/-> wl_surface[@#][0-9]+\.attach\(wl_buffer/ { pending_buffer[object("wl_surface")] = object("wl_buffer") }
/-> wl_surface[@#][0-9]+\.set_buffer_scale\(/ {
  numbers("set_buffer_scale(", scale)
  pending_scale[object("wl_surface")] = scale[1]
}
/-> wp_viewport[@#][0-9]+\.set_destination\(/ {
  surface = surface_of_viewport[object("wp_viewport")]
  numbers("set_destination(", destination)
  # (-1, -1) unsets it.
  pending_destination[surface] = index($0, "set_destination(-1") ? "none" : destination[1] "x" destination[2]
}
/-> wl_surface[@#][0-9]+\.commit\(\)/ {
  surface = object("wl_surface")
  if (surface in pending_buffer) buffer_of[surface] = pending_buffer[surface]
  if (surface in pending_scale) scale_of[surface] = pending_scale[surface]
  if (surface in pending_destination) destination_of[surface] = pending_destination[surface]
  delete pending_buffer[surface]
  delete pending_scale[surface]
  delete pending_destination[surface]
  if (NR > from && !shown) {
    if (surface in destination_of && destination_of[surface] != "none") {
      split(destination_of[surface], committed, "x")
    } else if (buffer_of[surface] in width_of) {
      factor = surface in scale_of ? scale_of[surface] : 1
      committed[1] = width_of[buffer_of[surface]] / factor
      committed[2] = height_of[buffer_of[surface]] / factor
    } else {
      committed[1] = committed[2] = -within - 1
    }
    if (near(committed[1], wanted_w) && near(committed[2], wanted_h)) shown = surface
  }
}

# A callback's id is used again once it is done, by frames and round trips alike.
/-> wl_surface[@#][0-9]+\.frame\(new id wl_callback/ {
  surface_of_callback[object("wl_callback")] = object("wl_surface")
}
/\.sync\(new id wl_callback/ { delete surface_of_callback[object("wl_callback")] }
shown && !/->/ && /wl_callback[@#][0-9]+\.done\(/ && surface_of_callback[object("wl_callback")] == shown {
  found = 1
  exit
}
END { exit !found }
