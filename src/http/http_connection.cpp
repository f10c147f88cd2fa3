#include "http/http_connection.h"

#include "http/http_connection_impl.h"

namespace qb {

std::string StreamOps<boost::beast::tcp_stream>::localAddress(Stream& s) {
  namespace net = boost::asio;
  boost::beast::error_code error;
  net::ip::address address = s.socket().local_endpoint(error).address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
  }
  return error ? std::string() : address.to_string();
}

template class BasicHttpConnection<boost::beast::tcp_stream>;

}  // namespace qb
