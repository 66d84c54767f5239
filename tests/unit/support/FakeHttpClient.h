// An HTTP client without a network, for tests whose point is what the jobs do with a
// transfer's outcome, not the transfer: each GET answers from a table of scripted responses,
// and every connect and request is recorded with the settings it was made with.  Installed as
// the process's client factory (http::SetClientFactory) for the life of a TFakeHttp.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/Client.h"

namespace vantor::testkit {

// The answer to one address.
struct TFakeResponse {
  std::vector<std::string> Pieces;  // the body, handed to the sink piece by piece
  // Raised as http::Error once the pieces are delivered: with pieces, a transfer that broke
  // off; without, an error status (its status line) before any body.
  std::optional<std::string> Error;
  std::map<std::string, std::string> Headers;  // known once the first piece arrives
};

struct TFakeRequest {
  std::string Url;
  http::ProxyParams Proxy;
  http::RequestParams Request;
};

class TFakeHttp {
 public:
  TFakeHttp();
  ~TFakeHttp();
  TFakeHttp(const TFakeHttp&) = delete;
  TFakeHttp& operator=(const TFakeHttp&) = delete;

  // By address as Get receives it; an address without an entry answers
  // "HTTP/1.1 404 Not Found".
  std::map<std::string, TFakeResponse> Responses;
  // Connect raises this as http::Error.
  std::optional<std::string> ConnectError;
  // Connect returns, but the client does not count as connected.
  bool ConnectionRefusedSilently = false;

  std::vector<std::pair<std::string, int>> Connects;
  std::vector<TFakeRequest> Requests;
};

}  // namespace vantor::testkit
