/*
 * Finds the formula fonts by testing the candidate folders in order for the MainRegular file
 * alone, whose presence stands for the whole set.
 */
#include "math/math_font_files.h"

#include <filesystem>
#include <system_error>

#include "math/math_fonts.h"

namespace ks {

const std::vector<std::string>& MathFontFolderCandidates() {
  static const std::vector<std::string> kFolders = {
      "/usr/share/fonts/truetype/katex",    "/usr/share/fonts/katex",
      "/usr/local/share/fonts/katex",       "/usr/share/javascript/katex/fonts",
      "/usr/share/nodejs/katex/dist/fonts",
  };
  return kFolders;
}

std::string FindMathFontFolder(const std::vector<std::string>& candidates) {
  // A copy, since trailing slashes are cut from it; "/" itself stays.
  for (std::string folder : candidates) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // With an error_code, a missing folder counts as a miss instead of throwing.
    std::error_code ec;
    const std::filesystem::path file =
        std::filesystem::path(folder) / MathFontFileName(MathFont::MainRegular);
    if (std::filesystem::is_regular_file(file, ec)) return folder;
  }
  return {};
}

}  // namespace ks
