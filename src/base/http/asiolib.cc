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

// The functions every run calls before main (from the headers' static
// objects: the error categories, the TLS library's initialiser, the
// thread-local key of the call stack) come first, so they share the
// program's pages rather than each costing a page of its own.
#define BOOST_ASIO_SOURCE
#include <boost/asio/detail/config.hpp>
#include <boost/asio/detail/impl/posix_tss_ptr.ipp>
#include <boost/asio/impl/error.ipp>
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/detail/impl/openssl_init.ipp>
#include <boost/asio/ssl/impl/error.ipp>
#include <boost/asio/ssl/impl/src.hpp>
