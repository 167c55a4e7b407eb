/*
 * Picks the page that answers a request path, names its content type, reads the client's
 * Accept-Encoding and converts between plain and Brotli data. The functions keep no changing
 * state. A lookup hands back a pointer into the caller's page set, and the page stays compressed
 * until decompressPage is called. Unknown extensions fall back to a default type, while Brotli
 * failures throw.
 */
#include "host/assets.h"

#include "common/text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>
#include <utility>

#include <brotli/decode.h>
#include <brotli/encode.h>

namespace tradevane::host {

namespace {

// The match is case-sensitive and the first entry wins; the pointer is good only as long as the
// set's storage.
const PageFile* exact(PageSet pages, std::string_view path) {
  for (const PageFile& page : pages) {
    if (page.path == path) return &page;
  }
  return nullptr;
}

}  // namespace

const PageFile* findPage(PageSet pages, std::string_view requestPath) {
  std::string path(requestPath);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  if (const PageFile* hit = exact(pages, path)) return hit;
  // Dropping trailing slashes makes "/docs/" and "/docs" both try "/docs/index.html" and then
  // "/docs.html". For "/" the base becomes empty, so the first try is "/index.html" and a bare
  // "/.html" is never looked up.
  std::string base = path;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (const PageFile* hit = exact(pages, base + "/index.html")) return hit;
  if (!base.empty()) {
    if (const PageFile* hit = exact(pages, base + ".html")) return hit;
  }
  // An unmatched path also gets the root page, so a non-null result does not prove that the
  // requested file exists.
  return exact(pages, "/index.html");
}

std::string_view contentTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
      {"xml", "application/xml"},
  }};
  // The file name is cut out first so that a dot in a folder does not count: "/v1.2/readme" has no
  // extension.
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  const std::string ext = text::lowerAscii(std::string(name.substr(dot + 1)));
  for (const auto& [known, type] : kTypes) {
    if (ext == known) return type;
  }
  return "application/octet-stream";
}

bool acceptsBrotli(std::string_view acceptEncoding) {
  while (!acceptEncoding.empty()) {
    const auto comma = acceptEncoding.find(',');
    std::string_view item = acceptEncoding.substr(0, comma);
    // Moves past the item before judging it, so the continue below cannot loop for ever.
    acceptEncoding = comma == std::string_view::npos ? std::string_view{} : acceptEncoding.substr(comma + 1);
    std::string_view coding = item;
    std::string_view params;
    if (const auto semi = item.find(';'); semi != std::string_view::npos) {
      coding = item.substr(0, semi);
      params = item.substr(semi + 1);
    }
    if (text::lowerAscii(text::trim(coding)) != "br") continue;
    // "br;q=0" means "not br"; any other weight accepts it.
    const std::string p = text::lowerAscii(text::trim(params));
    if (p.rfind("q=", 0) == 0) {
      const std::string weight = p.substr(2);
      // A weight of only zeros and dots, such as "0" or "0.000", refuses; "0.5" contains a 5 and
      // accepts. The first "br" item decides.
      if (weight.find_first_not_of("0.") == std::string::npos) return false;
    }
    return true;
  }
  return false;
}

std::string decompressPage(const PageFile& page) {
  std::string out(page.originalSize, '\0');
  size_t decodedSize = out.size();
  const auto result = BrotliDecoderDecompress(page.size, page.data, &decodedSize, reinterpret_cast<uint8_t*>(out.data()));
  // The size is checked too, because a stream shorter than expected still decodes successfully.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != page.originalSize) {
    throw std::runtime_error("embedded page " + std::string(page.path) + " is damaged");
  }
  return out;
}

std::string compressBrotli(std::string_view data, int quality) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  // The bound is 0 when it would overflow size_t.
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size, reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  // The encoder has replaced the capacity in size with the length written, so this cuts off the
  // unused tail.
  out.resize(size);
  return out;
}

}  // namespace tradevane::host
