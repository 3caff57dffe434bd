#pragma once

#include <iosfwd>
#include <string_view>

namespace sketch {

// Feeds the events read from `in`, one a line ("down|move BUTTON SHIFT X Y"; blank lines and
// lines starting with '#' skipped), to a new sketch and writes every drawing call it makes to
// `out`, one a line. On the first bad line it writes what was wrong to `err`, reads no
// further and returns 2; a line is refused as soon as it is known to be bad, without waiting
// for its end, so that input that cannot be replayed ends however long it is. When the input
// cannot be read or the output cannot be written it says so on `err`, naming the input as
// `input_name`, and returns 1; otherwise it returns 0. Memory stays bounded however long a
// line of the input is.
int Replay(std::istream& in, std::ostream& out, std::ostream& err,
           std::string_view input_name = "the input");

}  // namespace sketch
