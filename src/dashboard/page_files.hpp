#pragma once
// The dashboard's page: one HTML file, its style sheet and its script, held in the program
// and served from memory (no network beyond the board is needed, no CDN).

#include <string_view>

namespace gmecm::dashboard {

struct PageFile {
  std::string_view path;  // "/", "/style.css", "/app.js"
  std::string_view content_type;
  std::string_view body;
};

// The file served at `path`, or nullptr.
const PageFile* FindPageFile(std::string_view path);

}  // namespace gmecm::dashboard
