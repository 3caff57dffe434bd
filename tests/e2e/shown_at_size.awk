# Whether a Wayland client's log (WAYLAND_DEBUG=client) shows that the compositor has shown the
# size configured on line `from`: after it, the window's surface commits a buffer of that size
# (each side less than `within` pixels from it, 1 unless given), and then a frame callback of
# that surface is done: one asked for with that commit or, where Qt commits while an earlier
# callback is still awaited and asks for none, that one.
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
# A callback's id is used again once it is done, by frames and round trips alike.
/-> wl_surface[@#][0-9]+\.frame\(new id wl_callback/ {
  surface_of[object("wl_callback")] = object("wl_surface")
}
/\.sync\(new id wl_callback/ { delete surface_of[object("wl_callback")] }
NR > from && /-> wl_surface[@#][0-9]+\.attach\(wl_buffer/ {
  buffer = object("wl_buffer")
  if (buffer in width_of && near(width_of[buffer], wanted_w) && near(height_of[buffer], wanted_h))
    attached[object("wl_surface")] = 1
}
NR > from && !shown && /-> wl_surface[@#][0-9]+\.commit\(\)/ && attached[object("wl_surface")] {
  shown = object("wl_surface")
}
shown && !/->/ && /wl_callback[@#][0-9]+\.done\(/ && surface_of[object("wl_callback")] == shown {
  found = 1
  exit
}
END { exit !found }
