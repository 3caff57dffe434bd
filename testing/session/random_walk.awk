# A random walk of 20-px steps over the inside of the 653 x 634 window, as trace lines:
# `strokes` strokes of `moves` moves from (`x`, `y`) (326, 317 unless given), its random numbers
# those of walk number `walk`. Each stroke is pressed and released; with held=1 the walk goes on
# holding the button, pressed only where first=1, and never released. With corner=1 it keeps out
# of the window's top-left 100 x 100 pixels. Where it ended is written to the file `at` if given.
# Usage: awk -v strokes=S -v moves=M -v walk=W [-v x=X -v y=Y] [-v held=1 -v first=0|1]
#            [-v corner=1] [-v at=FILE] -f random_walk.awk
function inside(px, py) {
  return px >= 8 && px <= 644 && py >= 8 && py <= 625 && !(corner && px < 100 && py < 100)
}
BEGIN {
  srand(walk)
  if (x == "") { x = 326; y = 317 }
  for (s = 0; s < strokes; s++) {
    if (!held || first) printf "down 1 %d %d\n", x, y
    for (i = 0; i < moves; i++) {
      do {
        a = rand() * 6.2831853
        nx = int(x + 20 * cos(a) + 0.5); ny = int(y + 20 * sin(a) + 0.5)
      } while (!inside(nx, ny))
      x = nx; y = ny
      printf "move 1 %d %d\n", x, y
    }
    if (!held) printf "up 1 %d %d\n", x, y
  }
  if (at != "") print x, y > at
}
