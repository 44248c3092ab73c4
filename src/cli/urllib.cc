// Boost.URL built into the program from the library's own sources rather
// than linked from its archive. One of those sources includes <iostream>
// without using it, and in the archive that include costs every run a
// static initialiser that sets up the standard streams and the locale with
// all its facets, which the program never uses: it writes through its own
// Output. The header's guard, defined first, leaves the include out.
#define _GLIBCXX_IOSTREAM 1
#include <boost/url/src.hpp>
