#pragma once
// The page set compiled into the program: request path -> Brotli-compressed
// file. Lookup is a pure function over a set, so tests can use their own.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tradevane::host {

struct PageFile {
  std::string_view path;  // "/index.html", "/assets/index-abc.js", ...
  const unsigned char* data;
  std::size_t size;          // compressed
  std::size_t originalSize;  // decompressed
};

using PageSet = std::span<const PageFile>;

// The set built from the UI at build time (generated source).
PageSet embeddedPages();

// First hit of: the path; the path + "/index.html"; the path + ".html";
// "/index.html". Null only when the set has no index.html at all.
const PageFile* findPage(PageSet pages, std::string_view requestPath);

// Content type implied by the file's extension.
std::string_view contentTypeFor(std::string_view path);

// True when an Accept-Encoding value admits "br" (and not with q=0).
bool acceptsBrotli(std::string_view acceptEncoding);

std::string decompressPage(const PageFile& page);
std::string compressBrotli(std::string_view data, int quality = 11);

}  // namespace tradevane::host
