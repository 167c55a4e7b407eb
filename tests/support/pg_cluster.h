#pragma once
// A throwaway PostgreSQL cluster for the head-office tests: initdb in a
// temporary folder, the server on a free loopback port, run as an
// unprivileged user (the `postgres` account, or TRADEVANE_PG_USER, when the
// tests run as root) and stopped when the test program ends (or dies: the
// server is told to stop when its parent goes).
//
// A test that cannot get one fails; only TRADEVANE_SKIP_PG_TESTS=1 (for a
// developer without PostgreSQL) turns that into a skip, and never where CI
// is set: there a missing cluster always fails.
#include <optional>
#include <string>
#include <sys/types.h>

namespace tradevane::test {

class PgCluster {
 public:
  // The cluster of this test program, started on first use; nullptr when it
  // could not start (why() says why).
  static PgCluster* shared();
  static const std::string& why();
  // TRADEVANE_SKIP_PG_TESTS=1 outside CI (CI unset, empty, 0 or false).
  static bool mayBeSkipped();
  // Before the first shared(): a server that syncs to disk as a real one does
  // (the tests turn that off to save time; the benchmarks keep it).
  static void setDurable(bool durable);

  // A new, empty database and the address that reaches it as the cluster's
  // superuser, password included.
  std::string freshDatabase();
  std::string url(const std::string& database, const std::string& password) const;
  const std::string& password() const { return password_; }
  int port() const { return port_; }

  // Stops the server at once (as a crash or a pulled plug would) and starts
  // it again on the same port.
  void kill();
  void start();

  ~PgCluster();

 private:
  PgCluster() = default;
  bool init();
  std::string dir_;
  std::string bindir_;
  std::string runAs_;  // empty: as this process's user
  std::string password_;
  int port_ = 0;
  pid_t server_ = -1;
  int databases_ = 0;
};

// In a test body: fails (or skips when allowed) without a cluster.
#define TV_REQUIRE_PG(cluster)                                                                        \
  ::tradevane::test::PgCluster* cluster = ::tradevane::test::PgCluster::shared();                    \
  if (!cluster) {                                                                                    \
    if (::tradevane::test::PgCluster::mayBeSkipped())                                                 \
      GTEST_SKIP() << "no PostgreSQL: " << ::tradevane::test::PgCluster::why();                       \
    FAIL() << "the test PostgreSQL cluster did not start: " << ::tradevane::test::PgCluster::why();   \
  }

}  // namespace tradevane::test
