// The compiled part of Boost.Asio, with its TLS streams, built once here
// rather than in every file of the connection: those files see Asio's
// headers with BOOST_ASIO_SEPARATE_COMPILATION, which the http library sets
// for all its users (beastlib.cc does the same for Beast).
//
// Left out, as the program uses none of it: the strands, whose compiled part
// would give every run two more thread-local keys made before main. The
// header guards defined first keep their sources out of Asio's list.
#define BOOST_ASIO_DETAIL_IMPL_STRAND_SERVICE_IPP
#define BOOST_ASIO_DETAIL_IMPL_STRAND_EXECUTOR_SERVICE_IPP
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
