/*
 * Decides whether an attachment may be opened by examining the resolved target, not just the path
 * as given. MayOpenAttachment resolves links first, opens the result once, and takes both the mode
 * bits and the leading bytes from that one descriptor, so the two checks concern the same file.
 * The suffix helpers then compare the target's name with what the chip shows.
 */
#include "conversation/attachment_opening.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "util/regular_file.h"
#include "util/text.h"

namespace ks {

namespace {

// The part after the last dot of the last path component, A-Z folded; "" without one.
std::string LowerSuffix(const std::string& path) {
  // The slash test keeps a dot in a folder name from counting: "/a.b/file" gives "".
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return AsciiLower(path.substr(dot + 1));
}

bool IsPictureSuffix(const std::string& suffix) {
  static const std::array<const char*, 6> kSuffixes = {"png", "jpg", "jpeg", "webp", "bmp", "gif"};
  for (const char* known : kSuffixes) {
    if (suffix == known) return true;
  }
  return false;
}

// The first bytes of the picture formats the chat attaches.
bool StartsAsPicture(int fd) {
  // Twelve bytes reach the end of the longest check, the 4 bytes of "WEBP" at offset 8. A shorter
  // file is no error: the size test in startsWith just rules out the signatures that do not fit.
  unsigned char head[12] = {};
  const ssize_t n = ::pread(fd, head, sizeof head, 0);
  if (n < 0) return false;
  const std::string bytes(reinterpret_cast<const char*>(head), static_cast<std::size_t>(n));
  const auto startsWith = [&bytes](const std::string& magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && bytes.compare(at, magic.size(), magic) == 0;
  };
  return startsWith("\x89PNG\r\n\x1A\n") || startsWith("\xFF\xD8\xFF") || startsWith("GIF87a") ||
         startsWith("GIF89a") || startsWith("BM") || (startsWith("RIFF") && startsWith("WEBP", 8));
}

}  // namespace

bool MayOpenAttachment(const std::string& path, AttachmentKind kind, const std::string& shownName) {
  if (path.empty()) return false;
  // With a null buffer realpath allocates the result with malloc, hence the free deleter.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return false;
  const std::string target = resolved.get();

  std::uint64_t size = 0;
  const int fd = OpenRegularFileForReading(target, size);
  if (fd < 0) return false;
  struct stat st {};
  bool allowed = ::fstat(fd, &st) == 0 && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0;

  const std::string suffix = LowerSuffix(target);
  const std::string shownSuffix = LowerSuffix(shownName.empty() ? path : shownName);
  // All three names are tested, so a link called "x.desktop" is refused even when it points to a
  // plain text file.
  for (const std::string& s : {suffix, LowerSuffix(path), shownSuffix}) {
    if (s == "desktop") allowed = false;
  }
  if (allowed) {
    if (kind == AttachmentKind::Image) {
      allowed = IsPictureSuffix(suffix) && StartsAsPicture(fd);
    } else {
      // A chip showing "a.txt" over a target "a.pdf" fails here, and a target named as a picture
      // must also start like one.
      allowed = suffix == shownSuffix && (!IsPictureSuffix(suffix) || StartsAsPicture(fd));
    }
  }
  ::close(fd);
  return allowed;
}

}  // namespace ks
