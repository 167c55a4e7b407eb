/*
 * Checks how a requested path is turned into a stored page, a content type and a decision on
 * Brotli. The fixture compresses a handful of small files into the same kind of entries that the
 * lookup reads, and the tests share one such set. Requests go through findPage, and the entry it
 * returns is compared by path or unpacked again with decompressPage. The content type and
 * Accept-Encoding checks work on plain text and need no page set.
 */
#include "host/assets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tradevane::host {
namespace {

// A small page set made the way the build makes the real one.
class PageFixture {
 public:
  // Fills the set in two passes because the entries in pages_ point into the strings of packed_.
  // Taking the pointers while packed_ still grows would leave them dangling once the vector moves
  // its strings.
  explicit PageFixture(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [path, content] : files) {
      paths_.push_back(path);
      packed_.push_back(compressBrotli(content, 5));
      sizes_.push_back(content.size());
    }
    for (size_t i = 0; i < paths_.size(); ++i) {
      pages_.push_back({paths_[i], reinterpret_cast<const unsigned char*>(packed_[i].data()), packed_[i].size(), sizes_[i]});
    }
  }
  // The compressed bytes stay owned by the fixture, so it must outlive whatever is found in the
  // set.
  PageSet set() const { return pages_; }

 private:
  std::vector<std::string> paths_;
  std::vector<std::string> packed_;
  std::vector<size_t> sizes_;
  std::vector<PageFile> pages_;
};

const PageFixture& fixture() {
  // Static, so the bytes behind the found entries last through all tests. The PNG text gives its
  // length of 10 because it ends in two zero bytes, which a plain C string would drop.
  static const PageFixture pages({
      {"/index.html", "<html>app</html>"},
      {"/assets/index-1.js", "console.log(1)"},
      {"/docs/index.html", "<p>docs</p>"},
      {"/about.html", "<p>about</p>"},
      {"/about", "plain about"},
      {"/nk_logo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
  });
  return pages;
}

TEST(PageLookup, FirstHitOfPathThenIndexThenHtmlThenTheStartPage) {
  const struct {
    const char* request;
    const char* served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-1.js", "/assets/index-1.js"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/about", "/about"},  // the exact path wins over about.html
      {"/about.html", "/about.html"},
      {"/pos", "/index.html"},  // a screen path survives a reload
      {"/ledger-detail/42", "/index.html"},
      {"/assets/missing.js", "/index.html"},  // never a not-found
      {"/../../etc/passwd", "/index.html"},
      {"/nk_logo.png", "/nk_logo.png"},
  };
  for (const auto& c : cases) {
    const PageFile* page = findPage(fixture().set(), c.request);
    ASSERT_NE(page, nullptr) << c.request;
    EXPECT_EQ(page->path, c.served) << c.request;
  }
}

TEST(PageLookup, APageSetWithoutStartPageHasNoFallback) {
  const PageFixture pages(std::vector<std::pair<std::string, std::string>>{{"/a.js", "x"}});
  // The fallback is itself an entry of the set: with no /index.html stored, an unknown path has
  // nothing left to answer with.
  EXPECT_EQ(findPage(pages.set(), "/pos"), nullptr);
  EXPECT_NE(findPage(pages.set(), "/a.js"), nullptr);
}

TEST(PageLookup, StoredFilesDecompressToTheirContent) {
  const PageFile* logo = findPage(fixture().set(), "/nk_logo.png");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(decompressPage(*logo), std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  EXPECT_EQ(decompressPage(*findPage(fixture().set(), "/docs")), "<p>docs</p>");

  // A damaged entry is reported, not served as garbage.
  const std::string packed = compressBrotli("hello world");
  // Half of the packed bytes together with the full content size of 11, as if the entry had been
  // cut short.
  const PageFile damaged{"/x", reinterpret_cast<const unsigned char*>(packed.data()), packed.size() / 2, 11};
  EXPECT_THROW(decompressPage(damaged), std::runtime_error);
}

TEST(PageLookup, ContentTypeFollowsTheExtension) {
  const struct {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-a1.js", "text/javascript; charset=utf-8"},
      {"/assets/x.mjs", "text/javascript; charset=utf-8"},
      {"/assets/style-b2.css", "text/css; charset=utf-8"},
      {"/favicon.svg", "image/svg+xml"},
      {"/nk_logo.png", "image/png"},
      {"/icon.ico", "image/x-icon"},
      {"/assets/fa-solid-900.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/assets/index.js.map", "application/json"},
      {"/robots.txt", "text/plain; charset=utf-8"},
      {"/LOGO.PNG", "image/png"},
      {"/assets.v2/noextension", "application/octet-stream"},
      {"/file.unknown", "application/octet-stream"},
  };
  // The last extension decides, in either letter case: index.js.map counts as .map, and the dot in
  // the folder name assets.v2 is not an extension.
  for (const auto& c : cases) EXPECT_EQ(contentTypeFor(c.path), c.type) << c.path;
}

TEST(PageLookup, BrotliIsSentOnlyWhenTheClientAcceptsIt) {
  const struct {
    const char* header;
    bool accepted;
  } cases[] = {
      {"gzip, deflate, br", true},
      {"br", true},
      {"BR;q=0.5", true},
      {"gzip, br;q=1.0", true},
      {"", false},
      {"gzip, deflate", false},
      {"br;q=0", false},
      {"br;q=0.000, gzip", false},
      {"brotli", false},
      {"gzip;q=0.2, zstd", false},
  };
  // Whole tokens count, so "brotli" is not "br", and a weight of zero in any spelling, such as
  // q=0.000, is a refusal.
  for (const auto& c : cases) EXPECT_EQ(acceptsBrotli(c.header), c.accepted) << c.header;
}

}  // namespace
}  // namespace tradevane::host
