#pragma once
// A local HTTPS server (https_server.py) for one test: started on 127.0.0.1
// with the given certificate chain and key, stopped when the object goes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tls_test {

class https_server {
 public:
  // extra: further arguments such as "--status", "500", "--record", dir, "--hang", "--trickle".
  https_server(const std::string& cert, const std::string& key, const std::vector<std::string>& extra = {});
  ~https_server();
  https_server(const https_server&) = delete;
  https_server& operator=(const https_server&) = delete;

  int port() const { return port_; }
  // "https://127.0.0.1:<port>"
  std::string url() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string port_file_;
};

// A port on 127.0.0.1 where nothing listens.
int closed_port();

// What a server started with "--record <folder>" recorded, in arrival order:
// request line, headers, body.
std::vector<std::string> recorded_requests(const std::string& folder);

}  // namespace tls_test
