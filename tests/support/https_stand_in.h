#pragma once
// A real HTTPS server on 127.0.0.1 with a CA made for this test run, standing
// in for the cloud. Register handlers on server() before start(); point an
// HttpClient at url() trusting caFile(). A handler that must hang (a cloud
// that does not answer) calls hold(): it returns when the time is up or when
// the stand-in stops, so tearing down never waits for it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace tradevane::test {

class HttpsStandIn {
 public:
  // Writes ca.pem into folder.
  explicit HttpsStandIn(const std::filesystem::path& folder);
  ~HttpsStandIn();
  HttpsStandIn(const HttpsStandIn&) = delete;
  HttpsStandIn& operator=(const HttpsStandIn&) = delete;

  httplib::SSLServer& server();
  void start();  // binds an unused port and waits until it serves
  void stop();

  int port() const { return port_; }
  std::string url() const;  // https://127.0.0.1:<port>
  const std::filesystem::path& caFile() const { return caFile_; }
  int requests() const { return requests_; }
  void countRequest() { ++requests_; }

  void hold(std::chrono::milliseconds time);

 private:
  std::filesystem::path caFile_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
};

}  // namespace tradevane::test
